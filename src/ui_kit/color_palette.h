// The palette of the colour dialog: 24 main colours in a fixed order, each
// with its list of shades. Black and white share ten greys; the others are
// the Material swatches (shades 50 to 900, or A100 to A700 for the accent
// swatches), whose main colour is shade 500 (accents: A200).
#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace color_palette {

struct Shade {
  QString name;  // "50" .. "900", "A100" .. "A700"
  QColor color;
};

struct Swatch {
  QString name;
  QColor main;
  QList<Shade> shades;
};

const QList<Swatch> &mainColors();
// The index of the swatch whose main colour is c; else of the first swatch
// whose shades hold c; none when no swatch has it. Colours compare by value.
std::optional<int> swatchOf(const QColor &c);

}  // namespace color_palette
