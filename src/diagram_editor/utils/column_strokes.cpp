#include "diagram_editor/utils/column_strokes.h"

#include "diagram_editor/utils/painters.h"

#include <QCoreApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Rows kept at either end of a line; the rows between them are all alike.
constexpr int kEnd = 4;
// A short line's top end lies this many rows into its image, its bottom end
// kGap rows lower.
constexpr int kMargin = 3;
constexpr int kGap = 2 * kEnd + 2;
// Lines this short, or pens this wide, are left to the painter.
constexpr int kMinRows = 3 * kGap;
constexpr double kMaxWidth = 16;

// Each channel times a / 255, rounded as the raster blends round.
inline QRgb byteMul(QRgb x, uint a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
  t &= 0x00ff00ff00ff00ffull;
  return QRgb(t) | QRgb(t >> 24);
}

// What a short line's pixels depend on: the pen, and where the line lies
// within a pixel (x, the top and bottom ends' y) and which way it runs.
struct Key {
  quint64 colour;  // QRgba64
  double width, fx, fy0, fy1;
  bool down;
  bool operator==(const Key &) const = default;
};

struct KeyHash {
  size_t operator()(const Key &k) const {
    return qHashMulti(0, k.colour, k.width, k.fx, k.fy0, k.fy1, k.down);
  }
};

constexpr int kRows = kMargin + kGap + 1 + kMargin;
// Short lines kept on this thread; all forgotten past this many.
constexpr size_t kKept = 1024;

const ColumnStrokes::ShortLine &shortLine(const Key &key) {
  thread_local std::unordered_map<Key, ColumnStrokes::ShortLine, KeyHash> kept;
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  if (kept.size() >= kKept) kept.clear();
  const int half = int(std::ceil(key.width / 2)) + 2, width = 2 * half + 1;
  QImage image(width, kRows, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  {
    QPainter q(&image);
    q.setRenderHint(QPainter::Antialiasing);
    q.setPen(diagram_paint::pen(QColor::fromRgba64(QRgba64::fromRgba64(key.colour)), key.width));
    const QPointF top(half + key.fx, kMargin + key.fy0), bottom(half + key.fx, kMargin + kGap + key.fy1);
    q.drawLine(key.down ? QLineF(top, bottom) : QLineF(bottom, top));
  }
  int from = width, to = -1;
  for (int y = 0; y < kRows; ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < width; ++x)
      if (row[x]) from = std::min(from, x), to = std::max(to, x);
  }
  ColumnStrokes::ShortLine s;
  if (to >= from) {
    s.left = from - half;
    s.columns = to - from + 1;
    s.pixels.resize(size_t(s.columns) * kRows);
    for (int y = 0; y < kRows; ++y)
      std::memcpy(s.pixels.data() + size_t(y) * size_t(s.columns),
                  reinterpret_cast<const QRgb *>(image.constScanLine(y)) + from, size_t(s.columns) * sizeof(QRgb));
  }
  return kept.emplace(key, std::move(s)).first->second;
}

}  // namespace

ColumnStrokes::ColumnStrokes(QPainter &painter, const QPen &pen) : painter_(painter), pen_(pen) {
  const double w = pen.widthF();
  const QPaintEngine *engine = painter.paintEngine();
  const QCoreApplication *app = QCoreApplication::instance();
  if (!engine || engine->type() != QPaintEngine::Raster || !app || QThread::currentThread() != app->thread()) return;
  if (!(w > 0 && w <= kMaxWidth) || pen.style() != Qt::SolidLine || pen.capStyle() != Qt::FlatCap ||
      pen.isCosmetic() || pen.brush().style() != Qt::SolidPattern || !painter.testRenderHint(QPainter::Antialiasing))
    return;
  if (painter.deviceTransform().type() > QTransform::TxTranslate || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.hasClipping())
    return;
  QPaintDevice *device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return;
  auto *image = static_cast<QImage *>(device);
  if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) ||
      !image->isDetached())
    return;
  const QRegion system = engine->systemClip();
  if (system.isEmpty()) {
    clips_.push_back(image->rect());
  } else {
    for (const QRect &r : system)
      if (const QRect in = r & image->rect(); !in.isEmpty()) clips_.push_back(in);
  }
  target_ = image;
}

bool ColumnStrokes::draw(const QLineF &line) {
  if (!target_ || line.x1() != line.x2()) return false;
  const QTransform t = painter_.deviceTransform();
  const double x = line.x1() + t.dx(), ya = line.y1() + t.dy(), yb = line.y2() + t.dy();
  const bool down = yb > ya;
  const double top = down ? ya : yb, bottom = down ? yb : ya;
  if (!(std::abs(x) < 1e6 && std::abs(top) < 1e6 && std::abs(bottom) < 1e6)) return false;
  const double ix = std::floor(x), iy0 = std::floor(top), iy1 = std::floor(bottom);
  if (iy1 - iy0 < kMinRows) return false;
  const ShortLine &s = shortLine({quint64(pen_.color().rgba64()), pen_.widthF(), x - ix, top - iy0, bottom - iy1, down});
  if (s.columns == 0) return true;
  const int left = int(ix) + s.left, first = int(iy0), last = int(iy1);
  const QRect reach(QPoint(left, first - kMargin), QPoint(left + s.columns - 1, last + kMargin));
  for (const QRect &clip : clips_)
    if (const QRect area = reach & clip; !area.isEmpty()) blend(s, area, left, first, last);
  return true;
}

void ColumnStrokes::blend(const ShortLine &s, const QRect &area, int left, int first, int last) {
  uchar *bits = target_->bits();
  const qsizetype stride = target_->bytesPerLine();
  const int count = area.width();
  // Rows [from, to] drawn as the short line's rows from `row` on (or all as
  // `row` when `same`).
  auto rows = [&](int from, int to, int row, bool same) {
    from = std::max(from, area.top());
    to = std::min(to, area.bottom());
    for (int y = from; y <= to; ++y) {
      const QRgb *src = s.pixels.data() + size_t(same ? row : row + (y - from)) * size_t(s.columns) + (area.left() - left);
      auto *dst = reinterpret_cast<QRgb *>(bits + y * stride) + area.left();
      for (int i = 0; i < count; ++i) {
        const QRgb p = src[i];
        if (p == 0) continue;
        dst[i] = qAlpha(p) == 255 ? p : p + byteMul(dst[i], 255 - qAlpha(p));
      }
    }
  };
  // The ends as the short line's, every row between as its middle row.
  const int topEnd = first + kEnd - 1, bottomEnd = last - kEnd + 1;
  rows(first - kMargin, topEnd, std::max(first - kMargin, area.top()) - first + kMargin, false);
  rows(topEnd + 1, bottomEnd - 1, kMargin + kEnd + 1, true);
  rows(bottomEnd, last + kMargin, std::max(bottomEnd, area.top()) - last + kMargin + kGap, false);
}

void ColumnStrokes::drawPath(const QPainterPath &path) {
  const int n = path.elementCount();
  bool lines = target_ && n % 2 == 0;
  for (int i = 0; lines && i < n; ++i) lines = path.elementAt(i).type == (i % 2 ? QPainterPath::LineToElement : QPainterPath::MoveToElement);
  if (!lines) return painter_.drawPath(path);
  // Runs of other lines go to the painter together, in their turn.
  std::vector<QLineF> run;
  for (int i = 0; i < n; i += 2) {
    const QLineF line(path.elementAt(i), path.elementAt(i + 1));
    if (line.x1() != line.x2()) {
      run.push_back(line);
      continue;
    }
    if (!run.empty()) {
      painter_.drawLines(run.data(), int(run.size()));
      run.clear();
    }
    if (!draw(line)) painter_.drawLine(line);
  }
  if (!run.empty()) painter_.drawLines(run.data(), int(run.size()));
}
