// What the files of AttributedSpans share: error texts and the numbering of attributions.
#pragma once
#include "rich_editor/infrastructure/attributed_spans.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <vector>
#include <stdexcept>

namespace attributed_spans_detail {

inline QString q(int v) { return QString::number(v); }
inline std::runtime_error error(const QString &message) { return std::runtime_error(message.toStdString()); }

// Numbers attributions in the order they first come, equal ones alike. A text holds few: they
// are looked up in a list, by shared value first. Many go in a table of their hashes, and a
// small cache of recent shared values answers the other markers of a span without reading its
// value again.
class AttributionNumbers {
public:
  int of(const Attribution &a) {
    if (!recent_.empty()) return manyOf(a);
    for (int g = 0; g < listed_; ++g)
      if (identities_[size_t(g)] == a.identity()) return g;
    return slowOf(a);
  }
  int count() const { return int(values_.size()); }
  // The attribution that was given number g first.
  const Attribution &value(int g) const { return *values_[g]; }

private:
  static constexpr int kListed = 16;
  static constexpr size_t kRecent = 64;
  struct Recent {
    const void *identity = nullptr;
    int number = -1;
  };

  int slowOf(const Attribution &a) {
    for (qsizetype g = 0; g < values_.size(); ++g)
      if (*values_[g] == a) return int(g);
    return add(a, 0);
  }
  int manyOf(const Attribution &a) {
    Recent &recent = recent_[(quintptr(a.identity()) >> 4) % kRecent];
    if (recent.identity == a.identity() && recent.identity) return recent.number;
    int g = -1;
    for (int k = 0; k < listed_ && g < 0; ++k)
      if (identities_[size_t(k)] == a.identity()) g = k;
    if (g < 0) g = hashedOf(a);
    recent = {a.identity(), g};
    return g;
  }
  int hashedOf(const Attribution &a) {
    const size_t hash = qHash(a);
    const size_t mask = slots_.size() - 1;
    int g = -1;
    for (size_t i = hash & mask; slots_[i] >= 0 && g < 0; i = (i + 1) & mask)
      if (hashes_[size_t(slots_[i])] == hash && *values_[slots_[i]] == a) g = slots_[i];
    return g < 0 ? add(a, hash) : g;
  }
  int add(const Attribution &a, size_t hash) {
    const int g = int(values_.size());
    values_.append(&a);
    if (g < kListed) {
      identities_[size_t(g)] = a.identity();
      listed_ = g + 1;
      return g;
    }
    if (g == kListed) {
      recent_.resize(kRecent);
      for (int k = 0; k <= g; ++k) hashes_.push_back(qHash(*values_[k]));
    } else {
      hashes_.push_back(hash);
    }
    if (2 * hashes_.size() <= slots_.size()) {
      place(g);
    } else {
      slots_.assign(std::max(size_t(64), 2 * slots_.size()), -1);
      for (int k = 0; k <= g; ++k) place(k);
    }
    return g;
  }
  void place(int g) {
    const size_t mask = slots_.size() - 1;
    size_t i = hashes_[size_t(g)] & mask;
    while (slots_[i] >= 0) i = (i + 1) & mask;
    slots_[i] = g;
  }
  // The first kListed numbers' shared values, looked up in a list.
  std::array<const void *, kListed> identities_;
  int listed_ = 0;
  QVarLengthArray<const Attribution *, kListed + 1> values_;
  // Once there are more: each number's hash, a table of numbers (a power of two, at most half
  // full; -1 free) and the recent shared values.
  std::vector<size_t> hashes_;
  std::vector<int> slots_;
  std::vector<Recent> recent_;
};

}  // namespace attributed_spans_detail
