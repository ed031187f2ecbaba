// Pointers kept by the area they cover, in the square cells of a sparse grid:
// what lies near a rectangle without walking everything. A query gives each
// pointer whose area meets a cell the rectangle meets, once; callers test
// their own bounds. An area of very many cells, or not finite, is kept apart
// and comes with every query. Null areas are not kept.
#pragma once
#include <QHash>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <vector>

template <typename T> class AreaGrid {
public:
  static constexpr double kCell = 512;

  void insert(T *item, const QRectF &area) {
    if (area.isNull()) return;
    const Span s = span(area);
    if (s.wide) return wide_.push_back(item);
    for (qint64 x = s.x0; x <= s.x1; ++x)
      for (qint64 y = s.y0; y <= s.y1; ++y) cells_[key(x, y)].push_back(item);
  }

  // `area` as it was inserted.
  void remove(T *item, const QRectF &area) {
    if (area.isNull()) return;
    const Span s = span(area);
    if (s.wide) return drop(wide_, item);
    for (qint64 x = s.x0; x <= s.x1; ++x)
      for (qint64 y = s.y0; y <= s.y1; ++y)
        if (auto it = cells_.find(key(x, y)); it != cells_.end()) {
          drop(*it, item);
          if (it->empty()) cells_.erase(it);
        }
  }

  // Keeps `item` also in the cells `area` meets that lack it.
  void cover(T *item, const QRectF &area) {
    if (area.isNull()) return;
    const Span s = span(area);
    auto add = [item](std::vector<T *> &list) {
      if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    };
    if (s.wide) return add(wide_);
    for (qint64 x = s.x0; x <= s.x1; ++x)
      for (qint64 y = s.y0; y <= s.y1; ++y) add(cells_[key(x, y)]);
  }

  // Whether every cell `area` meets keeps `item` (a query meeting `area`
  // finds it).
  bool holds(const T *item, const QRectF &area) const {
    if (area.isNull()) return false;
    const Span s = span(area);
    auto in = [item](const std::vector<T *> &list) { return std::find(list.begin(), list.end(), item) != list.end(); };
    if (s.wide) return in(wide_);
    for (qint64 x = s.x0; x <= s.x1; ++x)
      for (qint64 y = s.y0; y <= s.y1; ++y) {
        auto it = cells_.constFind(key(x, y));
        if (it == cells_.cend() || !in(*it)) return false;
      }
    return true;
  }

  void clear() {
    cells_.clear();
    wide_.clear();
  }

  // Each pointer once, in no particular order.
  std::vector<T *> query(const QRectF &area) const {
    std::vector<T *> out = wide_;
    const Span s = span(area);
    if (s.wide || qint64(cells_.size()) < (s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1)) {
      // Fewer cells kept than asked: the kept ones are walked.
      for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) {
        const qint64 x = qint32(it.key() >> 32), y = qint32(quint32(it.key()));
        if (s.wide || (x >= s.x0 && x <= s.x1 && y >= s.y0 && y <= s.y1)) out.insert(out.end(), it->begin(), it->end());
      }
    } else {
      for (qint64 x = s.x0; x <= s.x1; ++x)
        for (qint64 y = s.y0; y <= s.y1; ++y)
          if (auto it = cells_.constFind(key(x, y)); it != cells_.cend()) out.insert(out.end(), it->begin(), it->end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

private:
  // The cells an area meets, inclusive; wide when too many to keep it in each.
  struct Span {
    qint64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool wide = false;
  };
  static Span span(const QRectF &area) {
    constexpr double kMaxCells = 64;  // per side
    const QRectF r = area.normalized();
    const double x0 = std::floor(r.left() / kCell), y0 = std::floor(r.top() / kCell);
    const double x1 = std::floor(r.right() / kCell), y1 = std::floor(r.bottom() / kCell);
    constexpr double kLimit = 1 << 30;
    const auto inRange = [](double v) { return std::isfinite(v) && std::abs(v) < kLimit; };
    if (!inRange(x0) || !inRange(y0) || !inRange(x1) || !inRange(y1) || x1 - x0 >= kMaxCells || y1 - y0 >= kMaxCells)
      return {0, 0, 0, 0, true};
    return {qint64(x0), qint64(y0), qint64(x1), qint64(y1), false};
  }
  static quint64 key(qint64 x, qint64 y) { return (quint64(quint32(qint32(x))) << 32) | quint32(qint32(y)); }
  static void drop(std::vector<T *> &list, T *item) {
    if (auto it = std::find(list.begin(), list.end(), item); it != list.end()) {
      *it = list.back();
      list.pop_back();
    }
  }

  QHash<quint64, std::vector<T *>> cells_;
  std::vector<T *> wide_;
};
