/*
 * Paints a fixed-size button from a style value and passes its clicks to a callback. The
 * constructor and setLook() both go through applyStyle(), which copies caption, size and font into
 * the widget, while the colours are read from style_ at each paint. Enter and leave events keep
 * the hover flag; the pressed state comes from QAbstractButton.
 */
#include "ui_kit/small_outline_btn.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

Q_LOGGING_CATEGORY(lcOutlineBtn, "ui.button", QtWarningMsg)

SmallOutlineBtn::SmallOutlineBtn(const Style &style, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), style_(style), onTap_(std::move(onTap)) {
  setObjectName(QStringLiteral("smallOutlineBtn"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  applyStyle();
  connectGuarded(this, &QAbstractButton::clicked, this, lcOutlineBtn, "tap", [this] {
    // Calling an empty std::function would throw, so a button without a callback ignores the tap.
    if (onTap_) onTap_();
  });
}

void SmallOutlineBtn::applyStyle() {
  setText(style_.text);
  setFixedSize(style_.width, style_.height);
  QFont f = font();
  // Rounds to whole pixels (13.5 gives 14) and keeps at least 1, since Qt rejects a pixel size of
  // zero or less.
  f.setPixelSize(std::max(1, int(std::lround(style_.fontSize))));
  f.setWeight(QFont::Weight(style_.fontWeight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  setFont(f);
}

void SmallOutlineBtn::setLook(const Style &style) {
  if (style == style_) return;
  style_ = style;
  applyStyle();
  update();
}

void SmallOutlineBtn::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1-pixel border inside the widget: at 60 x 29 the outline runs
  // from 0.5 to 59.5 across.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, 6, 6);
  p.fillPath(path, style_.fillColor);
  if (isDown() || hovered_) {
    // Ink feedback: a light wash of the caption colour.
    QColor ink = style_.textColor;
    ink.setAlphaF(isDown() ? 0.16f : 0.06f);
    p.fillPath(path, ink);
  }
  p.setPen(QPen(style_.borderColor, 1));
  p.drawPath(path);
  p.setPen(style_.textColor);
  p.setFont(font());
  p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void SmallOutlineBtn::enterEvent(QEnterEvent *event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SmallOutlineBtn::leaveEvent(QEvent *event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}
