// AttributedSpans: the marker list, its lookups and queries, and its texts.
#include "rich_editor/infrastructure/attributed_spans.h"

#include "rich_editor/infrastructure/attributed_spans_detail.h"

#include <algorithm>
#include <array>
#include <vector>

using attributed_spans_detail::AttributionNumbers;
using attributed_spans_detail::error;
using attributed_spans_detail::q;

QString spanMarkerTypeToString(SpanMarkerType t) {
  return t == SpanMarkerType::start ? QStringLiteral("SpanMarkerType.start") : QStringLiteral("SpanMarkerType.end");
}

QString SpanMarker::toString() const {
  return QStringLiteral("[SpanMarker] - attribution: ") + attribution.toString() + QStringLiteral(", offset: ") +
         q(offset) + QStringLiteral(", type: ") + spanMarkerTypeToString(type);
}

QString AttributionSpan::toString() const {
  return QStringLiteral("[AttributionSpan] - ") + attribution.toString() + QStringLiteral(", ") + q(start) +
         QStringLiteral(" -> ") + q(end);
}

// The base class is initialized before the members, so the message is built while both
// attributions still hold their values; the moves come after it.
IncompatibleOverlappingAttributionsException::IncompatibleOverlappingAttributionsException(Attribution existing,
                                                                                           Attribution inserted,
                                                                                           int start)
    : std::runtime_error((QStringLiteral("Tried to insert attribution (") + inserted.toString() +
                          QStringLiteral(") over a conflicting existing attribution (") + existing.toString() +
                          QStringLiteral("). The overlap began at index ") + q(start))
                             .toStdString()),
      existingAttribution(std::move(existing)),
      insertedAttribution(std::move(inserted)),
      conflictStart(start) {}

// Markers at the same offset keep the order they were given in. That order matters, because
// pairs() ranks attributions by their first marker in the list.
AttributedSpans::AttributedSpans(QList<SpanMarker> attributions) : markers_(std::move(attributions)) {
  const auto byOffset = [](const SpanMarker &a, const SpanMarker &b) { return a.offset < b.offset; };
  // Most lists come in order already; sorting them would take a buffer for nothing.
  if (!std::is_sorted(markers_.cbegin(), markers_.cend(), byOffset))
    std::stable_sort(markers_.begin(), markers_.end(), byOffset);
}

// Keeps the list in offset order. A new marker goes ahead of those already at its offset: with
// markers at 0, 3, 3 and 7, one at 3 is inserted at index 1.
void AttributedSpans::insertMarker(const SpanMarker &marker) {
  const auto it = std::find_if(markers_.begin(), markers_.end(),
                               [&](const SpanMarker &m) { return m.offset >= marker.offset; });
  markers_.insert(it, marker);
}

// Walks backwards, so the last matching start in the list wins, which is the nearest one when the
// list is in offset order.
int AttributedSpans::startingMarkerAtOrBefore(int offset, const Attribution &a) const {
  for (int i = int(markers_.size()) - 1; i >= 0; --i) {
    const auto &m = markers_[i];
    if (m.isStart() && m.offset <= offset && m.attribution == a) return i;
  }
  return -1;
}

int AttributedSpans::endingMarkerAtOrAfter(int offset, const Attribution &a) const {
  for (int i = 0; i < markers_.size(); ++i) {
    const auto &m = markers_[i];
    if (m.isEnd() && m.offset >= offset && m.attribution == a) return i;
  }
  return -1;
}

// Looks at start markers only. It walks forwards and stops at the first start past the offset, so
// it relies on the list being in offset order.
int AttributedSpans::nearestMarkerAtOrBefore(int offset, const Attribution &a) const {
  int found = -1;
  for (int i = 0; i < markers_.size(); ++i) {
    const auto &m = markers_[i];
    if (!m.isStart() || m.attribution != a) continue;
    if (m.offset > offset) break;
    found = i;
  }
  return found;
}

bool AttributedSpans::hasMarkerAt(const Attribution &a, int offset, SpanMarkerType type) const {
  return std::any_of(markers_.begin(), markers_.end(), [&](const SpanMarker &m) {
    return m.offset == offset && m.type == type && m.attribution == a;
  });
}

bool AttributedSpans::hasAttributionAt(int offset, const Attribution &attribution) const {
  const int s = startingMarkerAtOrBefore(offset, attribution);
  if (s < 0) return false;
  // The end is searched from the start marker, not from the queried offset. With spans 2..4 and
  // 8..9 and offset 6, the start at 2 pairs with the end at 4, so 6 is outside; a search from 6
  // would find the end at 9 and bridge the gap.
  const int e = endingMarkerAtOrAfter(markers_[s].offset, attribution);
  return e >= 0 && markers_[s].offset <= offset && offset <= markers_[e].offset;
}

// Gives one Pair per start marker, in list order. With `only`, the loops count positions in that
// list, but the Pair's indices always point into markers_. A start without an end stays in the
// result with endIndex -1, so callers must check for it. Short and long lists take different paths
// to the same pairs.
QList<AttributedSpans::Pair> AttributedSpans::pairs(const std::vector<int> *only, std::vector<int> *groups) const {
  const size_t n = only ? only->size() : size_t(markers_.size());
  auto indexOf = [only](size_t i) { return only ? (*only)[i] : int(i); };
  auto marker = [&](size_t i) -> const SpanMarker & { return markers_[indexOf(i)]; };
  auto pair = [&](size_t i, int j, int group) {
    const int endIndex = j < 0 ? -1 : indexOf(size_t(j));
    return Pair{indexOf(i), endIndex, marker(i).offset, j < 0 ? -1 : marker(size_t(j)).offset, group};
  };
  // A paragraph holds a few markers: its groups and ends are found by scanning, with nothing
  // allocated but the result.
  constexpr size_t kScanned = 48;
  if (n <= kScanned) {
    // At most n attributions can occur among n markers, so a group number always fits these fixed
    // arrays.
    std::array<int, kScanned> group;
    AttributionNumbers numbers;
    bool sorted = true;
    for (size_t i = 0; i < n; ++i) {
      group[i] = numbers.of(marker(i).attribution);
      if (i > 0 && marker(i).offset < marker(i - 1).offset) sorted = false;
    }
    // In a list sorted by offset, a group's starts come in offset order, so the first end at or
    // after each is found by a cursor that only moves ahead.
    std::array<int, kScanned> cursor;
    cursor.fill(0);
    QList<Pair> result;
    result.reserve(qsizetype(n / 2 + 1));
    for (size_t i = 0; i < n; ++i) {
      const SpanMarker &m = marker(i);
      if (!m.isStart()) continue;
      int end = -1;
      // An unsorted list has to be searched from the front for each start, since an end skipped
      // for one start may suit a later one.
      size_t j = sorted ? size_t(cursor[size_t(group[i])]) : 0;
      for (; j < n && end < 0; ++j)
        if (group[j] == group[i] && marker(j).isEnd() && marker(j).offset >= m.offset) end = int(j);
      // The cursor stays on the end it found instead of moving past it, because a later start at
      // or before that offset pairs with the same end.
      if (sorted && end >= 0) cursor[size_t(group[i])] = end;
      result.append(pair(i, end, group[i]));
    }
    if (groups) groups->assign(group.begin(), group.begin() + n);
    return result;
  }
  // Per attribution, its end markers in list order with the running maximum of
  // their offsets: the first end at or after an offset is then a binary search.
  // The groups lie side by side in two arrays.
  AttributionNumbers numbers;
  std::vector<int> endCount;  // per group
  std::vector<int> markerGroup(n);
  for (size_t i = 0; i < n; ++i) {
    const int group = numbers.of(marker(i).attribution);
    // Relies on new attributions being numbered consecutively from 0: a number equal to the size
    // is a group not met before.
    if (group == int(endCount.size())) endCount.push_back(0);
    markerGroup[i] = group;
    if (marker(i).isEnd()) ++endCount[size_t(group)];
  }
  // Running sums of the counts: group g owns the slots from firstEnd[g] up to, but not including,
  // firstEnd[g + 1]. Counts 2, 0, 3 give 0, 2, 2, 5, so the second group is empty.
  std::vector<int> firstEnd(endCount.size() + 1, 0);
  for (size_t g = 0; g < endCount.size(); ++g) firstEnd[g + 1] = firstEnd[g] + endCount[g];
  std::vector<int> ends(size_t(firstEnd.back())), runningMax(size_t(firstEnd.back()));
  // The next free slot of each group, filled in list order.
  std::vector<int> cursor(firstEnd.begin(), firstEnd.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    const SpanMarker &m = marker(i);
    if (!m.isEnd()) continue;
    const size_t g = size_t(markerGroup[i]);
    const size_t k = size_t(cursor[g]++);
    // The maximum never falls within a group, so a binary search works even when the ends are out
    // of order, and it first reaches an offset at the first end that does. Ends 7, 4, 9 give 7, 7,
    // 9: a start at 5 finds the end at 7, a start at 8 the one at 9.
    runningMax[k] = k == size_t(firstEnd[g]) ? m.offset : std::max(runningMax[k - 1], m.offset);
    ends[k] = int(i);
  }
  QList<Pair> result;
  result.reserve(qsizetype(n / 2 + 1));
  for (size_t i = 0; i < n; ++i) {
    const SpanMarker &m = marker(i);
    if (!m.isStart()) continue;
    const size_t g = size_t(markerGroup[i]);
    const auto from = runningMax.begin() + firstEnd[g], to = runningMax.begin() + firstEnd[g + 1];
    const auto at = std::lower_bound(from, to, m.offset);
    result.append(pair(i, at == to ? -1 : ends[size_t(at - runningMax.begin())], markerGroup[i]));
  }
  if (groups) *groups = std::move(markerGroup);
  return result;
}

// The hits point into `pairs`, so the caller must keep that list alive and unchanged while using
// them.
QList<AttributedSpans::Hit> AttributedSpans::hitsWithin(const QList<Pair> &pairs, int start, int end) const {
  QList<Hit> hits;
  // Starts without an end are dropped here. A span that began before the range counts from the
  // range's start: for 3..9, spans 0..5 and 2..9 both get first offset 3, and rank decides between
  // them.
  for (const Pair &p : pairs)
    if (p.endIndex >= 0 && p.start <= end && p.end >= start) hits.append({&p, std::max(start, p.start)});
  const auto before = [](const Hit &a, const Hit &b) {
    return a.firstOffset != b.firstOffset ? a.firstOffset < b.firstOffset : a.pair->rank < b.pair->rank;
  };
  // Pairs come in marker order, which mostly has the offsets in order already: then only the
  // few hits at one offset are put in order of rank.
  if (!std::is_sorted(hits.begin(), hits.end(),
                      [](const Hit &a, const Hit &b) { return a.firstOffset < b.firstOffset; })) {
    std::stable_sort(hits.begin(), hits.end(), before);
    return hits;
  }
  // An insertion sort that only moves hits sharing a first offset: `before` is false as soon as
  // the offsets differ, which ends the inner loop.
  for (qsizetype i = 1; i < hits.size(); ++i)
    for (qsizetype k = i; k > 0 && before(hits[k], hits[k - 1]); --k) std::swap(hits[k], hits[k - 1]);
  return hits;
}

AttributionSet AttributedSpans::getAllAttributionsAt(int offset) const {
  const QList<Pair> all = pairs();
  AttributionSet result;
  // A range of one offset gives every hit the same first offset, so the attributions are inserted
  // in order of rank.
  for (const Hit &h : hitsWithin(all, offset, offset)) result.insert(markers_[h.pair->startIndex].attribution);
  return result;
}

// True when each given attribution touches the range somewhere; they need neither fill it nor meet
// at one offset. Spans 0..2 of one and 6..8 of another both count for 1..7.
bool AttributedSpans::hasAttributionsWithin(const AttributionSet &attributions, int start, int end) const {
  if (attributions.isEmpty() || start > end) return false;
  // The spans of the given attributions pair among their own markers: only those are walked.
  // One pass finds them; a shared value met before is known without comparing it again, and a
  // link is never one of given attributions that hold no link.
  const QList<Attribution> &wanted = attributions.values();
  const bool linkWanted = std::any_of(wanted.begin(), wanted.end(), [](const Attribution &a) { return a.isLink(); });
  constexpr size_t kKnown = 16;
  std::array<const void *, kKnown> unwanted{};  // shared values that are none of the given, by their bits
  std::vector<bool> seen(size_t(wanted.size()), false);
  std::vector<int> given;
  const SpanMarker *m = markers_.constData();
  for (qsizetype i = 0; i < markers_.size(); ++i) {
    const Attribution &a = m[i].attribution;
    if (a.isLink() && !linkWanted) continue;
    const void *identity = a.identity();
    // Each value has one of 16 slots, chosen by its address. Two values sharing a slot overwrite
    // each other, which costs a repeated comparison but never a wrong answer.
    const void *&known = unwanted[(quintptr(identity) >> 4) % kKnown];
    // Empty slots hold null, so a null identity must not count as a match; such a marker is
    // compared in full.
    if (identity && known == identity) continue;
    const qsizetype g = wanted.indexOf(a);
    if (g < 0) {
      known = identity;
      continue;
    }
    seen[size_t(g)] = true;
    given.push_back(int(i));
  }
  // An attribution without markers holds nowhere.
  if (std::find(seen.begin(), seen.end(), false) != seen.end()) return false;
  // Leaving out the other markers doesn't change the pairs, as a start only ever pairs with an end
  // of its own attribution.
  const QList<Pair> found = pairs(&given);
  for (const auto &a : attributions)
    if (std::none_of(found.begin(), found.end(), [&](const Pair &p) {
          return p.endIndex >= 0 && p.start <= end && p.end >= start && markers_[p.startIndex].attribution == a;
        }))
      return false;
  return true;
}

// Compares ids, not whole attributions, and returns those found in the text. A given link
// therefore also matches links to other addresses.
AttributionSet AttributedSpans::getMatchingAttributionsWithin(const AttributionSet &attributions, int start,
                                                              int end) const {
  AttributionSet result;
  const QList<Pair> all = pairs();
  for (const Hit &h : hitsWithin(all, start, end)) {
    const Attribution &a = markers_[h.pair->startIndex].attribution;
    for (const auto &given : attributions)
      if (a.id() == given.id()) result.insert(a);
  }
  return result;
}

AttributionSpan AttributedSpans::expandAttributionToSpan(const Attribution &attribution, int offset) const {
  if (!hasAttributionAt(offset, attribution))
    throw error(QStringLiteral("Tried to expand attribution (") + attribution.toString() + QStringLiteral(") at offset \"") +
                q(offset) + QStringLiteral("\" but the given attribution does not exist at that offset."));
  // The check above made these same two lookups, so neither index can be -1 here.
  const int s = startingMarkerAtOrBefore(offset, attribution);
  const int e = endingMarkerAtOrAfter(markers_[s].offset, attribution);
  return {attribution, markers_[s].offset, markers_[e].offset};
}

// Spans come back at their full length, not cut to the range: a span 2..9 is returned whole for
// the range 4..5. The filter runs once per span, so it can see the same attribution repeatedly.
QList<AttributionSpan> AttributedSpans::getAttributionSpansInRange(
    const std::function<bool(const Attribution &)> &filter, int start, int end) const {
  const QList<Pair> all = pairs();
  const QList<Hit> hits = hitsWithin(all, start, end);
  QList<AttributionSpan> result;
  result.reserve(hits.size());
  for (const Hit &h : hits) {
    const Attribution &a = markers_[h.pair->startIndex].attribution;
    if (filter(a)) result.append({a, h.pair->start, h.pair->end});
  }
  return result;
}

// Gives none, one or two markers, the start first. Past the last span of the attribution, only a
// start is found.
QList<SpanMarker> AttributedSpans::getAttributionMarkersAt(int offset, const Attribution &attribution) const {
  QList<SpanMarker> result;
  const int s = startingMarkerAtOrBefore(offset, attribution);
  if (s >= 0) result.append(markers_[s]);
  const int e = endingMarkerAtOrAfter(offset, attribution);
  if (e >= 0) result.append(markers_[e]);
  return result;
}

QString AttributedSpans::markersToString() const {
  QStringList parts;
  for (const auto &m : markers_) parts << m.toString();
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString AttributedSpans::toString() const {
  // Rounds up, so a marker without a partner counts as a span: three markers are shown as two
  // spans.
  QString s = QStringLiteral("[AttributedSpans] (") + q(int((markers_.size() + 1) / 2)) + QStringLiteral(" spans):");
  for (const auto &m : markers_) s += QStringLiteral("\n - ") + m.toString();
  return s;
}

bool operator==(const AttributedSpans &a, const AttributedSpans &b) {
  if (a.markers_.size() != b.markers_.size()) return false;
  // Each marker of b can be matched once. Without this, X, X would equal X, Y, since both X would
  // match the same marker. With equal sizes, matching every marker of a also uses up all of b.
  QList<bool> used(b.markers_.size(), false);
  for (const auto &m : a.markers_) {
    bool found = false;
    for (int i = 0; i < b.markers_.size(); ++i) {
      if (!used[i] && b.markers_[i] == m) {
        used[i] = found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}
