/*
 * Paints a filled circle with a thin translucent rim and, while the swatch is marked, a tick over
 * it; setMarked() just stores the flag and schedules a repaint, so paintEvent() alone turns the
 * state into pixels.
 */
#include "ui_kit/color_swatch.h"

#include <QPainter>
#include <QPainterPath>

ColorSwatch::ColorSwatch(const QColor &color, const QString &name, QWidget *parent)
    : QAbstractButton(parent), color_(color) {
  setObjectName(QStringLiteral("colorSwatch"));
  setAccessibleName(name);
  setToolTip(name);
  setFixedSize(kSize, kSize);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ColorSwatch::setMarked(bool marked) {
  if (marked == marked_) return;
  marked_ = marked;
  update();
}

void ColorSwatch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 1 on each side keeps the rim and its antialiased edge inside the widget: 45
  // across leaves a circle of 43.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(QColor(0, 0, 0, 0x30), 1));
  p.setBrush(color_);
  p.drawEllipse(box);
  if (!marked_) return;
  // A light colour takes a dark mark.
  const bool light = color_.alphaF() < 0.5 || color_.lightnessF() > 0.6;
  QPen pen(light ? QColor(Qt::black) : QColor(Qt::white), 3);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const QPointF c = box.center();
  QPainterPath mark;
  mark.moveTo(c + QPointF(-9, 0));
  mark.lineTo(c + QPointF(-3, 6));
  mark.lineTo(c + QPointF(9, -6));
  p.drawPath(mark);
}
