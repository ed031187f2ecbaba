// Compares two pictures drawn by different rasterizers of one geometry:
// antialiasing may round a pixel's level differently, and a pixel nearly
// covered by many overlapping pieces may sum them a little differently, but
// nothing shows more or less ink.
#pragma once
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

// The largest difference of a channel in each pixel, over the pictures.
struct PictureDifference {
  double meanLevel = 0;   // mean over all pixels, in levels of 255
  double shareOver16 = 0;  // share of pixels off by more than 16 levels
};

inline PictureDifference pictureDifference(const QImage &a, const QImage &b) {
  PictureDifference d;
  const qsizetype pixels = qsizetype(a.width()) * a.height();
  if (a.size() != b.size() || pixels == 0) return {255, 1};
  double sum = 0;
  qsizetype over = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int level = std::max({std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                  std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
      sum += level;
      over += level > 16;
    }
  d.meanLevel = sum / double(pixels);
  d.shareOver16 = double(over) / double(pixels);
  return d;
}

// Within a level on average, and at most one pixel in a hundred off by more than 16 levels.
inline void expectSamePicture(const QImage &a, const QImage &b) {
  ASSERT_EQ(a.size(), b.size());
  const PictureDifference d = pictureDifference(a, b);
  EXPECT_LE(d.meanLevel, 1.0);
  EXPECT_LE(d.shareOver16, 0.01);
}
