/*
 * Paints the indicators of radio buttons and check boxes itself and hands every other primitive on
 * to Fusion. Each indicator is built up in the same order: the filled shape with its ring, then
 * the mark that the state flags ask for.
 */
#include "ui_kit/app_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

// The proxy style takes ownership of the Fusion style created here.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Black on white gives 0 * 0.6 + 1 * 0.4 = 0.4 per channel when enabled, and a paler 0.65 when
// disabled.
QColor AppStyle::ringColor(const QPalette &palette, bool enabled) {
  const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
  const QColor text = palette.color(group, QPalette::WindowText), window = palette.color(group, QPalette::Window);
  // Six parts of the text colour to four of the window's: about 5:1 on a
  // white or a near-black window, quieter than the text itself.
  const double t = enabled ? 0.6 : 0.35;
  return QColor::fromRgbF(float(text.redF() * t + window.redF() * (1 - t)), float(text.greenF() * t + window.greenF() * (1 - t)),
                          float(text.blueF() * t + window.blueF() * (1 - t)));
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const {
  if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox)
    return QProxyStyle::drawPrimitive(element, option, painter, widget);
  const bool enabled = option->state & State_Enabled;
  const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
  const QColor mark = option->palette.color(group, QPalette::WindowText);
  const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
  // The largest centred square, at least 4 across. An 18 by 18 rectangle gives side 16 and a box
  // from 1 to 17; the further half pixel puts the ring's 1-pixel line on whole pixels instead of
  // across two.
  const qreal side = std::max<qreal>(4, std::min(r.width(), r.height()));
  const QRectF box(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  const QRectF ring = box.adjusted(0.5, 0.5, -0.5, -0.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(ringColor(option->palette, enabled), 1));
  painter->setBrush(option->palette.brush(group, QPalette::Base));
  if (element == PE_IndicatorRadioButton) {
    painter->drawEllipse(ring);
    if (option->state & State_On) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(mark);
      painter->drawEllipse(box.center(), side * 0.25, side * 0.25);
    }
  } else {
    painter->drawRoundedRect(ring, 2, 2);
    painter->setBrush(Qt::NoBrush);
    // The stroke grows with the box, 16 / 9 or about 1.8 at side 16, but never falls below 1.5.
    painter->setPen(QPen(mark, std::max<qreal>(1.5, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The partly checked state is tested first and drawn as a dash.
    if (option->state & State_NoChange) {
      painter->drawLine(QPointF(box.left() + side * 0.25, box.center().y()), QPointF(box.right() - side * 0.25, box.center().y()));
    } else if (option->state & State_On) {
      // The corners are fractions of the side, so the tick scales with the box.
      QPainterPath check;
      check.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
      check.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
      check.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
      painter->drawPath(check);
    }
  }
  painter->restore();
}
