/*
 * Paints a round icon button from its look and takes clicks only inside the circle.
 */
#include "mind_editor/widget/mind_option_icon.h"

#include <QLineF>
#include <QPainter>
#include <cmath>

MindOptionIcon::MindOptionIcon(OptionIconLook look, QWidget *parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setLook(look);
}

void MindOptionIcon::setLook(const OptionIconLook &look) {
  look_ = look;
  // Rounded up so a fractional circle fits: a size of 34 gives 34 + 2 * 3 = 40.
  const int side = int(std::ceil(look.size)) + 2 * kMargin;
  setFixedSize(side, side);
  setToolTip(look.tooltip);
  setAccessibleName(look.tooltip);
  update();
}

void MindOptionIcon::setSurface(QRgb surface) {
  if (surface == surface_) return;
  surface_ = surface;
  update();
}

void MindOptionIcon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.translate(kMargin, kMargin);
  OptionIconLook look = look_;
  // Darkened on a copy, so look_ keeps its colour for the release.
  if (isDown()) look.color = QColor::fromRgba(look.color).darker(115).rgba();
  option_icon::paint(p, look, surface_);
}

bool MindOptionIcon::hitButton(const QPoint &pos) const {
  // The centre lies kMargin in from the widget's edge; the margin and the square's corners take no
  // click.
  const double r = look_.size / 2;
  return QLineF(QPointF(pos), QPointF(kMargin + r, kMargin + r)).length() <= r;
}
