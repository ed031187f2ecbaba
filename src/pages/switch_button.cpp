/*
 * Paints a switch and turns clicks into requests instead of state changes. The painting reads
 * isChecked(), so the knob moves only after the owner has called setChecked().
 */
#include "pages/switch_button.h"

#include <QPainter>

SwitchButton::SwitchButton(const QString &caption, QWidget *parent) : QAbstractButton(parent) {
  setCheckable(true);
  setAccessibleName(caption);
  setToolTip(caption);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
}

void SwitchButton::setOnColor(const QColor &color) {
  if (onColor_ == color) return;
  onColor_ = color;
  update();
}

// QAbstractButton calls this on a click, and its own version would toggle the state.
void SwitchButton::nextCheckState() { emit switchRequested(!isChecked()); }

void SwitchButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
  p.setBrush(isChecked() ? onColor_ : QColor(0xBD, 0xBD, 0xBD));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal d = height() - 4;
  // At 46 x 26 the knob is 22 wide and starts at x = 2 when off, or 46 - 22 - 2 = 22 when on.
  const QRectF knob(isChecked() ? width() - d - 2 : 2, 2, d, d);
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(0, 0, 0, 40), 1));
  p.drawEllipse(knob);
  if (hasFocus()) {
    p.setPen(QPen(onColor_, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
  }
}
