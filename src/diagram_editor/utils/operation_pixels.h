// The pixels of one drawing operation (one fill or one stroke) kept as an
// image, so that a shape painted again at the same place within a pixel (a
// drag moves by whole pixels) is copied instead of drawn. Each pixel of one
// operation is blended once into what lies under it, and the image holds
// exactly what that blend adds; so the copy blends the same values and the
// result equals drawing directly, pixel for pixel.
//
// Text over a shape's opaque fill is kept the same way where what is drawn
// under it leaves no trace of the page below: there the pixels are the same
// over any page (checked over three pages when the image is made), and the
// copy replaces them; elsewhere it is drawn directly.
//
// The image is made at the second paint at the same place within a pixel
// (one paint costs no more than before), or a later one when a paint's
// budget for making images is spent, only for the window's raster
// painting of 32-bit images moved without scaling, at full opacity over what
// is there. All kept images together stay under a budget; past it, drawing is
// direct.
#pragma once
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <array>
#include <functional>
#include <optional>
#include <vector>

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
  using Key = std::array<quint64, 4>;
  using Op = std::function<void(QPainter &)>;
  void draw(QPainter &painter, const QRectF &bounds, Key key, const Op &op);
  // Draws `top` over what `under` has just drawn, or copies the kept pixels of
  // both where `top` draws. `reach` holds all that `top` can draw.
  void drawOver(QPainter &painter, const QRectF &reach, Key key, const Op &under, const Op &top);
  // Forgets the kept pixels (what op draws changed).
  void clear();
  // The bytes all kept images take.
  static qint64 keptBytes();
  // While one lives, operations on this thread copy the pixels kept at
  // their place and else draw: none are made or forgotten (for a picture
  // painted once).
  class Direct {
  public:
    Direct();
    ~Direct();
    Direct(const Direct &) = delete;
    Direct &operator=(const Direct &) = delete;
  };
  // While one lives, operations on this thread make images for up to `ms`
  // in all; past that they draw directly and make theirs at a later paint
  // (a first paint of many shapes stays short).
  class Budget {
  public:
    explicit Budget(int ms);
    ~Budget();
    Budget(const Budget &) = delete;
    Budget &operator=(const Budget &) = delete;

  private:
    qint64 outerNs_;
  };

private:
  struct Place {
    QPointF fraction;  // of the device position within a pixel
    Key key{};
    QSize size;        // of the bounds in whole pixels
    bool operator==(const Place &) const = default;
  };
  // Where the painter's bounds lie in device pixels; none when the painter
  // cannot take copies, or at a place other than the last (now remembered).
  std::optional<QRect> area(const QPainter &painter, const QRectF &bounds, Key key);
  // A picture of the area drawn with `ops` over `page`.
  QImage picture(const QPainter &painter, QRect area, QRgb page, const std::vector<const Op *> &ops) const;
  bool affordable(QRect area) const;
  struct Image {
    QPoint offset;  // of its top-left from the whole device position
    QImage image;
  };
  static Image trimmed(Image image);
  // Whether an image may be made now (none while drawing directly, or past
  // the budget); `made` runs the making and counts its time.
  static bool mayMake();
  template <typename Make> static void counted(Make &&made);
  // The image of `top` over `under` at `area`, kept unless its pixels depend
  // on the page (then refused).
  void makeOver(const QPainter &painter, QRect at, const Op &under, const Op &top);
  void keep(std::vector<Image> images);
  // Copies the kept images; false when the painter is placed between pixels.
  bool copy(QPainter &painter) const;

  std::optional<Place> seen_;
  bool refused_ = false;  // the pixels at this place depend on the page
  std::vector<Image> images_;
  qint64 bytes_ = 0;
};
