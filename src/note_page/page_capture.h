// Capture of the note page as a PNG picture: the whole canvas (the canvas
// root's children drawn untransformed over the export area) or the
// title-and-text board. The picture is drawn on the UI thread at a ratio of
// max(device pixel ratio x 2, 4), lowered (never below 1) so that each side
// stays within limits().maxSide device pixels and the picture within
// limits().maxPixels (16384 and 64 Mpx unless a test lowers them); the page's
// export draws it in bands, a slice of the event loop's time each, so the
// window stays live. The PNG is encoded by a job and handed back on the UI
// thread.
#pragma once
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <functional>
#include <optional>

class QDeadlineTimer;
class QGraphicsItem;
class QObject;
class QPainter;
class QWidget;

namespace page_capture {

inline constexpr int kMaxSide = 16384;
inline constexpr double kMaxPixels = 64e6;
// The "TEXT" picture covers at most this many logical pixels of height.
inline constexpr int kMaxTextHeight = 8000;

// The caps a capture keeps to; the program keeps the defaults above, tests
// lower them to draw small pictures.
struct Limits {
  int maxSide = kMaxSide;
  double maxPixels = kMaxPixels;
  int maxTextHeight = kMaxTextHeight;
};
Limits &limits();

// The pixel ratio of a capture of `logical` size on a display of ratio dpr.
double captureRatio(QSizeF logical, double dpr);
// The canvas root's children over (0, 0, size), the root's transform set to
// identity for the drawing; a null image when it cannot be allocated.
QImage captureCanvas(QGraphicsItem *root, QSizeF size, const std::optional<QColor> &background, double dpr);
// The widget (at most limits().maxTextHeight high); a null image when it cannot be allocated.
QImage captureWidget(QWidget *widget, const std::optional<QColor> &background, double dpr);
// A canvas layer whose rows are slow to draw (the drawing layer): a sliced
// capture has it prepare a band's rows in steps that end by a deadline, then
// renders the band through it.
class SteppedLayer {
public:
  virtual ~SteppedLayer() = default;
  // Prepares what a render of `rows` (the widget's coordinates) needs at
  // `scale` picture pixels per unit, and up to `ahead` (the rows the next
  // bands ask for), working until `deadline`; true when ready. `memory`
  // lends transparent pixels, already touched, for what it prepares: at
  // least the picture's width and as many rows as `ahead` plus a few.
  virtual bool prepareRows(const QRect &rows, const QRect &ahead, double scale, const QDeadlineTimer &deadline,
                           const QImage &memory) = 0;
  // Renders `rows` as QWidget::render does, from what was prepared.
  virtual void renderRows(QPainter &painter, const QRect &rows) = 0;
  // The picture is done or dropped: what was prepared goes.
  virtual void endRows() = 0;
};

// What one turn of the event loop spends drawing bands of a sliced capture.
inline constexpr int kSliceMs = 10;
// The same pictures drawn band by band, each turn of the event loop drawing
// for at most about kSliceMs (a band is whole rows of device pixels, its
// height follows what the last one cost, at most twice it, and a picture
// takes at most about 1024 bands). A job takes the picture's memory and
// fills it with the background ahead of the bands. `done` gets the image
// (null as above, or when the page or widget went) on the UI thread, and not
// at all once `context` is gone. The canvas's layers are drawn each as its
// widget paints the band (a diagram draws only the shapes and links that
// meet it), without the root's transform: the page on screen is left alone
// meanwhile.
void captureCanvasInSlices(QGraphicsItem *root, QSizeF size, const std::optional<QColor> &background, double dpr,
                           const QObject *context, std::function<void(QImage)> done);
void captureWidgetInSlices(QWidget *widget, const std::optional<QColor> &background, double dpr,
                           const QObject *context, std::function<void(QImage)> done);
// Encodes the picture as PNG on a worker; `done` gets the bytes (empty on
// failure) on the UI thread, and not at all once `context` is gone.
void encodePng(QImage image, const QObject *context, std::function<void(QByteArray)> done);

}  // namespace page_capture
