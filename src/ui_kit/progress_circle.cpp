/*
 * Turns an arc by a timer that runs only between show and hide, so a hidden circle costs no ticks.
 */
#include "ui_kit/progress_circle.h"

#include <QPainter>

#include <algorithm>

ProgressCircle::ProgressCircle(int size, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("progressCircle"));
  setFixedSize(size, size);
}

void ProgressCircle::setColor(const QColor &color) {
  color_ = color;
  update();
}

void ProgressCircle::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // timer_ is 0 while no timer runs; the check keeps a repeated show from starting a second one.
  if (!timer_) timer_ = startTimer(33);
}

void ProgressCircle::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (timer_) killTimer(timer_);
  timer_ = 0;
}

void ProgressCircle::timerEvent(QTimerEvent *) {
  // 12 degrees every 33 ms makes a full turn in 30 ticks, about a second.
  angle_ = (angle_ + 12) % 360;
  update();
}

void ProgressCircle::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double stroke = std::max(2.0, width() / 15.0);
  p.setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap));
  const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  // Qt counts arcs in sixteenths of a degree, counterclockwise, so the negated start angle spins
  // the arc clockwise.
  p.drawArc(r, -angle_ * 16, 270 * 16);
}
