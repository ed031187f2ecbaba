// A photo-like picture for the page benchmarks: a diagonal sky gradient under
// `spots` random ellipses (radii from a 400th to 3 hundredths of the width),
// which compresses and decodes like a photo rather than a flat fill.
#pragma once
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>

inline QImage photoLike(QSize size, int spots) {
  QImage photo(size, QImage::Format_RGB32);
  QPainter p(&photo);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(40, 90, 160));
  sky.setColorAt(1, QColor(230, 180, 90));
  p.fillRect(photo.rect(), sky);
  auto *random = QRandomGenerator::global();
  const int small = std::max(1, size.width() / 400), large = std::max(small + 1, size.width() * 3 / 100);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < spots; ++i) {
    p.setBrush(QColor::fromRgb(random->generate()));
    p.drawEllipse(QPointF(random->bounded(size.width()), random->bounded(size.height())), random->bounded(small, large),
                  random->bounded(small, large));
  }
  return photo;
}
