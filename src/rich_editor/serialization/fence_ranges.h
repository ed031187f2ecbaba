// Code runs in the stored text: index ranges whose first and last entries carry the fence.
#pragma once

#include <QtCore/QList>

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

}  // namespace markdown
