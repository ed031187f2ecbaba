// What the files of AttributedSpans share: error texts and the numbering of attributions.
#pragma once
#include "rich_editor/infrastructure/attributed_spans.h"

#include <QHash>
#include <QVarLengthArray>

#include <array>
#include <stdexcept>

namespace attributed_spans_detail {

inline QString q(int v) { return QString::number(v); }
inline std::runtime_error error(const QString &message) { return std::runtime_error(message.toStdString()); }

// Numbers attributions in the order they first come, equal ones alike. A text holds few: they
// are looked up in a list, by shared value first. Many go in a table.
class AttributionNumbers {
public:
  int of(const Attribution &a) {
    for (int g = 0; g < listed_; ++g)
      if (identities_[size_t(g)] == a.identity()) return g;
    return slowOf(a);
  }
  int count() const { return int(values_.size()); }
  // The attribution that was given number g first.
  const Attribution &value(int g) const { return *values_[g]; }

private:
  static constexpr int kListed = 16;
  int slowOf(const Attribution &a) {
    if (values_.size() <= kListed) {
      for (qsizetype g = 0; g < values_.size(); ++g)
        if (*values_[g] == a) return int(g);
    } else if (const auto it = byValue_.constFind(a); it != byValue_.constEnd()) {
      return *it;
    }
    const int g = int(values_.size());
    values_.append(&a);
    if (g < kListed) {
      identities_[size_t(g)] = a.identity();
      listed_ = g + 1;
    } else if (g == kListed) {
      for (int k = 0; k <= g; ++k) byValue_.insert(*values_[k], k);
    } else {
      byValue_.insert(a, g);
    }
    return g;
  }
  // The first kListed numbers' shared values, looked up in a list.
  std::array<const void *, kListed> identities_;
  int listed_ = 0;
  QVarLengthArray<const Attribution *, kListed + 1> values_;
  QHash<Attribution, int> byValue_;
};

}  // namespace attributed_spans_detail
