// The theme colours the diagram views read: the colour scheme's surface and
// secondary, onSecondary and shadow roles, the page the layers lie on and
// whether the scheme is dark.
#pragma once
#include <QRgb>

namespace apptheme {
struct AppTheme;
}

struct CanvasTheme {
  bool dark = false;
  QRgb surface = 0xFF000000;
  QRgb secondary = 0xFFFFFFFF;
  QRgb onSecondary = 0xFFFFFFFF;
  QRgb shadow = 0x42000000;
  QRgb page = 0xFFFFFFFF;

  static CanvasTheme from(const apptheme::AppTheme &theme);
  bool operator==(const CanvasTheme &) const = default;
};
