/*
 * Applies a group of optional pen settings in one step, so that listeners get a single changed()
 * after the given fields have been stored.
 */
#include "drawing_board/draw_config.h"

DrawConfig::DrawConfig(QColor normalColor, QObject *parent) : QObject(parent), normalColor_(normalColor) {}

void DrawConfig::set(const Change &c) {
  if (c.paintType) paintType_ = *c.paintType;
  if (c.normalColor) normalColor_ = *c.normalColor;
  if (c.color) color_ = *c.color;
  if (c.lastColor) lastColor_ = *c.lastColor;
  if (c.thickness) thickness_ = *c.thickness;
  if (c.active) active_ = *c.active;
  if (c.isDark) isDark_ = *c.isDark;
  emit changed();
}
