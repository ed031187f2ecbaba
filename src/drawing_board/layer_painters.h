// The three layer painters of the drawing surface. The deep and center layers
// are cached as transparent images of the visible part of the window only, at
// the view's pixel scale (zoom x device pixel ratio), on a pixel grid anchored
// at the layer's origin. A cached image is redrawn from scratch only when its
// layer list was replaced or emptied, or the scale changed, or the visible
// part jumped away (a paint of a part of it keeps it whole); when the
// visible part moves (scrolling), what stays
// visible is moved over and only the uncovered strips are painted. Contents
// appended since the last paint (a finished stroke, a merge) are painted onto
// it. A picture's bands can have the image painted ahead over rows of their
// own (prepare), a few contents at a time, so that no step takes long; the
// paint then draws from it. Erasers clear only inside
// their own layer image. A paint draws onto the image for a few
// milliseconds only and shows what it holds; the rest is left for the next
// paints (pending()). A stroke of many points is painted by tile off the
// window's thread: a job of the stroke pool cuts its path by tile and
// strokes each piece on a copy of the image's pixels beneath, on the pool's
// threads: a polyline's pieces straight from its path (round_stroke), another
// path's as paths of their own (a tile of too many elements cut in quarters;
// a thin pen's tiles first as a hairline draft, then exactly); a paint copies the tiles
// finished so far onto the image, waiting for more at most until its few
// milliseconds are over, and the contents after the stroke wait for it. The
// up layer paints the stroke in progress directly, an eraser as a preview in
// its background colour.
//
// A view connects the controller's deepRepaint/centerRepaint/upRepaint to its
// update() and calls DrawingLayers::paint from its paint event with a painter
// in layer coordinates, and asks for another paint while pending().
#pragma once
#include "drawing_board/drawing_controller.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <deque>
#include <memory>
#include <vector>

// A cached transparent image of one layer list.
class LayerImage {
public:
  // How the painting is cut: a stroke of more than `pieceElements` path
  // elements is painted by tile, in tiles of `tilePixels` device pixels, a
  // tile cut in quarters while it holds more than four times as many; and
  // `turnMs` of painting per paint.
  struct Slicing {
    int tilePixels = 64;
    int pieceElements = 2048;
    int turnMs = 8;
  };
  LayerImage() = default;
  LayerImage(const LayerImage &) = delete;
  LayerImage &operator=(const LayerImage &) = delete;
  // Stops the tiles still being painted.
  ~LayerImage();
  void setSlicing(const Slicing &slicing) { slicing_ = slicing; }
  // Painting is left for later paints (tiles still being painted included).
  bool pending() const { return !jobs_.empty(); }
  // Every content shows, the last one perhaps only as a draft still to be
  // stroked exactly.
  bool drafted() const;

  // darkPage: the inks as shown on the dark page (painter_tool::paintContent);
  // atOnce: all painting is done before the image is drawn (a picture's paint).
  void paint(QPainter &target, const ContentList &contents, quint64 generation, const QRectF &visible,
             qreal pixelScale, bool darkPage = false, bool atOnce = false);
  // Paints the image ahead over at least `rows` (at most `ahead`, the rows
  // the next paints will ask for), contents in order until `deadline`; true
  // once a paint of `rows` draws from the image alone. Each call goes on
  // where the last one stopped. A new image takes the pixels of `memory`
  // when they are enough (held while it uses them): fresh memory is slow to
  // touch on the window's thread.
  bool prepare(const ContentList &contents, quint64 generation, const QRectF &rows, const QRectF &ahead,
               qreal pixelScale, bool darkPage, const QDeadlineTimer &deadline, const QImage &memory = QImage());
  // Forgets the image (the next paint redraws it).
  void reset() { image_ = QImage(); }
  const QImage &image() const { return image_; }

private:
  struct Tiles;
  // Contents [next, to) still to paint onto the grid rect `grid`; `tiles`,
  // contents[next] being painted by tile.
  struct Job {
    QRect grid;
    size_t next = 0, to = 0;
    std::shared_ptr<Tiles> tiles;
    bool drafted = false;  // the image shows the drafts of all its tiles
  };

  // Moves the image over to the grid rect `pixels`; the uncovered part is left to paint.
  void moveTo(const QRect &pixels);
  // Starts again on the grid rect `pixels`: nothing painted, nothing left to paint.
  void restart(const QRect &pixels);
  // Paints what the jobs leave until the deadline, at least one content (a
  // long one's finished tiles); true when none is left.
  bool work(const ContentList &contents, const QDeadlineTimer &deadline);
  // Paints `content` by tile for the front job: starts the tiles' job, then
  // copies the finished tiles onto the image until the deadline (a forever
  // deadline also strokes tiles on this thread); true once all are on it.
  bool paintByTile(Job &job, const PaintContent &content, const QDeadlineTimer &deadline);
  // Drops the jobs, stopping their tiles.
  void dropJobs();
  // The painter on the image clipped to the grid rect, in layer coordinates.
  void toGrid(QPainter &p, const QRect &grid) const;
  // The image holds these contents' pixels at this scale (perhaps only the first of them).
  bool holds(const ContentList &contents, quint64 generation, qreal pixelScale, bool darkPage) const;

  QImage memory_;  // lent pixels under image_
  QImage image_;
  QRect pixels_;  // device pixels of the grid that the image covers
  qreal scale_ = 0;
  quint64 generation_ = 0;
  size_t painted_ = 0;  // contents painted onto the image or left to jobs_
  std::deque<Job> jobs_;
  Slicing slicing_;
  bool darkPage_ = false;
};

class DeepPainter {
public:
  explicit DeepPainter(const DrawingController *controller) : controller_(controller) {}
  void paint(QPainter &painter, const QRectF &visible, qreal pixelScale, bool atOnce = false);
  bool prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale, const QDeadlineTimer &deadline,
               const QImage &memory);
  bool pending() const { return cache_.pending(); }
  bool drafted() const { return cache_.drafted(); }
  void setSlicing(const LayerImage::Slicing &slicing) { cache_.setSlicing(slicing); }
  const DrawingController *controller() const { return controller_; }

private:
  const DrawingController *controller_;
  LayerImage cache_;
};

class CenterPainter {
public:
  explicit CenterPainter(const DrawingController *controller) : controller_(controller) {}
  void paint(QPainter &painter, const QRectF &visible, qreal pixelScale, bool atOnce = false);
  bool prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale, const QDeadlineTimer &deadline);
  bool pending() const { return cache_.pending(); }
  bool drafted() const { return cache_.drafted(); }
  void setSlicing(const LayerImage::Slicing &slicing) { cache_.setSlicing(slicing); }
  const DrawingController *controller() const { return controller_; }

private:
  const DrawingController *controller_;
  LayerImage cache_;
};

class UpPainter {
public:
  explicit UpPainter(const DrawingController *controller) : controller_(controller) {}
  // Nothing without a stroke in progress.
  void paint(QPainter &painter) const;
  const DrawingController *controller() const { return controller_; }

private:
  const DrawingController *controller_;
};

// The three painters, bottom to top.
class DrawingLayers {
public:
  explicit DrawingLayers(const DrawingController *controller)
      : deep(controller), center(controller), up(controller) {}
  // visible: the part of the window to paint, in layer coordinates (the
  // painter maps them to its device); pixelScale: device pixels per unit;
  // atOnce: nothing is left for later paints.
  void paint(QPainter &painter, const QRectF &visible, qreal pixelScale, bool atOnce = false);
  // Both cached layers painted ahead (LayerImage::prepare, the deep one on
  // `memory`); true when done.
  bool prepare(const QRectF &rows, const QRectF &ahead, qreal pixelScale, const QDeadlineTimer &deadline,
               const QImage &memory = QImage());
  // A cached layer has painting left for later paints.
  bool pending() const { return deep.pending() || center.pending(); }
  // Both cached layers show every content, perhaps a long stroke only as a draft.
  bool drafted() const { return deep.drafted() && center.drafted(); }
  void setSlicing(const LayerImage::Slicing &slicing) {
    deep.setSlicing(slicing);
    center.setSlicing(slicing);
  }

  DeepPainter deep;
  CenterPainter center;
  UpPainter up;
};
