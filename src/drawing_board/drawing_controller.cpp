/*
 * Records pen strokes and rebuilds the drawable contents of those that meet the current window.
 * startDraw, drawing and endDraw build one stroke in window coordinates and, beside it, the same
 * points in board coordinates (window plus renderOffset_). endDraw stores the board form as a
 * record with its text and puts the content in the centre layer, which is later folded into the
 * rendered history. The record and text lists run in parallel, and currentIndex_ counts the
 * records in force; those past it are undone strokes. Long lists are read in a job and joined with
 * strokes drawn meanwhile.
 */
#include "drawing_board/drawing_controller.h"

#include "base/deployment.h"
#include "base/file.h"
#include "base/job.h"
#include "drawing_board/painter_tool.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {
// These limits are compared with sqDist, so no square root is needed: 80000 stands for a distance
// of about 283, 3 for about 1.7 and 4 for 2.
constexpr double kMaxJump = 80000;      // squared distance beyond which a position is a jump
constexpr double kMinPathStep = 3;      // squared distance below which a path point is noise
constexpr double kMinSmoothStep = 4;    // the same for the smooth pen, from the last midpoint
constexpr size_t kSmoothBuffer = 3;
constexpr QRgb kEraserDark = 0xFF1E1E1E;
constexpr QRgb kEraserLight = 0xFFFFFFFF;

double round2(double v) { return std::round(v * 100.0) / 100.0; }
QPointF round2(QPointF p) { return QPointF(round2(p.x()), round2(p.y())); }
double sqDist(QPointF a, QPointF b) {
  const double dx = a.x() - b.x(), dy = a.y() - b.y();
  return dx * dx + dy * dy;
}
}  // namespace

DrawingController::DrawingController(DrawConfig *drawConfig, QObject *parent)
    : QObject(parent), drawConfig_(drawConfig), cloudFileBase_(Deployment::current().fileHostUrl()) {
  // Without a config the controller makes its own. A config that has no parent is adopted and
  // deleted with the controller; one that has a parent stays with that owner.
  if (!drawConfig_)
    drawConfig_ = new DrawConfig(QColor(0xFF000000u), this);
  else if (!drawConfig_->parent())
    drawConfig_->setParent(this);
  clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

DrawingController::~DrawingController() = default;

void DrawingController::callDrawCallback() {
  ++editCount_;
  if (drawCallback_) drawCallback_(true);
}

// ---- history ----------------------------------------------------------------

void DrawingController::undo() {
  if (currentIndex_ <= 0) return;
  // The record stays in the lists and just the count drops: with 5 records, undo leaves
  // currentIndex_ at 4 and redo can bring the fifth back.
  --currentIndex_;
  updateRenderHistory();
  callDrawCallback();
}

void DrawingController::redo() {
  if (currentIndex_ >= int(historyData_.size())) return;
  ++currentIndex_;
  updateRenderHistory();
  callDrawCallback();
}

void DrawingController::updateHistory() {
  if (currentIndex_ >= int(historyData_.size())) return;
  // Cuts the undone tail: with 5 records and currentIndex_ 3, the last two go and can no longer be
  // redone. Both lists must be cut at the same index, because a record and its text are matched by
  // position.
  historyData_.erase(historyData_.begin() + currentIndex_, historyData_.end());
  historyDataStr_.erase(historyDataStr_.begin() + currentIndex_, historyDataStr_.end());
  updateRenderHistory();
  callDrawCallback();
}

void DrawingController::clear() {
  // A read still running must be disowned first, or its result would put the old records back on
  // the cleared board.
  dropLoad();
  historyRender_.clear();
  historyCenter_.clear();
  historyData_.clear();
  historyDataStr_.clear();
  currentIndex_ = 0;
  maxRight_ = maxBottom_ = 0;
  ++renderGeneration_;
  ++centerGeneration_;
  emit centerRepaint();
  emit deepRepaint();
  callDrawCallback();
}

QStringList DrawingController::getHistoryData() const {
  // While a long list is read: the list as stored, then the strokes drawn since.
  if (loading_) return *loading_ + historyDataStr_.mid(0, currentIndex_);
  return historyDataStr_.mid(0, currentIndex_);
}

// ---- layers and window ------------------------------------------------------

bool DrawingController::updateHistoryFromCenter() {
  if (historyCenter_.empty()) return false;
  for (auto &c : historyCenter_) historyRender_.push_back(std::move(c));
  historyCenter_.clear();
  ++centerGeneration_;
  emit centerRepaint();
  emit deepRepaint();
  return true;
}

void DrawingController::updateRenderHistory() { renderRecords(nullptr); }

void DrawingController::renderRecords(std::vector<std::unique_ptr<PaintContent>> *ahead) {
  // Strokes in the centre layer have records too, so they are moved over and then dropped with the
  // rest before the rebuild. Left in place they would be drawn twice, and an undone one would stay
  // visible.
  updateHistoryFromCenter();
  historyRender_.clear();
  ++renderGeneration_;
  rendered_ = true;
  for (int i = 0; i < currentIndex_; ++i) {
    const StrokeRecord &r = historyData_[size_t(i)];
    // Pictures are not strokes: pictureToPaintContent() handles them as the background when the
    // records are adopted.
    if (!r.valid || r.isPicture()) continue;
    // Every record whose box meets the window.
    if (r.xLeft > renderRight_ || r.xRight < renderLeft_ || r.yTop > renderBottom_ || r.yBottom < renderTop_)
      continue;
    // Contents made ahead are matched to records by index and moved out, so the list serves one
    // rebuild. Records past its end, such as strokes drawn during a load, are built here from
    // their data.
    std::unique_ptr<PaintContent> content =
        ahead && size_t(i) < ahead->size() ? std::move((*ahead)[size_t(i)]) : dataToPaintContent(r);
    if (content) historyRender_.push_back(std::move(content));
  }
  emit deepRepaint();
}

// Leaves currentIndex_ as it was; the caller must set it to fit the new lists before anything
// reads them.
void DrawingController::emptyRecords() {
  historyData_.clear();
  historyDataStr_.clear();
  historyRender_.clear();
  ++renderGeneration_;
}

// Keeps the two lists the same length. The caller raises currentIndex_ itself.
void DrawingController::appendRecord(StrokeRecord record, const QString &text) {
  historyData_.push_back(std::move(record));
  historyDataStr_.push_back(text);
}

bool DrawingController::setWindow(QPointF offset, double width, double height) {
  // Returning false for an unchanged window lets setRenderHistory() keep the contents it has
  // already built.
  if (offset == renderOffset_ && width == renderWidth_ && height == renderHeight_) return false;
  renderOffset_ = offset;
  renderWidth_ = width;
  renderHeight_ = height;
  renderLeft_ = offset.x();
  renderRight_ = offset.x() + width;
  renderTop_ = offset.y();
  renderBottom_ = offset.y() + height;
  return true;
}

StrokeRecords DrawingController::readRecords(const QStringList &stored, bool withContents) {
  StrokeRecords out;
  out.source = stored;
  out.records.reserve(size_t(stored.size()));
  out.texts.reserve(stored.size());
  for (const QString &text : stored) {
    // Empty texts are left out of both lists, so positions still agree. A text whose record is not
    // valid is kept, and getHistoryData() can give it back unchanged.
    if (text.isEmpty()) continue;
    out.records.push_back(stroke_record::read(text));
    out.texts.push_back(text);
  }
  if (withContents) {
    out.contents.reserve(out.records.size());
    // Pictures get a null entry, which keeps contents[i] matched to records[i]. The zero offset
    // makes these contents fit a window at the origin.
    for (const StrokeRecord &r : out.records) out.contents.push_back(r.isPicture() ? nullptr : contentOf(r, QPointF()));
  }
  return out;
}

// Takes the records and texts out of the argument but leaves its contents, which the callers still
// pass to renderRecords(). The lower right extent is widened by pictures and valid strokes, and
// the loaded records all count as in force.
void DrawingController::adoptRecords(StrokeRecords &loaded) {
  emptyRecords();
  historyData_ = std::move(loaded.records);
  historyDataStr_ = std::move(loaded.texts);
  for (const StrokeRecord &r : historyData_) {
    if (r.isPicture()) {
      pictureToPaintContent(r);
      updateMaxSecond(r.width, r.height);
    } else if (r.valid) {
      updateMaxSecond(r.xRight, r.yBottom);
    }
  }
  currentIndex_ = int(historyData_.size());
}

// A given list replaces the records. Without one, a window that has not moved since the last
// rebuild just folds in the centre layer, while a moved or not yet rendered one is rebuilt from
// the records.
void DrawingController::setRenderHistory(QPointF offset, double width, double height,
                                         const std::optional<QStringList> &historyIn) {
  const bool moved = setWindow(offset, width, height);
  if (historyIn) {
    dropLoad();
    StrokeRecords loaded = readRecords(*historyIn);
    adoptRecords(loaded);
  } else if (!moved && rendered_) {
    updateHistoryFromCenter();
    return;
  }
  updateRenderHistory();
}

void DrawingController::setRenderHistory(QPointF offset, double width, double height, StrokeRecords loaded) {
  dropLoad();
  setWindow(offset, width, height);
  // This empties loaded.records, so the number of contents is compared with historyData_ below.
  adoptRecords(loaded);
  // Contents made ahead serve a window at the board's origin only.
  const bool ahead = offset == QPointF() && loaded.contents.size() == historyData_.size();
  renderRecords(ahead ? &loaded.contents : nullptr);
}

// Joins a finished read with the strokes made while it ran. With 1000 stored records, three
// strokes drawn and one of them undone, the result is 1002 records, and the undone stroke can no
// longer be redone.
void DrawingController::takeLoaded(StrokeRecords loaded) {
  // The strokes drawn while the list was read (not those undone) follow it.
  std::vector<StrokeRecord> drawn(std::make_move_iterator(historyData_.begin()),
                                  std::make_move_iterator(historyData_.begin() + currentIndex_));
  const QStringList drawnTexts = historyDataStr_.mid(0, currentIndex_);
  dropLoad();
  // Counted before adoptRecords() moves the records away. The window may also have moved during
  // the read, so whether the ready contents fit is decided again below.
  const size_t stored = loaded.records.size();
  adoptRecords(loaded);
  for (size_t i = 0; i < drawn.size(); ++i) {
    updateMaxSecond(drawn[i].xRight, drawn[i].yBottom);
    appendRecord(std::move(drawn[i]), drawnTexts[qsizetype(i)]);
  }
  currentIndex_ = int(historyData_.size());
  const bool ahead = renderOffset_ == QPointF() && loaded.contents.size() == stored;
  renderRecords(ahead ? &loaded.contents : nullptr);
}

bool DrawingController::isLongList(const QStringList &stored) {
  // The sum stops once it reaches 1048576, so a huge list is not walked to its end. A list of
  // exactly that length counts as long.
  constexpr qsizetype kLongList = qsizetype(1) << 20;  // characters
  qsizetype chars = 0;
  for (const QString &text : stored)
    if ((chars += text.size()) >= kLongList) return true;
  return false;
}

void DrawingController::loadRenderHistory(QPointF offset, double width, double height, const QStringList &stored) {
  // Shows an empty board in the new window at once, so that strokes can be drawn during the read.
  // It calls dropLoad(), which is why loading_ has to be set after it.
  setRenderHistory(offset, width, height, StrokeRecords());
  loading_ = stored;
  // Ties the result to this load. If the job starts with serial 7 and clear() then raises it to 8,
  // the result is ignored when it arrives.
  const quint64 serial = ++loadSerial_;
  // Contents made ahead serve a window at the board's origin, where a note opens.
  const bool ahead = offset == QPointF();
  jobs::start<std::shared_ptr<StrokeRecords>>(
      {.pool = jobs::Pool::noteRead, .context = this},
      [stored, ahead](jobs::Job &) { return std::make_shared<StrokeRecords>(readRecords(stored, ahead)); },
      [this, serial](const std::shared_ptr<StrokeRecords> &read) {
        if (serial != loadSerial_ || !loading_) return;
        takeLoaded(std::move(*read));
        emit recordsLoaded();
      });
}

void DrawingController::dropLoad() {
  // Does not stop a running job; it makes the job's result fail the serial check.
  loading_.reset();
  ++loadSerial_;
}

void DrawingController::updateMaxSecond(double right, double bottom) {
  if (!std::isfinite(right) || !std::isfinite(bottom)) return;
  // The extent only grows here. The clamp keeps the cast within int, and fractions are cut off:
  // 812.9 becomes 812.
  const double r = std::trunc(std::clamp(right, -2e9, 2e9));
  const double b = std::trunc(std::clamp(bottom, -2e9, 2e9));
  if (r > maxRight_) maxRight_ = int(r);
  if (b > maxBottom_) maxBottom_ = int(b);
}

// ---- the stroke in progress -------------------------------------------------

void DrawingController::cleanCurrentData() {
  currentPoints_.clear();
  currentPath_.clear();
  smoothBuffer_.clear();
  startPoint_ = QPointF();
  lastMidPoint_ = QPointF();
  xLeft_ = xRight_ = yTop_ = yBottom_ = 0;
  isDrawing_ = false;
  // A null content is what tells drawing() and endDraw() that no stroke is running, so stray calls
  // to them do nothing.
  currentContent_.reset();
}

void DrawingController::updatePaintRange(QPointF point) { stroke_record::widenBox(xLeft_, xRight_, yTop_, yBottom_, point); }

void DrawingController::startDraw(QPointF point) {
  cleanCurrentData();
  const PaintType type = drawConfig_->paintType();
  // Text, picture and the "no pen" marker make no stroke: nothing starts.
  if (!paint_type::isDrawable(type)) return;
  isDrawing_ = true;
  const QPointF p = round2(point);
  startPoint_ = p;
  // The box and the record use board coordinates, while the live content uses window ones: with
  // renderOffset_ (0, 500), a press at (10, 20) is recorded at (10, 520).
  updatePaintRange(p + renderOffset_);
  // Colour and width are fixed at the press, so a change of the settings during the stroke does
  // not reach its record.
  currentColor_ = drawConfig_->color();
  currentThickness_ = drawConfig_->thickness();
  StrokePaint paint{currentColor_, currentThickness_, false};
  switch (type) {
    case PaintType::smoothLine:
      currentContent_ = std::make_unique<SmoothLine>(paint, p);
      lastMidPoint_ = p;
      break;
    case PaintType::simpleLine: currentContent_ = std::make_unique<SimpleLine>(paint, p); break;
    case PaintType::lightPen: currentContent_ = std::make_unique<LightPen>(paint, p); break;
    case PaintType::selectPen: currentContent_ = std::make_unique<SelectPen>(paint, p); break;
    case PaintType::eraser:
      paint.clear = true;
      paint.color = QColor::fromRgba(drawConfig_->isDark() ? kEraserDark : kEraserLight);
      currentContent_ = std::make_unique<Eraser>(paint, p);
      break;
    case PaintType::straightLine: currentContent_ = std::make_unique<StraightLine>(paint, p, p); break;
    case PaintType::rectangle: currentContent_ = std::make_unique<Rectangle>(paint, p, p); break;
    case PaintType::square: currentContent_ = std::make_unique<Square>(paint, p, p); break;
    case PaintType::circle: currentContent_ = std::make_unique<Circle>(paint, p, p); break;
    case PaintType::ellipse: currentContent_ = std::make_unique<Ellipse>(paint, p, p); break;
    default: break;
  }
  // Path kinds store the press as their first point, which drawLine() relies on when it reads the
  // last one. A smooth line stores nothing until its first segment, and that is how endDraw()
  // recognises a click.
  if (paint_type::isPathKind(type)) {
    currentPoints_.push_back({p.x(), p.y()});
    const QPointF b = p + renderOffset_;
    currentPath_.push_back({b.x(), b.y()});
  }
}

void DrawingController::drawing(QPointF point, double /*pressure*/) {
  if (!currentContent_) return;
  const QPointF p = round2(point);
  // The stroke keeps the kind it started with, whatever the tool is now.
  const PaintType kind = currentContent_->paintType();
  if (kind == PaintType::smoothLine)
    drawSmoothLine(p);
  else if (paint_type::isPathKind(kind))
    drawLine(p);
  else if (paint_type::isShapeKind(kind))
    static_cast<ShapeContent *>(currentContent_.get())->setEndPoint(p);
  emit upRepaint();
}

void DrawingController::drawLine(QPointF p) {
  const RecordPoint &last = currentPoints_.back();
  const double d = sqDist(QPointF(last.x, last.y), p);
  // A rejected point leaves the last one in place, so slow movement adds up: from (0, 0), the
  // point (1, 1) has squared distance 2 and is skipped, while (1, 2) has 5 and is kept.
  if (d > kMaxJump || d < kMinPathStep) return;
  static_cast<PathContent *>(currentContent_.get())->lineTo(p);
  currentPoints_.push_back({p.x(), p.y()});
  const QPointF b = p + renderOffset_;
  currentPath_.push_back({b.x(), b.y()});
  updatePaintRange(b);
}

void DrawingController::drawSmoothLine(QPointF p) {
  if (!currentPoints_.empty()) {
    const RecordPoint &last = currentPoints_.back();
    if (sqDist(QPointF(last.x, last.y), p) > kMaxJump) return;
  }
  // Measured from the last midpoint (at first the press point), not from the last buffered point.
  if (sqDist(lastMidPoint_, p) < kMinSmoothStep) return;
  if (smoothBuffer_.size() >= kSmoothBuffer) return;
  smoothBuffer_.push_back(p);
  if (smoothBuffer_.size() < kSmoothBuffer) return;
  // A segment needs three buffered points and holds the middle one and the midpoint between it and
  // the newest. From (0, 0), (10, 0) and (20, 10) it gets (10, 0) and (15, 5).
  const QPointF c = smoothBuffer_[1];
  const QPointF m = (c + p) / 2;
  const double w = round2(currentContent_->paint.width);
  const RecordPoint seg{c.x(), c.y(), round2(m.x()), round2(m.y()), w};
  static_cast<SmoothLine *>(currentContent_.get())->addSegment({seg.x, seg.y, seg.x2, seg.y2, seg.w});
  currentPoints_.push_back(seg);
  const QPointF bc = c + renderOffset_;
  const QPointF bm = m + renderOffset_;
  currentPath_.push_back({bc.x(), bc.y(), round2(bm.x()), round2(bm.y()), w});
  updatePaintRange(bm);
  lastMidPoint_ = round2(m);
  // Two points stay behind, so the next accepted point completes another segment that carries on
  // from this midpoint.
  smoothBuffer_.erase(smoothBuffer_.begin());
}

void DrawingController::endDraw(QPointF point) {
  if (!currentContent_) return;
  const QPointF p = round2(point);
  // Undone records must go before the new one is appended; otherwise the new record would land
  // behind them and currentIndex_ would count the wrong one.
  updateHistory();
  const PaintType kind = currentContent_->paintType();
  if (kind == PaintType::smoothLine && currentPoints_.empty()) {
    // A pen click: no record, and the stroke is over.
    cleanCurrentData();
    emit upRepaint();
    return;
  }
  if (paint_type::isShapeKind(kind)) static_cast<ShapeContent *>(currentContent_.get())->setEndPoint(p);

  // currentContent_ is null from here on, so the code below works from kind and the values saved
  // during the stroke.
  historyCenter_.push_back(std::move(currentContent_));
  // An eraser stroke goes into the rendered history at once, together with the strokes waiting in
  // the centre layer, so it follows them in the same list.
  if (kind == PaintType::eraser)
    updateHistoryFromCenter();
  else
    emit centerRepaint();

  lastDrawTime_ = clock_();

  StrokeRecord r;
  r.valid = true;
  r.paintType = paint_type::name(kind);
  r.endPoint = p + renderOffset_;
  r.startPoint = startPoint_ + renderOffset_;
  // A circle is centred on the press point, so its box reaches beyond start and end: from (100,
  // 100) to (130, 140) the radius is 50 and the box must span 50 to 150 both ways.
  if (kind == PaintType::circle) {
    const double rad = painter_tool::distanceTo(startPoint_, p);
    updatePaintRange(r.startPoint - QPointF(rad, rad));
    updatePaintRange(r.startPoint + QPointF(rad, rad));
  } else {
    updatePaintRange(r.endPoint);
  }
  r.path = currentPath_;
  r.color = currentColor_;
  r.thickness = currentThickness_;
  r.xLeft = xLeft_;
  r.xRight = xRight_;
  r.yTop = yTop_;
  r.yBottom = yBottom_;
  const QString text = stroke_record::write(r);
  // Copied now because the record is moved into the list before the extent is updated.
  const double right = r.xRight, bottom = r.yBottom;
  appendRecord(std::move(r), text);
  // The count rises before the callback runs, so a callback that asks for getHistoryData() gets
  // the new stroke as well.
  ++currentIndex_;
  callDrawCallback();
  updateMaxSecond(right, bottom);
  cleanCurrentData();
  emit upRepaint();
}

// ---- records ----------------------------------------------------------------

std::unique_ptr<PaintContent> DrawingController::dataToPaintContent(const StrokeRecord &r) const {
  return contentOf(r, renderOffset_);
}

// Paths of at least this many points are made in pieces on several threads.
constexpr size_t kLongPathPoints = size_t(1) << 16;

// Builds a drawable content from a record, shifting board coordinates by off into the window. It
// reads no controller state, so the loading job can call it. An invalid record, an unknown kind or
// a missing path gives null, which renderRecords() skips.
std::unique_ptr<PaintContent> DrawingController::contentOf(const StrokeRecord &r, QPointF off) {
  if (!r.valid) return nullptr;
  const auto kind = r.kind();
  if (!kind) return nullptr;
  const QPointF start = r.startPoint - off;
  const QPointF end = r.endPoint - off;
  StrokePaint paint{r.color, r.thickness, *kind == PaintType::eraser};
  if (paint_type::isPathKind(*kind)) {
    if (r.path.empty()) return nullptr;
    const QPointF first(r.path[0].x - off.x(), r.path[0].y - off.y());
    std::unique_ptr<PathContent> c;
    switch (*kind) {
      case PaintType::simpleLine: c = std::make_unique<SimpleLine>(paint, first); break;
      case PaintType::lightPen: c = std::make_unique<LightPen>(paint, first); break;
      case PaintType::selectPen: c = std::make_unique<SelectPen>(paint, first); break;
      default: c = std::make_unique<Eraser>(paint, first); break;
    }
    c->reserve(int(r.path.size()));
    const size_t n = r.path.size();
    // With 3 threads in the pool, a path of 65536 points or more is cut into 16 pieces; a shorter
    // one is built in place.
    const int parts = n < kLongPathPoints ? 1 : 4 * (jobs::threadCount(jobs::Pool::readParts) + 1);
    if (parts == 1) {
      for (size_t i = 1; i < n; ++i) c->lineTo(QPointF(r.path[i].x - off.x(), r.path[i].y - off.y()));
      return c;
    }
    // A long path is made in pieces on several threads, then joined.
    std::vector<QPainterPath> pieces(static_cast<size_t>(parts));
    jobs::runParts(jobs::Pool::readParts, parts, [&](int k) {
      // Index 0 is left out because the content was constructed with it. For 65536 points in 16
      // parts, piece 0 covers 1 to 4095 and piece 1 covers 4096 to 8191. A part writes just its
      // own slot, so no lock is needed.
      const size_t from = std::max<size_t>(1, n * size_t(k) / size_t(parts)), to = n * size_t(k + 1) / size_t(parts);
      if (from >= to) return;
      QPainterPath &piece = pieces[size_t(k)];
      piece.reserve(int(to - from));
      piece.moveTo(r.path[from].x - off.x(), r.path[from].y - off.y());
      for (size_t i = from + 1; i < to; ++i) piece.lineTo(r.path[i].x - off.x(), r.path[i].y - off.y());
    });
    // Joined by index, whatever order the pieces were finished in, so the line keeps the order of
    // its points.
    for (const QPainterPath &piece : pieces) c->lineThrough(piece);
    return c;
  }
  switch (*kind) {
    case PaintType::smoothLine: {
      if (r.path.empty()) return nullptr;
      auto c = std::make_unique<SmoothLine>(paint, start);
      c->reserve(r.path.size());
      for (const RecordPoint &s : r.path)
        c->addSegment({s.x - off.x(), s.y - off.y(), s.x2 - off.x(), s.y2 - off.y(), s.w});
      return c;
    }
    case PaintType::straightLine: return std::make_unique<StraightLine>(paint, start, end);
    case PaintType::rectangle: return std::make_unique<Rectangle>(paint, start, end);
    case PaintType::square: return std::make_unique<Square>(paint, start, end);
    case PaintType::circle: return std::make_unique<Circle>(paint, start, end);
    case PaintType::ellipse: return std::make_unique<Ellipse>(paint, start, end);
    default: return nullptr;
  }
}

void DrawingController::pictureToPaintContent(const StrokeRecord &record) {
  // The size is taken over even when the picture itself cannot be loaded.
  bgWidth_ = record.width;
  bgHeight_ = record.height;
  // The text holds a local name after the {FILE}/ mark and may hold a download address after "||".
  // split() gives at least one part, so parts[0] exists even for an empty text.
  const QStringList parts = record.picture.split(QStringLiteral("||"));
  static const QString kFile = QStringLiteral("{FILE}/");
  if (!parts[0].startsWith(kFile)) return;
  const QString name = parts[0].mid(kFile.size());
  // A name that is not one plain path segment is a missing picture.
  if (!file::isSafeName(name)) return;
  const QString path = QStringLiteral("file/") + name;
  // The download may answer after the controller has been destroyed; the guarded pointer turns
  // that answer into a no-op.
  QPointer<DrawingController> self(this);
  auto load = [self, path] {
    if (!self) return;
    if (auto bytes = file::readImage(path)) {
      self->bgPicture_ = std::move(bytes);
      self->drawConfig_->notify();
    }
  };
  if (file::checkFile(path)) {
    load();
    return;
  }
  // With neither a local file nor an address, the picture stays missing.
  if (parts.size() < 2) return;
  downloadFileFromUrl(parts.last(), name, [load](bool ok) {
    if (ok) load();
  });
}

void DrawingController::downloadFileFromUrl(const QString &address, const QString &fileName,
                                            std::function<void(bool)> done) {
  const QUrl url(address, QUrl::StrictMode);
  const QUrl base(cloudFileBase_);
  // The address must name the same host as cloudFileBase_, ignoring case. If that base has no
  // host, every download is refused.
  const bool allowed = url.isValid() && Deployment::isAllowedAddress(url) && !base.host().isEmpty() &&
                       url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && file::isSafeName(fileName);
  // The refusal goes through the event loop, so done does not run inside this call. The timer is
  // bound to this object and is dropped with it.
  if (!allowed || !downloader_) {
    // Nothing to fetch from (or no download service yet): answer failure later.
    QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
    return;
  }
  downloader_(address, file::localFile(QStringLiteral("file/") + fileName), std::move(done));
}

// ---- pen settings -----------------------------------------------------------

void DrawingController::setPaintType(PaintType t) {
  if (t == drawConfig_->paintType()) return;
  updateHistoryFromCenter();
  // The light and select pens leave normalColor alone; other tools set it to the last colour, or
  // black if there is none. This shows just while no colour has been chosen.
  if (t == PaintType::lightPen || t == PaintType::selectPen)
    drawConfig_->set({.paintType = t});
  else
    drawConfig_->set({.paintType = t, .normalColor = drawConfig_->lastColor().value_or(QColor(0xFF000000u))});
}

void DrawingController::setColor(QColor c) {
  // Compared with the colour in force, chosen or not. Picking black while the normal colour is
  // black therefore stores no choice, and a later switch to the dark theme still turns the pen
  // white.
  if (c.rgba() == drawConfig_->color().rgba()) return;
  drawConfig_->set({.color = c});
}

void DrawingController::setLastColor(QColor c) {
  const auto last = drawConfig_->lastColor();
  if (last && last->rgba() == c.rgba()) return;
  drawConfig_->set({.lastColor = c});
}

void DrawingController::setThickness(double t) {
  if (t == drawConfig_->thickness()) return;
  drawConfig_->set({.thickness = t});
}

void DrawingController::setIsDark(bool dark) {
  if (drawConfig_->isDark() == dark) return;
  // Changes the fallback colour only: a chosen colour stays in force in both themes.
  drawConfig_->set({.normalColor = QColor::fromRgba(dark ? 0xFFFFFFFFu : 0xFF000000u), .isDark = dark});
}

void DrawingController::setModeType(const QString &mode) {
  if (mode != modeType_) modeType_ = mode;
}

void DrawingController::setDrawCallback(DrawCallback f) {
  // An empty function is ignored, so a callback can be replaced but not removed this way.
  if (f) drawCallback_ = std::move(f);
}

// ---- temporary pen memory ---------------------------------------------------

void DrawingController::setLastPen() {
  // The eraser is not remembered as a pen: a white smooth line of width 1.6 is stored in its
  // place, so restoring gives a tool that draws.
  if (drawConfig_->paintType() == PaintType::eraser) {
    lastPen_ = PaintType::smoothLine;
    lastPenWeight_ = 1.6;
    lastColor_ = QColor(0xFFFFFFFFu);
  } else {
    lastPen_ = drawConfig_->paintType();
    lastPenWeight_ = drawConfig_->thickness();
    lastColor_ = drawConfig_->color();
  }
}

void DrawingController::removeLastPen() {
  // defaultPen marks the memory as empty, which is what restoreLastPen() tests.
  lastPen_ = PaintType::defaultPen;
  lastPenWeight_ = 0.0;
  lastColor_ = QColor::fromRgba(0xDD000000u);
}

bool DrawingController::restoreLastPen() {
  if (lastPen_ == PaintType::defaultPen) return false;
  // The tool comes first because setting it can change the normal colour, and setColor() skips a
  // colour equal to the one in force. In the other order, a skipped colour could then be replaced
  // by the tool's.
  setPaintType(lastPen_);
  setThickness(lastPenWeight_);
  setColor(lastColor_);
  // The memory serves once: a second restore returns false until setLastPen() stores a pen again.
  removeLastPen();
  return true;
}
