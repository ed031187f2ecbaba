/*
 * Gives small pickers a painted rounded background and a place at the top centre of their area.
 */
#include "note_page/picker_panel.h"

#include <QPainter>

void PickerPanel::setBackground(const QColor &background) {
  if (background == background_) return;
  background_ = background;
  update();
}

void PickerPanel::placeIn(int areaWidth) {
  // Uses the current width, so size the panel before calling this.
  move((areaWidth - width()) / 2, kTop);
  raise();
}

void PickerPanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0, 0x22), 1));
  p.setBrush(background_);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}
