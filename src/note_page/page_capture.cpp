#include "note_page/page_capture.h"

#include "base/allocator.h"
#include "base/job.h"
#include "diagram_editor/utils/painters.h"
#include "note_page/layer_host.h"

#include <QBuffer>
#include <QGraphicsItem>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <cmath>

namespace page_capture {

Limits &limits() {
  static Limits l;
  return l;
}

double captureRatio(QSizeF logical, double dpr) {
  double r = std::max(dpr * 2, 4.0);
  const double w = std::max(1.0, logical.width()), h = std::max(1.0, logical.height());
  const Limits &l = limits();
  r = std::min({r, l.maxSide / w, l.maxSide / h, std::sqrt(l.maxPixels / (w * h))});
  return std::max(r, 1.0);
}

namespace {

QImage blank(QSizeF logical, const std::optional<QColor> &background, double dpr) {
  if (logical.isEmpty()) return {};
  const double r = captureRatio(logical, dpr);
  const QSize pixels(int(std::ceil(logical.width() * r)), int(std::ceil(logical.height() * r)));
  if (pixels.width() > limits().maxSide || pixels.height() > limits().maxSide) return {};
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  image.setDevicePixelRatio(r);
  image.fill(background.value_or(Qt::transparent));
  return image;
}

// A layer of the root as a band meets it.
struct Layer {
  QGraphicsProxyWidget *proxy;
  QWidget *widget;  // the layer (in its host, the host shows only the part in view)
  QTransform toRoot;
  QRect bounds, exposed;  // the layer widget's coordinates
};

// The root's layers that meet `area` (the root's coordinates), in stacking
// order.
std::vector<Layer> layersOver(QGraphicsItem *root, const QRectF &area) {
  std::vector<Layer> layers;
  for (QGraphicsItem *item : root->childItems()) {
    auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
    if (!proxy || !proxy->isVisible() || !proxy->widget()) continue;
    QWidget *widget = note_page::LayerHost::layerOf(*proxy);
    const QPoint inHost = widget == proxy->widget() ? QPoint() : widget->pos();
    bool invertible = false;
    const QTransform toRoot = QTransform::fromTranslate(inHost.x(), inHost.y()) * proxy->itemTransform(root);
    const QTransform fromRoot = toRoot.inverted(&invertible);
    if (!invertible) continue;
    const QRect bounds = widget == proxy->widget() ? proxy->rect().toAlignedRect() : widget->rect();
    const QRect exposed = fromRoot.mapRect(area).toAlignedRect() & bounds;
    if (!exposed.isEmpty()) layers.push_back({proxy, widget, toRoot, bounds, exposed});
  }
  return layers;
}

// Each layer drawn as its proxy draws it in the scene but with the root's own
// transform left out; a layer's widget paints only what meets the area.
void drawLayers(QPainter &painter, QGraphicsItem *root, const QRectF &area) {
  for (const Layer &layer : layersOver(root, area)) {
    painter.save();
    painter.setTransform(layer.toRoot, true);
    painter.setOpacity(layer.proxy->effectiveOpacity());
    painter.setClipRect(layer.exposed, Qt::IntersectClip);
    if (auto *stepped = dynamic_cast<SteppedLayer *>(layer.widget))
      stepped->renderRows(painter, layer.exposed);
    else
      layer.widget->render(&painter, layer.exposed.topLeft(), QRegion(layer.exposed));
    painter.restore();
  }
}

}  // namespace

QImage captureCanvas(QGraphicsItem *root, QSizeF size, const std::optional<QColor> &background, double dpr) {
  if (!root || !root->scene()) return {};
  QImage image = blank(size, background, dpr);
  if (image.isNull()) return image;
  const QTransform kept = root->transform();
  root->setTransform(QTransform());
  {
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), size);
    // The scene's own background stays out: the picture keeps its fill.
    const QBrush sceneBrush = root->scene()->backgroundBrush();
    // Every shape and node is drawn, not only what the screen shows now.
    const diagram_paint::WholePicture whole;
    root->scene()->setBackgroundBrush(Qt::NoBrush);
    root->scene()->render(&painter, area, area, Qt::IgnoreAspectRatio);
    root->scene()->setBackgroundBrush(sceneBrush);
  }
  root->setTransform(kept);
  return image;
}

QImage captureWidget(QWidget *widget, const std::optional<QColor> &background, double dpr) {
  if (!widget) return {};
  const QSize size(widget->width(), std::min(widget->height(), limits().maxTextHeight));
  QImage image = blank(QSizeF(size), background, dpr);
  if (image.isNull()) return image;
  QPainter painter(&image);
  widget->render(&painter, QPoint(), QRegion(QRect(QPoint(), size)), QWidget::DrawChildren);
  return image;
}

namespace {

// The device rows a stepped layer prepares at once: fewer bands stroke an
// item that crosses them again.
constexpr int kAheadRows = 256;
// The rows and columns the lent pixels have beyond the picture's width and
// kAheadRows (a layer's rows are rounded out to whole pixels).
constexpr int kLentMargin = 16;

// The pixels of a sliced picture. A job takes and writes them first, the
// background row by row from the top, because taking and first touching a
// large picture's memory is slow; the bands draw only over rows it has
// written. After the picture's rows, a canvas's lends transparent pixels to
// its stepped layers, written first.
struct Pixels {
  Pixels() = default;
  ~Pixels() { std::free(data.load()); }
  Pixels(const Pixels &) = delete;
  Pixels &operator=(const Pixels &) = delete;
  std::atomic<uchar *> data{nullptr};
  std::atomic_int filledRows{0};  // -1: the memory could not be had
  std::atomic_bool lentReady{false};
};

// A picture drawn band by band from the top, one slice of bands per turn of
// the event loop. A band is whole rows of device pixels, drawn through an
// image over just those rows: each pixel is drawn once, by one band, as the
// picture drawn at once draws it, whatever the ratio.
struct Bands {
  std::shared_ptr<Pixels> pixels;  // none: no picture
  QSize pixelSize;
  double ratio = 1;
  double painterRatio = 1;  // the ratio as a painter on the picture applies it
  QSizeF size;  // logical
  int y = 0;     // the next band's first device row
  int band = 4;  // the next band's device rows
  // Draws one band (logical coordinates; the painter's device holds only its
  // rows); false when what it draws is gone.
  std::function<bool(QPainter &, const QRectF &)> draw;
  // Has the stepped layers prepare a band (logical coordinates, and the rows
  // after it to prepare ahead) until the deadline, on the lent pixels; true
  // when all are ready.
  std::function<bool(const QRectF &, const QRectF &, const QDeadlineTimer &, const QImage &)> prepare;
  std::vector<QPointer<QWidget>> stepped;  // the stepped layers asked to prepare
  QSize lentSize;  // of the pixels lent to stepped layers; empty: none
  QImage lent;
  // Runs the slices: a timer of the capture's own, not a queued call, so that
  // the window's own timers run between the slices too.
  std::unique_ptr<QTimer> pump;
  ~Bands() { endStepped(); }
  // The pump stops; its slot (which holds the bands) goes once it returns.
  void stopPump() {
    if (!pump) return;
    pump->stop();
    pump.release()->deleteLater();
  }
  void endStepped() {
    for (const QPointer<QWidget> &w : std::exchange(stepped, {}))
      if (w) dynamic_cast<SteppedLayer *>(w.data())->endRows();
  }
  std::function<void(QImage)> done;
  qsizetype line() const { return qsizetype(pixelSize.width()) * 4; }
};

// Starts the job that takes and fills the picture of `logical` size (and the
// pixels to lend to stepped layers); false when the size is past the limits.
bool allocate(Bands &b, QSizeF logical, const std::optional<QColor> &background, double dpr, const QObject *context,
              bool lend) {
  b.size = logical;
  if (logical.isEmpty()) return false;
  b.ratio = captureRatio(logical, dpr);
  {
    // A painter rounds the device's pixel ratio to 1/65536; a stepped layer
    // prepares at the scale its paint will see.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDevicePixelRatio(b.ratio);
    const QTransform t = QPainter(&probe).deviceTransform();
    b.painterRatio = std::hypot(t.m11(), t.m12());
  }
  const int width = int(std::ceil(logical.width() * b.ratio)), height = int(std::ceil(logical.height() * b.ratio));
  if (width > limits().maxSide || height > limits().maxSide) return false;
  b.pixelSize = QSize(width, height);
  if (lend) b.lentSize = QSize(width + kLentMargin, std::min(height, kAheadRows) + kLentMargin);
  b.pixels = std::make_shared<Pixels>();
  const QRgb fill = qPremultiply(background.value_or(Qt::transparent).rgba());
  const size_t bytes = size_t(b.line()) * size_t(height), lent = size_t(b.lentSize.width()) * b.lentSize.height() * 4;
  jobs::start({.pool = jobs::Pool::capture, .context = context},
              [pixels = b.pixels, fill, width, height, line = b.line(), bytes, lent](jobs::Job &job) {
                auto *data = static_cast<uchar *>(allocator::takeLarge(bytes + lent));
                if (!data) return pixels->filledRows.store(-1, std::memory_order_release);
                std::memset(data + bytes, 0, lent);
                pixels->data.store(data, std::memory_order_release);
                pixels->lentReady.store(true, std::memory_order_release);
                for (int row = 0; row < height && !job.isCancelled();) {
                  for (const int end = std::min(height, row + 32); row < end; ++row) {
                    auto *pixel = reinterpret_cast<QRgb *>(data + row * line);
                    std::fill(pixel, pixel + width, fill);
                  }
                  pixels->filledRows.store(row, std::memory_order_release);
                }
              });
  return true;
}

// Draws device rows [y, y + rows).
bool drawBand(Bands &b, int rows) {
  QImage view(b.pixels->data.load(std::memory_order_acquire) + b.y * b.line(), b.pixelSize.width(), rows, b.line(),
              QImage::Format_ARGB32_Premultiplied);
  view.setDevicePixelRatio(b.ratio);
  QPainter painter(&view);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  painter.translate(0, -b.y / b.ratio);
  // The last row of pixels may reach past the picture's logical size.
  painter.setClipRect(QRectF(QPointF(0, 0), b.size));
  return b.draw(painter, QRectF(0, b.y / b.ratio, b.size.width(), rows / b.ratio));
}

// The whole picture over the pixels, which live as long as it or a copy of it does.
QImage wholeImage(const Bands &b) {
  QImage image(
      b.pixels->data.load(std::memory_order_acquire), b.pixelSize.width(), b.pixelSize.height(), b.line(),
      QImage::Format_ARGB32_Premultiplied, [](void *kept) { delete static_cast<std::shared_ptr<Pixels> *>(kept); },
      new std::shared_ptr<Pixels>(b.pixels));
  image.setDevicePixelRatio(b.ratio);
  return image;
}

// The pixels lent to stepped layers, once the job has written them (null
// until then); they keep the picture's memory while a layer holds them.
QImage lentPixels(Bands &b) {
  if (b.lent.isNull() && b.pixels->lentReady.load(std::memory_order_acquire)) {
    uchar *data = b.pixels->data.load(std::memory_order_acquire) + b.line() * b.pixelSize.height();
    b.lent = QImage(
        data, b.lentSize.width(), b.lentSize.height(), qsizetype(b.lentSize.width()) * 4,
        QImage::Format_ARGB32_Premultiplied, [](void *kept) { delete static_cast<std::shared_ptr<Pixels> *>(kept); },
        new std::shared_ptr<Pixels>(b.pixels));
  }
  return b.lent;
}

void drawSlice(const std::shared_ptr<Bands> &b, QPointer<const QObject> context) {
  if (!context) return b->stopPump();
  QElapsedTimer slice;
  slice.start();
  bool alive = b->pixels != nullptr;
  const int rows = b->pixelSize.height();
  // A band is sized to take a quarter of a slice; none starts after half of
  // it, so that one twice as costly as the last still ends within the slice.
  // Stepped layers prepare within that half too; a band whose preparing
  // ended later is drawn in the next slice.
  const int startRow = b->y;
  while (alive && b->y < rows && slice.elapsed() < kSliceMs / 2) {
    // With stepped layers a band stays within the rows they prepare at once.
    const int h = std::min({b->band, rows - b->y, b->prepare ? kAheadRows : rows});
    const int filled = b->pixels->filledRows.load(std::memory_order_acquire);
    alive = filled >= 0;
    if (filled < b->y + h) break;
    if (b->prepare) {
      const auto band = [&](int rowCount) {
        return QRectF(0, b->y / b->ratio, b->size.width(), rowCount / b->ratio);
      };
      const QDeadlineTimer deadline(std::max<qint64>(0, kSliceMs / 2 - slice.elapsed()), Qt::PreciseTimer);
      const QImage lent = lentPixels(*b);
      if (lent.isNull() || !b->prepare(band(h), band(std::min(kAheadRows, rows - b->y)), deadline, lent)) break;
      if (slice.elapsed() >= kSliceMs / 2) break;
    }
    QElapsedTimer cost;
    cost.start();
    alive = drawBand(*b, h);
    b->y += h;
    const double ms = std::max(0.25, cost.nsecsElapsed() / 1e6);
    // At most twice the last band's rows, so that a band past a bare part does
    // not overrun its slice where the page is full; at most about 1024 bands.
    b->band = std::max(int(std::clamp(h * (kSliceMs / 4.0) / ms, 1.0, 2.0 * h)), rows / 1024);
  }
  if (alive && b->y < rows) {
    if (!b->pump) {
      b->pump = std::make_unique<QTimer>();
      QObject::connect(b->pump.get(), &QTimer::timeout, [b, context] { drawSlice(b, context); });
    }
    // A slice that drew nothing waited for the fill or the stepped layers:
    // the next looks a millisecond later rather than at once.
    b->pump->start(b->y == startRow ? 1 : 0);
    return;
  }
  b->stopPump();
  b->endStepped();
  b->lent = QImage();
  // The picture's memory goes with its last user (the encoding job), not here.
  QImage image = alive ? wholeImage(*b) : QImage();
  b->pixels.reset();
  if (b->done) b->done(std::move(image));
}

void startBands(const std::shared_ptr<Bands> &b, const QObject *context) {
  QPointer<const QObject> guard(context);
  // Never before the call returns.
  QTimer::singleShot(0, context, [b, guard] { drawSlice(b, guard); });
}

}  // namespace

void captureCanvasInSlices(QGraphicsItem *root, QSizeF size, const std::optional<QColor> &background, double dpr,
                           const QObject *context, std::function<void(QImage)> done) {
  auto b = std::make_shared<Bands>();
  b->done = std::move(done);
  QGraphicsScene *scene = root ? root->scene() : nullptr;
  if (!scene || !allocate(*b, size, background, dpr, context, true)) return startBands(b, context);
  b->draw = [guard = QPointer<QGraphicsScene>(scene), root](QPainter &painter, const QRectF &band) {
    // The root lives as long as its scene holds it.
    if (!guard || !guard->items().contains(root)) return false;
    // Shapes and nodes are culled to the band, not to what the screen shows.
    const diagram_paint::WholePicture whole;
    drawLayers(painter, root, band);
    return true;
  };
  b->prepare = [guard = QPointer<QGraphicsScene>(scene), root, bands = b.get()](
                   const QRectF &band, const QRectF &ahead, const QDeadlineTimer &deadline, const QImage &lent) {
    if (!guard || !guard->items().contains(root)) return true;  // the band's draw tells
    for (const Layer &layer : layersOver(root, band)) {
      auto *stepped = dynamic_cast<SteppedLayer *>(layer.widget);
      if (!stepped) continue;
      if (std::find(bands->stepped.begin(), bands->stepped.end(), layer.widget) == bands->stepped.end())
        bands->stepped.emplace_back(layer.widget);
      const QRect rows = layer.toRoot.inverted().mapRect(ahead).toAlignedRect() & layer.bounds;
      const double scale = bands->painterRatio * std::hypot(layer.toRoot.m11(), layer.toRoot.m12());
      if (!stepped->prepareRows(layer.exposed, rows, scale, deadline, lent)) return false;
    }
    return true;
  };
  startBands(b, context);
}

void captureWidgetInSlices(QWidget *widget, const std::optional<QColor> &background, double dpr,
                           const QObject *context, std::function<void(QImage)> done) {
  auto b = std::make_shared<Bands>();
  b->done = std::move(done);
  if (!widget || !allocate(*b, QSizeF(widget->width(), std::min(widget->height(), limits().maxTextHeight)), background, dpr,
                           context, false))
    return startBands(b, context);
  b->draw = [guard = QPointer<QWidget>(widget)](QPainter &painter, const QRectF &band) {
    if (!guard) return false;
    const QRect rows = band.toAlignedRect();
    guard->render(&painter, rows.topLeft(), QRegion(rows), QWidget::DrawChildren);
    return true;
  };
  startBands(b, context);
}

void encodePng(QImage image, const QObject *context, std::function<void(QByteArray)> done) {
  jobs::start<QByteArray>(
      {.pool = jobs::Pool::capture, .context = context},
      [image = std::move(image)](jobs::Job &) {
        QByteArray bytes;
        if (!image.isNull()) {
          QBuffer buffer(&bytes);
          buffer.open(QIODevice::WriteOnly);
          QImageWriter writer(&buffer, "png");
          if (!writer.write(image)) bytes.clear();
        }
        return bytes;
      },
      [done = std::move(done)](const QByteArray &bytes) {
        if (done) done(bytes);
      });
}

}  // namespace page_capture
