/*
 * Copies the application theme's colours into plain QRgb values, so that two canvas themes can be
 * compared field by field to detect a change.
 */
#include "diagram_editor/widget/canvas_theme.h"

#include "ui_kit/theme.h"

CanvasTheme CanvasTheme::from(const apptheme::AppTheme &theme) {
  CanvasTheme t;
  t.dark = theme.brightness == apptheme::Brightness::dark;
  t.surface = theme.colorScheme.surface.rgba();
  t.secondary = theme.colorScheme.secondary.rgba();
  t.onSecondary = theme.colorScheme.onSecondary.rgba();
  t.shadow = theme.colorScheme.shadow.rgba();
  t.page = theme.pageBackground.rgba();
  return t;
}
