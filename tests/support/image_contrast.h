// How readable a picture's marks are in tests: the contrast between the colour
// most of an area shows (what is under) and the pixel that stands out most.
#pragma once
#include "utils/color_convert.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <algorithm>

namespace testenv {

inline double strongestContrast(const QImage &image, QRect area) {
  area = area.intersected(image.rect());
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  QRgb under = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), under = it.key();
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, color_convert::contrast(QColor::fromRgb(it.key()), QColor::fromRgb(under)));
  return best;
}

}  // namespace testenv
