// AttributedSpans built from many added spans at once, and collapsed into runs of one set of
// attributions: the conversions that walk whole texts.
#include "rich_editor/infrastructure/attributed_spans.h"

#include "rich_editor/infrastructure/attributed_spans_detail.h"
#include "rich_editor/infrastructure/logging.h"

#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <array>
#include <map>
#include <memory_resource>
#include <vector>

using attributed_spans_detail::AttributionNumbers;
using attributed_spans_detail::error;
using attributed_spans_detail::q;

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
  // Few spans are compared pairwise; many are told apart in one pass when they come in the order
  // of their starts (a reading gives them so where no element nests in another).
  constexpr qsizetype kPairwise = 64;
  const qsizetype n = qsizetype(spans.size());
  AttributionNumbers numbers;
  QVarLengthArray<int, kPairwise> group(n);  // -1: a span that adds nothing
  bool apart = true;
  if (n <= kPairwise) {
    std::array<bool, kPairwise> link;
    for (qsizetype i = 0; i < n && apart; ++i) {
      const AttributionSpan &s = spans[i];
      group[i] = valid(s) ? numbers.of(s.attribution) : -1;
      link[size_t(i)] = s.attribution.isLink();
      for (qsizetype j = 0; j < i && group[i] >= 0; ++j) {
        const AttributionSpan &o = spans[j];
        if ((group[j] == group[i] || (link[size_t(i)] && link[size_t(j)] && group[j] >= 0)) &&
            o.start <= s.end && s.start <= o.end) {
          apart = false;
          break;
        }
      }
    }
  } else {
    // In the order of starts, a span overlaps an earlier one exactly when it starts before the
    // end of the last one of its attribution (or, for a link, of the last link).
    QVarLengthArray<int, 16> lastEnd;
    int lastLinkEnd = -1;
    int lastStart = 0;
    for (qsizetype i = 0; i < n && apart; ++i) {
      const AttributionSpan &s = spans[i];
      group[i] = -1;
      if (!valid(s)) continue;
      const int g = numbers.of(s.attribution);
      while (lastEnd.size() <= g) lastEnd.append(-1);  // append() doubles the room, resize() copies each time
      apart = s.start >= lastStart && lastEnd[g] < s.start && !(s.attribution.isLink() && lastLinkEnd >= s.start);
      group[i] = g;
      lastStart = s.start;
      lastEnd[g] = s.end;
      if (s.attribution.isLink()) lastLinkEnd = s.end;
    }
  }
  if (apart) {
    // A marker's key: its offset, then the later time first. Time 2t is the start of the t-th
    // span that adds something, 2t + 1 its end.
    QVarLengthArray<quint64, 2 * kPairwise> keys;
    QVarLengthArray<int, kPairwise> spanOf;  // the t-th span that adds something
    keys.reserve(2 * n);
    spanOf.reserve(n);
    auto key = [](int offset, int time) { return quint64(offset) << 32 | quint32(-1 - time); };
    for (qsizetype i = 0; i < n; ++i) {
      if (group[i] < 0) continue;
      const int time = int(spanOf.size());
      spanOf.append(int(i));
      keys.append(key(spans[i].start, 2 * time));
      keys.append(key(spans[i].end, 2 * time + 1));
    }
    // Spans that neither nest nor touch give their keys in order already.
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    AttributedSpans result;
    result.markers_.reserve(keys.size());  // exactly: resize alone would round the block up
    result.markers_.resize(keys.size());
    SpanMarker *out = result.markers_.data();
    for (qsizetype k = 0; k < keys.size(); ++k) {
      const int t = int(quint32(-1) - quint32(keys[k]));
      out[k] = {numbers.value(group[spanOf[t / 2]]), int(keys[k] >> 32),
                t % 2 ? SpanMarkerType::end : SpanMarkerType::start};
    }
    return result;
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
