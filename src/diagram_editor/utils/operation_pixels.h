// The pixels of one drawing operation (one fill or one stroke) kept as an
// image, so that a shape painted again at the same place within a pixel (a
// drag moves by whole pixels) is copied instead of drawn. Each pixel of one
// operation is blended once into what lies under it, and the image holds
// exactly what that blend adds; so the copy blends the same values and the
// result equals drawing directly, pixel for pixel.
//
// The image is made at the second paint at the same place within a pixel
// (one paint costs no more than before), only for the window's raster
// painting of 32-bit images moved without scaling, at full opacity over what
// is there. All kept images together stay under a budget; past it, drawing is
// direct.
#pragma once
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;

class OperationPixels {
public:
  OperationPixels() = default;
  ~OperationPixels();
  OperationPixels(const OperationPixels &) = delete;
  OperationPixels &operator=(const OperationPixels &) = delete;

  // Draws with `op` (the painter as given) or copies the kept pixels. `bounds`
  // (the painter's coordinates) holds all that op can draw; `key` stands for
  // everything else op depends on (its colours).
  void draw(QPainter &painter, const QRectF &bounds, quint64 key, const std::function<void(QPainter &)> &op);
  // Forgets the kept pixels (what op draws changed).
  void clear();
  bool holdsPixels() const { return !image_.isNull(); }
  // The bytes all kept images take.
  static qint64 keptBytes();

private:
  struct Place {
    QPointF fraction;  // of the device position within a pixel
    quint64 key = 0;
    QSize size;        // of the bounds in whole pixels
    bool operator==(const Place &) const = default;
  };
  void keep(QImage image);

  std::optional<Place> seen_;
  QImage image_;
  QPoint offset_;  // of the image's top-left from the whole device position
};
