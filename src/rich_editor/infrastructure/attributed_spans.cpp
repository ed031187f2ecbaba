#include "rich_editor/infrastructure/attributed_spans.h"

#include "rich_editor/infrastructure/logging.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <map>
#include <memory_resource>
#include <vector>

namespace {
QString q(int v) { return QString::number(v); }
std::runtime_error error(const QString &message) { return std::runtime_error(message.toStdString()); }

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
}  // namespace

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

AttributedSpans::AttributedSpans(QList<SpanMarker> attributions) : markers_(std::move(attributions)) {
  const auto byOffset = [](const SpanMarker &a, const SpanMarker &b) { return a.offset < b.offset; };
  // Most lists come in order already; sorting them would take a buffer for nothing.
  if (!std::is_sorted(markers_.cbegin(), markers_.cend(), byOffset))
    std::stable_sort(markers_.begin(), markers_.end(), byOffset);
}

void AttributedSpans::insertMarker(const SpanMarker &marker) {
  const auto it = std::find_if(markers_.begin(), markers_.end(),
                               [&](const SpanMarker &m) { return m.offset >= marker.offset; });
  markers_.insert(it, marker);
}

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
  const int e = endingMarkerAtOrAfter(markers_[s].offset, attribution);
  return e >= 0 && markers_[s].offset <= offset && offset <= markers_[e].offset;
}

QList<AttributedSpans::Pair> AttributedSpans::pairs(const std::vector<int> *only) const {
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
      size_t j = sorted ? size_t(cursor[size_t(group[i])]) : 0;
      for (; j < n && end < 0; ++j)
        if (group[j] == group[i] && marker(j).isEnd() && marker(j).offset >= m.offset) end = int(j);
      if (sorted && end >= 0) cursor[size_t(group[i])] = end;
      result.append(pair(i, end, group[i]));
    }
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
    if (group == int(endCount.size())) endCount.push_back(0);
    markerGroup[i] = group;
    if (marker(i).isEnd()) ++endCount[size_t(group)];
  }
  std::vector<int> firstEnd(endCount.size() + 1, 0);
  for (size_t g = 0; g < endCount.size(); ++g) firstEnd[g + 1] = firstEnd[g] + endCount[g];
  std::vector<int> ends(size_t(firstEnd.back())), runningMax(size_t(firstEnd.back()));
  std::vector<int> cursor(firstEnd.begin(), firstEnd.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    const SpanMarker &m = marker(i);
    if (!m.isEnd()) continue;
    const size_t g = size_t(markerGroup[i]);
    const size_t k = size_t(cursor[g]++);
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
  return result;
}

QList<AttributedSpans::Hit> AttributedSpans::hitsWithin(const QList<Pair> &pairs, int start, int end) const {
  QList<Hit> hits;
  for (const Pair &p : pairs)
    if (p.endIndex >= 0 && p.start <= end && p.end >= start) hits.append({&p, std::max(start, p.start)});
  std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
    return a.firstOffset != b.firstOffset ? a.firstOffset < b.firstOffset : a.pair->rank < b.pair->rank;
  });
  return hits;
}

AttributionSet AttributedSpans::getAllAttributionsAt(int offset) const {
  const QList<Pair> all = pairs();
  AttributionSet result;
  for (const Hit &h : hitsWithin(all, offset, offset)) result.insert(markers_[h.pair->startIndex].attribution);
  return result;
}

bool AttributedSpans::hasAttributionsWithin(const AttributionSet &attributions, int start, int end) const {
  if (attributions.isEmpty() || start > end) return false;
  const QList<Pair> all = pairs();
  QSet<Attribution> found;
  for (const Hit &h : hitsWithin(all, start, end)) found.insert(markers_[h.pair->startIndex].attribution);
  for (const auto &a : attributions)
    if (!found.contains(a)) return false;
  return true;
}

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
  const int s = startingMarkerAtOrBefore(offset, attribution);
  const int e = endingMarkerAtOrAfter(markers_[s].offset, attribution);
  return {attribution, markers_[s].offset, markers_[e].offset};
}

QList<AttributionSpan> AttributedSpans::getAttributionSpansInRange(
    const std::function<bool(const Attribution &)> &filter, int start, int end) const {
  QList<AttributionSpan> result;
  const QList<Pair> all = pairs();
  for (const Hit &h : hitsWithin(all, start, end)) {
    const Attribution &a = markers_[h.pair->startIndex].attribution;
    if (filter(a)) result.append({a, h.pair->start, h.pair->end});
  }
  return result;
}

QList<SpanMarker> AttributedSpans::getAttributionMarkersAt(int offset, const Attribution &attribution) const {
  QList<SpanMarker> result;
  const int s = startingMarkerAtOrBefore(offset, attribution);
  if (s >= 0) result.append(markers_[s]);
  const int e = endingMarkerAtOrAfter(offset, attribution);
  if (e >= 0) result.append(markers_[e]);
  return result;
}

void AttributedSpans::addAttribution(const Attribution &attribution, int start, int end) {
  if (start < 0 || start > end) return;

  // Only spans of the same id may conflict with or merge into the new one: the pairs of the
  // others are not needed. The same pass finds where the new markers would go.
  std::vector<int> sameId;
  const int n = int(markers_.size());
  int startAt = n, endAt = n;  // the first markers at or after start and end
  for (int i = 0; i < n; ++i) {
    const SpanMarker &m = markers_[i];
    if (m.attribution.identity() == attribution.identity() || m.attribution.id() == attribution.id())
      sameId.push_back(i);
    if (m.offset >= start && startAt == n) startAt = i;
    if (m.offset >= end && endAt == n) endAt = i;
  }
  const QList<Pair> all = pairs(&sameId);
  for (const Hit &h : hitsWithin(all, start, end)) {
    const Attribution &existing = markers_[h.pair->startIndex].attribution;
    if (existing.id() == attribution.id() && !attribution.canMergeWith(existing))
      throw IncompatibleOverlappingAttributionsException(existing, attribution, h.firstOffset);
  }
  qCDebug(lcAttributions) << "addAttribution" << attribution.id() << start << end;

  // The spans of this attribution that overlap the range merge with it; spans
  // that only adjoin it stay separate.
  QList<const Pair *> overlapping;
  for (const Pair &p : all)
    if (p.endIndex >= 0 && p.start <= end && p.end >= start && markers_[p.startIndex].attribution == attribution)
      overlapping.append(&p);
  int keepStart = -1, keepEnd = -1;
  for (const Pair *p : overlapping) {
    if (p->start <= start) keepStart = p->startIndex;
    if (p->end >= end) keepEnd = p->endIndex;
  }
  QList<int> toRemove;
  for (const Pair *p : overlapping) {
    if (p->startIndex != keepStart) toRemove.append(p->startIndex);
    if (p->endIndex != keepEnd) toRemove.append(p->endIndex);
  }
  if (!toRemove.isEmpty()) {
    std::sort(toRemove.begin(), toRemove.end());
    toRemove.erase(std::unique(toRemove.begin(), toRemove.end()), toRemove.end());
    QList<SpanMarker> kept;
    kept.reserve(markers_.size() - toRemove.size());
    qsizetype next = 0;
    for (int i = 0; i < markers_.size(); ++i) {
      if (next < toRemove.size() && toRemove[next] == i) {
        ++next;
        continue;
      }
      kept.append(markers_[i]);
    }
    markers_ = std::move(kept);
  }
  if (toRemove.isEmpty() && keepStart < 0 && keepEnd < 0) {
    // Both markers go where insertMarker would put them in turn: the end in front of the first
    // marker at or after it, which is the new start when the span is one offset long.
    markers_.insert(startAt, {attribution, start, SpanMarkerType::start});
    markers_.insert(start == end ? startAt : endAt + 1, {attribution, end, SpanMarkerType::end});
    return;
  }
  if (keepStart < 0) insertMarker({attribution, start, SpanMarkerType::start});
  if (keepEnd < 0) insertMarker({attribution, end, SpanMarkerType::end});
}

AttributedSpans AttributedSpans::fromAddedSpans(std::span<const AttributionSpan> spans) {
  // The markers with the time each was inserted: at one offset a later marker stands in front
  // of an earlier one.
  struct Timed {
    SpanMarker marker;
    qint64 time;
  };
  auto valid = [](const AttributionSpan &s) { return s.start >= 0 && s.start <= s.end; };
  // When no span overlaps one of an equal attribution, nor a link another link, nothing merges
  // and nothing conflicts: each span gives its two markers as it is (a paragraph's spans mostly
  // do). The markers take the value of the first equal attribution, as the maps below keep it.
  constexpr qsizetype kPairwise = 64;
  const qsizetype n = qsizetype(spans.size());
  if (n <= kPairwise) {
    AttributionNumbers numbers;
    std::array<int, kPairwise> group;  // -1: a span that adds nothing
    std::array<bool, kPairwise> link;
    bool apart = true;
    for (qsizetype i = 0; i < n && apart; ++i) {
      const AttributionSpan &s = spans[i];
      group[size_t(i)] = valid(s) ? numbers.of(s.attribution) : -1;
      link[size_t(i)] = s.attribution.isLink();
      for (qsizetype j = 0; j < i && group[size_t(i)] >= 0; ++j) {
        const AttributionSpan &o = spans[j];
        if ((group[size_t(j)] == group[size_t(i)] || (link[size_t(i)] && link[size_t(j)] && group[size_t(j)] >= 0)) &&
            o.start <= s.end && s.start <= o.end) {
          apart = false;
          break;
        }
      }
    }
    if (apart) {
      // A marker's key: its offset, then the later time first. Time 2t is the start of the t-th
      // span that adds something, 2t + 1 its end.
      std::array<quint64, 2 * kPairwise> keys;
      std::array<int, kPairwise> spanOf;  // the t-th span that adds something
      size_t count = 0;
      int time = 0;
      auto key = [](int offset, int time) { return quint64(offset) << 32 | quint32(-1 - time); };
      for (qsizetype i = 0; i < n; ++i) {
        if (group[size_t(i)] < 0) continue;
        spanOf[size_t(time)] = int(i);
        keys[count++] = key(spans[i].start, 2 * time);
        keys[count++] = key(spans[i].end, 2 * time + 1);
        ++time;
      }
      std::sort(keys.begin(), keys.begin() + count);
      AttributedSpans result;
      result.markers_.resize(qsizetype(count));
      SpanMarker *out = result.markers_.data();
      for (size_t k = 0; k < count; ++k) {
        const int t = int(quint32(-1) - quint32(keys[k]));
        out[k] = {numbers.value(group[size_t(spanOf[size_t(t / 2)])]), int(keys[k] >> 32),
                  t % 2 ? SpanMarkerType::end : SpanMarkerType::start};
      }
      return result;
    }
  }
  // Each attribution's spans by start offset, with the times of their markers.
  struct Live {
    int end;
    qint64 startTime, endTime;
  };
  // The maps' nodes come from a buffer on the stack while a paragraph's few spans fit in it.
  std::array<std::byte, 4096> firstBlock;
  std::pmr::monotonic_buffer_resource arena(firstBlock.data(), firstBlock.size());
  using Spans = std::pmr::map<int, Live>;
  // Each attribution's spans in the order the attributions first came; a text
  // holds few, so they are looked up in the list until there are many.
  constexpr size_t kListed = 16;
  std::vector<std::pair<Attribution, Spans>> byAttribution;
  byAttribution.reserve(kListed);
  QHash<Attribution, size_t> indexOf;
  auto spansOf = [&](const Attribution &a) -> Spans & {
    if (byAttribution.size() <= kListed) {
      for (auto &entry : byAttribution)
        if (entry.first == a) return entry.second;
    } else if (const auto it = indexOf.constFind(a); it != indexOf.constEnd()) {
      return byAttribution[*it].second;
    }
    byAttribution.emplace_back(a, Spans(&arena));
    if (byAttribution.size() == kListed + 1)
      for (size_t i = 0; i < byAttribution.size(); ++i) indexOf.insert(byAttribution[i].first, i);
    else if (byAttribution.size() > kListed + 1)
      indexOf.insert(a, byAttribution.size() - 1);
    return byAttribution.back().second;
  };
  std::pmr::map<int, std::pair<int, Attribution>> links(&arena);  // every link span: start -> (end, link)
  qint64 time = 0;
  for (const AttributionSpan &added : spans) {
    if (!valid(added)) continue;
    ++time;
    if (added.attribution.isLink()) {
      auto it = links.upper_bound(added.start);
      if (it != links.begin() && std::prev(it)->second.first >= added.start) --it;
      for (; it != links.end() && it->first <= added.end; ++it)
        if (it->second.second != added.attribution)
          throw IncompatibleOverlappingAttributionsException(it->second.second, added.attribution,
                                                             std::max(added.start, it->first));
    }
    Spans &live = spansOf(added.attribution);
    auto it = live.upper_bound(added.start);
    if (it != live.begin() && std::prev(it)->second.end >= added.start) --it;
    int newStart = added.start, newEnd = added.end;
    qint64 startTime = 2 * time, endTime = 2 * time + 1;
    while (it != live.end() && it->first <= added.end) {
      if (it->first <= added.start) {
        newStart = it->first;
        startTime = it->second.startTime;
      }
      if (it->second.end >= added.end) {
        newEnd = it->second.end;
        endTime = it->second.endTime;
      }
      if (added.attribution.isLink()) links.erase(it->first);
      it = live.erase(it);
    }
    live[newStart] = {newEnd, startTime, endTime};
    if (added.attribution.isLink()) links[newStart] = {newEnd, added.attribution};
  }
  std::vector<Timed> timed;
  timed.reserve(2 * spans.size());
  for (const auto &[a, live] : byAttribution)
    for (const auto &[s, l] : live) {
      timed.push_back({{a, s, SpanMarkerType::start}, l.startTime});
      timed.push_back({{a, l.end, SpanMarkerType::end}, l.endTime});
    }
  std::sort(timed.begin(), timed.end(), [](const Timed &a, const Timed &b) {
    return a.marker.offset != b.marker.offset ? a.marker.offset < b.marker.offset : a.time > b.time;
  });
  AttributedSpans result;
  result.markers_.reserve(qsizetype(timed.size()));
  for (auto &t : timed) result.markers_.append(std::move(t.marker));
  return result;
}

void AttributedSpans::removeAttribution(const Attribution &attribution, int start, int end) {
  qCInfo(lcAttributions).noquote() << "Removing attribution" << attribution.toString() << "from" << start << "to" << end;
  if (start < 0 || end < start)
    throw error(QStringLiteral("removeAttribution() did not satisfy start < 0 and start > end, start: ") + q(start) +
                QStringLiteral(", end: ") + q(end));
  if (!hasAttributionsWithin({attribution}, start, end)) {
    qCInfo(lcAttributions) << "No such attribution exists in the given span range";
    return;
  }
  const bool capEnd = hasAttributionAt(start - 1, attribution) && !hasMarkerAt(attribution, start - 1, SpanMarkerType::end);
  const bool capStart = hasAttributionAt(end + 1, attribution) && !hasMarkerAt(attribution, end + 1, SpanMarkerType::start);
  markers_.erase(std::remove_if(markers_.begin(), markers_.end(),
                                [&](const SpanMarker &m) {
                                  return m.attribution == attribution && m.offset >= start && m.offset <= end;
                                }),
                 markers_.end());
  if (capEnd) insertMarker({attribution, start - 1, SpanMarkerType::end});
  if (capStart) insertMarker({attribution, end + 1, SpanMarkerType::start});
}

void AttributedSpans::removeAllAttributions(int start, int end) {
  if (start < 0 || end < start) return;
  const QList<Pair> all = pairs();
  const QList<Hit> hits = hitsWithin(all, start, end);
  if (hits.isEmpty()) return;
  // The caps each attribution needs where its spans reach out of the range.
  struct Caps {
    Attribution attribution;
    bool capEnd = false, capStart = false;
  };
  QList<Caps> caps;
  QHash<Attribution, qsizetype> capsOf;
  QSet<Attribution> present;
  for (const Hit &h : hits) {
    const Attribution &a = markers_[h.pair->startIndex].attribution;
    auto it = capsOf.constFind(a);
    if (it == capsOf.constEnd()) {
      it = capsOf.insert(a, caps.size());
      caps.append({a});
      present.insert(a);
    }
    Caps &c = caps[*it];
    if (h.pair->start < start && markers_[h.pair->endIndex].offset != start - 1) c.capEnd = true;
    if (h.pair->end > end && h.pair->start != end + 1) c.capStart = true;
  }
  for (const Caps &c : caps)
    qCInfo(lcAttributions).noquote() << "Removing attribution" << c.attribution.toString() << "from" << start << "to"
                                     << end;
  markers_.erase(std::remove_if(markers_.begin(), markers_.end(),
                                [&](const SpanMarker &m) {
                                  return m.offset >= start && m.offset <= end && present.contains(m.attribution);
                                }),
                 markers_.end());
  for (const Caps &c : caps) {
    if (c.capEnd) insertMarker({c.attribution, start - 1, SpanMarkerType::end});
    if (c.capStart) insertMarker({c.attribution, end + 1, SpanMarkerType::start});
  }
}

bool AttributedSpans::isContinuousAttribution(const Attribution &attribution, int start, int end) const {
  const int n = nearestMarkerAtOrBefore(start, attribution);
  if (n < 0) return false;
  // The marker that follows n in offset order; at an equal offset an end marker
  // wins, which also finds the end of a one-character span placed in front of
  // its start.
  int next = -1;
  for (int i = 0; i < markers_.size(); ++i) {
    if (i == n) continue;
    const auto &m = markers_[i];
    if (m.attribution != attribution || m.offset < markers_[n].offset) continue;
    if (next < 0 || m.offset < markers_[next].offset ||
        (m.offset == markers_[next].offset && m.isEnd() && markers_[next].isStart()))
      next = i;
  }
  if (next < 0) {
    qCWarning(lcAttributions).noquote()
        << "Inconsistent attribution markers. Found a `start` marker with no matching `end`." << toString();
    return false;
  }
  if (markers_[next].isStart()) {
    qCWarning(lcAttributions).noquote()
        << "Inconsistent attributions state. Found a `start` marker following a `start` marker." << toString();
    return false;
  }
  return markers_[next].offset >= end;
}

void AttributedSpans::toggleAttribution(const Attribution &attribution, int start, int end) {
  qCInfo(lcAttributions).noquote() << "Toggling attribution" << attribution.toString() << "from" << start << "to" << end;
  if (isContinuousAttribution(attribution, start, end))
    removeAttribution(attribution, start, end);
  else
    addAttribution(attribution, start, end);
}

namespace {

using Counts = QList<QPair<Attribution, int>>;

// Per attribution, the sum of the deltas of the markers that `walk` visits, for the sums other
// than zero, in the order the walk first meets each attribution. walk(f) calls f(attribution,
// delta) for each marker in turn and stops when f answers false.
template <typename Walk>
Counts unbalancedCounts(const Walk &walk) {
  // The sums other than zero belong to the spans open at a point: few, so kept in a list.
  constexpr qsizetype kListed = 16;
  Counts live;
  bool many = false;
  walk([&](const Attribution &a, int delta) {
    for (qsizetype i = 0; i < live.size(); ++i) {
      if (!(live[i].first == a)) continue;
      if ((live[i].second += delta) == 0) live.remove(i);
      return true;
    }
    live.append({a, delta});
    many = live.size() > kListed;
    return !many;
  });
  if (many) {
    // Every attribution counted, in a table.
    QHash<Attribution, qsizetype> index;
    Counts all;
    walk([&](const Attribution &a, int delta) {
      const auto it = index.constFind(a);
      if (it != index.constEnd()) {
        all[*it].second += delta;
      } else {
        index.insert(a, all.size());
        all.append({a, delta});
      }
      return true;
    });
    all.removeIf([](const QPair<Attribution, int> &c) { return c.second == 0; });
    return all;
  }
  // An attribution may have been met, and balanced, before its last count began: the order is
  // where the walk first meets each.
  std::vector<qsizetype> firstMet(size_t(live.size()), -1);
  qsizetype step = 0, unmet = live.size();
  walk([&](const Attribution &a, int) {
    for (qsizetype i = 0; i < live.size(); ++i)
      if (firstMet[size_t(i)] < 0 && live[i].first == a) {
        firstMet[size_t(i)] = step;
        --unmet;
      }
    ++step;
    return unmet > 0;
  });
  std::vector<qsizetype> order(size_t(live.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = qsizetype(i);
  std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) { return firstMet[size_t(x)] < firstMet[size_t(y)]; });
  Counts ordered;
  ordered.reserve(live.size());
  for (const qsizetype i : order) ordered.append(live[i]);
  return ordered;
}

}  // namespace

AttributedSpans AttributedSpans::copyAttributionRegion(int start, int end) const {
  QList<SpanMarker> copied;

  const Counts before = unbalancedCounts([&](const auto &f) {
    for (const auto &m : markers_)
      if (m.offset < start && !f(m.attribution, m.isStart() ? 1 : -1)) return;
  });
  for (const auto &c : before) {
    if (c.second == 1)
      copied.append({c.first, 0, SpanMarkerType::start});
    else
      throw error(QStringLiteral("Found an unbalanced number of `start` and `end` markers before offset: ") + q(start) +
                  QStringLiteral(" - ") + markersToString());
  }

  for (const auto &m : markers_)
    if (m.offset >= start && m.offset <= end) copied.append(m.copyWith(m.offset - start));

  const Counts after = unbalancedCounts([&](const auto &f) {
    for (int i = int(markers_.size()) - 1; i >= 0; --i) {
      const auto &m = markers_[i];
      if (m.offset > end && !f(m.attribution, m.isEnd() ? 1 : -1)) return;
    }
  });
  for (const auto &c : after) {
    if (c.second == 1)
      copied.append({c.first, end - start, SpanMarkerType::end});
    else
      throw error(QStringLiteral("Found an unbalanced number of `start` and `end` markers after offset: ") + q(end) +
                  QStringLiteral(" - ") + markersToString());
  }
  return AttributedSpans(copied);
}

void AttributedSpans::pushAttributionsBack(int offset) {
  for (auto &m : markers_) m.offset += offset;
}

void AttributedSpans::addAt(const AttributedSpans &other, int index) {
  if (!markers_.isEmpty() && markers_.last().offset >= index)
    throw error(QStringLiteral("Another AttributedSpans can only be appended after the final marker in this "
                               "AttributedSpans. Final marker: ") +
                markers_.last().toString());
  AttributedSpans pushed = other.copy();
  pushed.pushAttributionsBack(index);
  QList<SpanMarker> combined = markers_ + pushed.markers_;

  // Equal spans that meet exactly at the seam become one span.
  QList<SpanMarker> endsAtSeam, startsAtSeam;
  for (const auto &m : combined) {
    if (m.isEnd() && m.offset == index - 1) endsAtSeam.append(m);
    if (m.isStart() && m.offset == index) startsAtSeam.append(m);
  }
  for (const auto &s : startsAtSeam) {
    const auto e = std::find_if(endsAtSeam.begin(), endsAtSeam.end(),
                                [&](const SpanMarker &m) { return m.attribution == s.attribution; });
    if (e == endsAtSeam.end()) continue;
    combined.removeOne(s);
    combined.removeOne(*e);
    endsAtSeam.erase(e);
  }
  markers_ = combined;
}

void AttributedSpans::contractAttributions(int startOffset, int count) {
  QList<SpanMarker> result;
  AttributionSet needsStart, needsEnd;
  const int endOffset = startOffset + count;
  for (const auto &m : markers_)
    if (m.offset < startOffset) result.append(m);
  for (const auto &m : markers_) {
    if (m.offset < startOffset || m.offset >= endOffset) continue;
    if (m.isStart()) {
      if (!needsEnd.remove(m.attribution)) needsStart.insert(m.attribution);
    } else {
      if (!needsStart.remove(m.attribution)) needsEnd.insert(m.attribution);
    }
  }
  for (const auto &a : needsStart) result.append({a, startOffset, SpanMarkerType::start});
  for (const auto &a : needsEnd) result.append({a, startOffset > 0 ? startOffset - 1 : 0, SpanMarkerType::end});
  for (const auto &m : markers_)
    if (m.offset >= endOffset) result.append(m.copyWith(m.offset - count));
  markers_ = result;
}

QList<MultiAttributionSpan> AttributedSpans::collapseSpans(int contentLength) const {
  CollapsedRuns flat;
  collapseSpansInto(contentLength, flat);
  QList<MultiAttributionSpan> runs;
  runs.reserve(qsizetype(flat.runs.size()));
  for (const CollapsedRuns::Run &run : flat.runs) {
    AttributionSet here;
    if (run.count > 0) here.reserve(run.count);
    for (int k = run.first; k < run.first + run.count; ++k) here.insert(*flat.attributions[size_t(k)]);
    runs.append({here, run.start, run.end});
  }
  return runs;
}

void AttributedSpans::collapseSpansInto(int contentLength, CollapsedRuns &out) const {
  out.runs.clear();
  out.attributions.clear();
  if (contentLength == 0) {
    qCDebug(lcAttributions) << "content is empty. Returning empty span list.";
    return;
  }
  if (collapseOrderedInto(contentLength, out)) return;
  out.runs.clear();
  out.attributions.clear();
  // Few markers a text: the working lists stay on the stack.
  QVarLengthArray<int, 64> startPoints{0}, endPoints;
  for (const auto &m : markers_) {
    if (m.offset > contentLength - 1) continue;
    if (m.isStart()) {
      startPoints.push_back(m.offset);
      if (m.offset > 0) endPoints.push_back(m.offset - 1);
    } else {
      endPoints.push_back(m.offset);
      if (m.offset < contentLength - 1) startPoints.push_back(m.offset + 1);
    }
  }
  endPoints.push_back(contentLength - 1);
  auto sortUnique = [](QVarLengthArray<int, 64> &l) {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
  };
  sortUnique(startPoints);
  sortUnique(endPoints);
  auto listText = [](const QVarLengthArray<int, 64> &l) {
    QStringList parts;
    for (int v : l) parts << q(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
  };
  if (startPoints.size() != endPoints.size())
    throw error(QStringLiteral(" - mismatch between number of start points and end points. Content length: ") +
                q(contentLength) + QStringLiteral(", Start: ") + q(int(startPoints.size())) + QStringLiteral(" -> ") +
                listText(startPoints) + QStringLiteral(", End: ") + q(int(endPoints.size())) + QStringLiteral(" -> ") +
                listText(endPoints) + QStringLiteral(", from attributions: ") + markersToString());

  // One sweep over the runs: the spans that hold at a run's first offset, in
  // the order of their attributions' first markers.
  QList<Pair> all = pairs();
  all.erase(std::remove_if(all.begin(), all.end(), [](const Pair &p) { return p.endIndex < 0 || p.end < p.start; }),
            all.end());
  // Pairs come in marker order, which is mostly offset order already.
  const auto byStart = [](const Pair &a, const Pair &b) { return a.start < b.start; };
  if (!std::is_sorted(all.begin(), all.end(), byStart)) std::stable_sort(all.begin(), all.end(), byStart);
  // The spans holding at the point, by rank: few at a time, so a sorted list.
  struct Active {
    int rank, count;
    const Attribution *attribution;
  };
  QVarLengthArray<Active, 16> active;
  auto activeAt = [&active](int rank) {
    return std::lower_bound(active.begin(), active.end(), rank, [](const Active &a, int r) { return a.rank < r; });
  };
  using Ending = std::pair<int, int>;  // (end, rank)
  QVarLengthArray<Ending, 32> endings;  // a heap, soonest end on top
  const auto later = std::greater<Ending>();
  qsizetype next = 0;
  out.runs.reserve(size_t(startPoints.size()));
  for (qsizetype i = 0; i < startPoints.size(); ++i) {
    const int point = startPoints[i];
    for (; next < all.size() && all[next].start <= point; ++next) {
      const Pair &p = all[next];
      const auto it = activeAt(p.rank);
      if (it != active.end() && it->rank == p.rank)
        ++it->count;
      else
        active.insert(it, {p.rank, 1, &markers_[p.startIndex].attribution});
      endings.append({p.end, p.rank});
      std::push_heap(endings.begin(), endings.end(), later);
    }
    while (!endings.empty() && endings.front().first < point) {
      const auto it = activeAt(endings.front().second);
      if (--it->count == 0) active.erase(it);
      std::pop_heap(endings.begin(), endings.end(), later);
      endings.removeLast();
    }
    out.runs.push_back({point, endPoints[i], int(out.attributions.size()), int(active.size())});
    for (const Active &a : active) out.attributions.push_back(a.attribution);
  }
}

bool AttributedSpans::collapseOrderedInto(int contentLength, CollapsedRuns &out) const {
  // The spans open at the point, by the order their attributions first come in the list: at
  // most one of each, and few (more take the general way).
  struct Open {
    int rank;
    const Attribution *attribution;
  };
  constexpr int kMost = 16;
  std::array<Open, kMost> open;
  int opened = 0;
  auto openAt = [&](int rank) {
    int k = 0;
    while (k < opened && open[size_t(k)].rank < rank) ++k;
    return k;
  };
  int from = 0;  // where the next run starts
  auto endRun = [&](int end) {
    out.runs.push_back({from, end, int(out.attributions.size()), opened});
    for (int k = 0; k < opened; ++k) out.attributions.push_back(open[size_t(k)].attribution);
    from = end + 1;
  };
  AttributionNumbers numbers;
  std::array<int, kMost> rank;
  const qsizetype n = markers_.size();
  const SpanMarker *m = markers_.constData();
  out.runs.reserve(size_t(n) + 1);
  for (qsizetype i = 0, j = 0; i < n; i = j) {
    // The markers at one offset: those that start spans, then those that end them.
    const int offset = m[i].offset;
    if (offset < from || offset > contentLength - 1) return false;
    bool starts = false, ends = false;
    for (j = i; j < n && m[j].offset == offset; ++j) {
      if (j - i == kMost) return false;
      rank[size_t(j - i)] = numbers.of(m[j].attribution);
      (m[j].isStart() ? starts : ends) = true;
    }
    if (starts && offset > from) endRun(offset - 1);
    for (qsizetype k = i; k < j && starts; ++k) {
      if (!m[k].isStart()) continue;
      const int r = rank[size_t(k - i)];
      const int at = openAt(r);
      if ((at < opened && open[size_t(at)].rank == r) || opened == kMost) return false;
      std::move_backward(open.begin() + at, open.begin() + opened, open.begin() + opened + 1);
      open[size_t(at)] = {r, &m[k].attribution};
      ++opened;
    }
    if (!ends) continue;
    endRun(offset);
    for (qsizetype k = i; k < j; ++k) {
      if (!m[k].isEnd()) continue;
      const int r = rank[size_t(k - i)];
      const int at = openAt(r);
      if (at == opened || open[size_t(at)].rank != r) return false;
      std::move(open.begin() + at + 1, open.begin() + opened, open.begin() + at);
      --opened;
    }
  }
  if (opened > 0) return false;
  if (from <= contentLength - 1) endRun(contentLength - 1);
  return true;
}

QString AttributedSpans::markersToString() const {
  QStringList parts;
  for (const auto &m : markers_) parts << m.toString();
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString AttributedSpans::toString() const {
  QString s = QStringLiteral("[AttributedSpans] (") + q(int((markers_.size() + 1) / 2)) + QStringLiteral(" spans):");
  for (const auto &m : markers_) s += QStringLiteral("\n - ") + m.toString();
  return s;
}

bool operator==(const AttributedSpans &a, const AttributedSpans &b) {
  if (a.markers_.size() != b.markers_.size()) return false;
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
