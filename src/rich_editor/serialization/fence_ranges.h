// Code runs in the stored text: index ranges whose first and last entries carry the fence.
#pragma once

#include <QtCore/QList>

#include <vector>

namespace markdown {

struct FenceRange {
  int start;
  int end;
};

enum class InRange { none, start, end, inner };

// Where an index stands against the ranges, the first range that holds it deciding.
inline InRange isLineInRange(const QList<FenceRange> &ranges, int index) {
  for (const FenceRange &r : ranges) {
    if (r.start < index && index < r.end) return InRange::inner;
    if (index == r.start) return InRange::start;
    if (index == r.end) return InRange::end;
  }
  return InRange::none;
}

// isLineInRange for every index below count at once; the ranges are disjoint and ascending,
// so this is linear where asking per index would cost ranges times indices.
inline std::vector<InRange> lineRanges(const QList<FenceRange> &ranges, int count) {
  std::vector<InRange> out(size_t(std::max(count, 0)), InRange::none);
  for (const FenceRange &r : ranges) {
    if (r.start < 0 || r.end >= count) continue;
    for (int i = r.start + 1; i < r.end; ++i) out[size_t(i)] = InRange::inner;
    out[size_t(r.start)] = InRange::start;
    out[size_t(r.end)] = InRange::end;
  }
  return out;
}

}  // namespace markdown
