/*
 * Turns target widths into a series of widthChanged() signals; each animation step passes through
 * setCurrent().
 */
#include "widgets/animated_column.h"

#include "base/connect_guarded.h"

#include <QEasingCurve>
#include <QVariantAnimation>

AnimatedColumn::AnimatedColumn(QWidget *parent) : QWidget(parent) {
  anim_ = new QVariantAnimation(this);
  anim_->setDuration(kDurationMs);
  QEasingCurve curve(QEasingCurve::BezierSpline);  // ease-in-out: (0.42, 0) (0.58, 1)
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  anim_->setEasingCurve(curve);
  connectGuarded(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setCurrent(v.toInt()); });
}

bool AnimatedColumn::isAnimating() const { return anim_->state() == QAbstractAnimation::Running; }

void AnimatedColumn::setTargetWidth(int width) {
  if (width == target_) return;
  // target_ starts at -1, so a negative value means no target yet.
  const bool first = target_ < 0;
  target_ = width;
  anim_->stop();
  if (first) {
    setCurrent(width);
    return;
  }
  // A target changed halfway starts from the width reached: going 0 to 200 and stopped at 120, it
  // leaves from 120.
  anim_->setStartValue(current_);
  anim_->setEndValue(width);
  anim_->start();
}

void AnimatedColumn::setCurrent(int width) {
  // Rounded steps often repeat a width; only real changes are signalled.
  if (width == current_) return;
  current_ = width;
  emit widthChanged(width);
}
