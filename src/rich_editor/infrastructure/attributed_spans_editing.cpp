// AttributedSpans: adding and removing attributions, and the edits of the text that move,
// copy, join and cut the markers.
#include "rich_editor/infrastructure/attributed_spans.h"

#include "rich_editor/infrastructure/attributed_spans_detail.h"
#include "rich_editor/infrastructure/logging.h"

#include <algorithm>
#include <vector>

using attributed_spans_detail::error;
using attributed_spans_detail::q;

void AttributedSpans::addAttribution(const Attribution &attribution, int start, int end) {
  if (start < 0 || start > end) return;

  // Only spans of the same id may conflict with or merge into the new one: the pairs of the
  // others are not needed. The same pass finds where the new markers would go.
  std::vector<int> sameId;
  const int n = int(markers_.size());
  int startAt = n, endAt = n;  // the first markers at or after start and end
  for (int i = 0; i < n; ++i) {
    const SpanMarker &m = markers_[i];
    if (m.attribution.identity() == attribution.identity() || m.attribution.hasId(attribution.id()))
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
  // The caps each attribution needs where its spans reach out of the range.
  struct Caps {
    Attribution attribution;
    bool capEnd = false, capStart = false;
  };
  QList<Caps> caps;
  std::vector<bool> removed(size_t(markers_.size()));
  {
    // The working lists go before the markers do, so they are not freed among them.
    std::vector<int> group;  // of each marker
    const QList<Pair> all = pairs(nullptr, &group);
    const QList<Hit> hits = hitsWithin(all, start, end);
    if (hits.isEmpty()) return;
    // Per group: its caps, or -1 when none of its spans is in the range.
    std::vector<int> capsOf(size_t(*std::max_element(group.begin(), group.end())) + 1, -1);
    for (const Hit &h : hits) {
      int &c = capsOf[size_t(h.pair->rank)];
      if (c < 0) {
        c = int(caps.size());
        caps.append({markers_[h.pair->startIndex].attribution});
      }
      if (h.pair->start < start && markers_[h.pair->endIndex].offset != start - 1) caps[c].capEnd = true;
      if (h.pair->end > end && h.pair->start != end + 1) caps[c].capStart = true;
    }
    for (size_t i = 0; i < removed.size(); ++i) {
      const int offset = markers_[qsizetype(i)].offset;
      removed[i] = offset >= start && offset <= end && capsOf[size_t(group[i])] >= 0;
    }
  }
  for (const Caps &c : caps)
    qCInfo(lcAttributions).noquote() << "Removing attribution" << c.attribution.toString() << "from" << start << "to"
                                     << end;
  qsizetype kept = 0;
  for (qsizetype i = 0; i < markers_.size(); ++i) {
    if (removed[size_t(i)]) continue;
    if (kept != i) markers_[kept] = std::move(markers_[i]);
    ++kept;
  }
  markers_.resize(kept);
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
  // In a list in offset order the markers before and after the region are at its ends, and
  // the walks over them stop at the region.
  qsizetype inside = 0;
  bool sorted = true;
  for (qsizetype i = 0; i < markers_.size(); ++i) {
    const int offset = markers_[i].offset;
    inside += offset >= start && offset <= end;
    sorted = sorted && (i == 0 || markers_[i - 1].offset <= offset);
  }
  const Counts before = unbalancedCounts([&](const auto &f) {
    for (const auto &m : markers_) {
      if (sorted && m.offset >= start) return;
      if (m.offset < start && !f(m.attribution, m.isStart() ? 1 : -1)) return;
    }
  });
  for (const auto &c : before)
    if (c.second != 1)
      throw error(QStringLiteral("Found an unbalanced number of `start` and `end` markers before offset: ") + q(start) +
                  QStringLiteral(" - ") + markersToString());
  const Counts after = unbalancedCounts([&](const auto &f) {
    for (int i = int(markers_.size()) - 1; i >= 0; --i) {
      const auto &m = markers_[i];
      if (sorted && m.offset <= end) return;
      if (m.offset > end && !f(m.attribution, m.isEnd() ? 1 : -1)) return;
    }
  });
  for (const auto &c : after)
    if (c.second != 1)
      throw error(QStringLiteral("Found an unbalanced number of `start` and `end` markers after offset: ") + q(end) +
                  QStringLiteral(" - ") + markersToString());

  AttributedSpans copied;
  QList<SpanMarker> &out = copied.markers_;
  out.reserve(before.size() + inside + after.size());
  for (const auto &c : before) out.append({c.first, 0, SpanMarkerType::start});
  for (const auto &m : markers_)
    if (m.offset >= start && m.offset <= end) out.append(m.copyWith(m.offset - start));
  for (const auto &c : after) out.append({c.first, end - start, SpanMarkerType::end});
  // The copy is in offset order when the list is.
  return sorted ? copied : AttributedSpans(std::move(out));
}

void AttributedSpans::pushAttributionsBack(int offset) {
  for (auto &m : markers_) m.offset += offset;
}

void AttributedSpans::addAt(const AttributedSpans &other, int index) {
  if (!markers_.isEmpty() && markers_.last().offset >= index)
    throw error(QStringLiteral("Another AttributedSpans can only be appended after the final marker in this "
                               "AttributedSpans. Final marker: ") +
                markers_.last().toString());
  // These markers are moved into the joined list unless shared (the other's may be these).
  const QList<SpanMarker> appended = other.markers_;
  QList<SpanMarker> combined;
  combined.reserve(markers_.size() + appended.size());
  if (markers_.isDetached()) {
    for (auto &m : markers_) combined.append(std::move(m));
  } else {
    combined.append(markers_);
  }
  for (const auto &m : appended) combined.append(m.copyWith(m.offset + index));

  // Equal spans that meet exactly at the seam become one span. Markers are told apart by offset
  // and type before their attributions are compared.
  const auto at = [](const SpanMarker &m, int offset, SpanMarkerType type) {
    return m.offset == offset && m.type == type;
  };
  QList<SpanMarker> endsAtSeam, startsAtSeam;
  for (const auto &m : combined) {
    if (at(m, index - 1, SpanMarkerType::end)) endsAtSeam.append(m);
    if (at(m, index, SpanMarkerType::start)) startsAtSeam.append(m);
  }
  const auto removeFirst = [&](const SpanMarker &x) {
    const auto it = std::find_if(combined.cbegin(), combined.cend(), [&](const SpanMarker &m) {
      return at(m, x.offset, x.type) && m.attribution == x.attribution;
    });
    if (it != combined.cend()) combined.erase(it);
  };
  for (const auto &s : startsAtSeam) {
    const auto e = std::find_if(endsAtSeam.begin(), endsAtSeam.end(),
                                [&](const SpanMarker &m) { return m.attribution == s.attribution; });
    if (e == endsAtSeam.end()) continue;
    removeFirst(s);
    removeFirst(*e);
    endsAtSeam.erase(e);
  }
  markers_ = std::move(combined);
}

void AttributedSpans::contractAttributions(int startOffset, int count) {
  AttributionSet needsStart, needsEnd;
  const int endOffset = startOffset + count;
  qsizetype outside = 0;
  for (const auto &m : markers_) {
    if (m.offset < startOffset || m.offset >= endOffset) {
      ++outside;
    } else if (m.isStart()) {
      if (!needsEnd.remove(m.attribution)) needsStart.insert(m.attribution);
    } else {
      if (!needsStart.remove(m.attribution)) needsEnd.insert(m.attribution);
    }
  }
  QList<SpanMarker> result;
  result.reserve(outside + needsStart.size() + needsEnd.size());
  for (const auto &m : markers_)
    if (m.offset < startOffset) result.append(m);
  for (const auto &a : needsStart) result.append({a, startOffset, SpanMarkerType::start});
  for (const auto &a : needsEnd) result.append({a, startOffset > 0 ? startOffset - 1 : 0, SpanMarkerType::end});
  for (const auto &m : markers_)
    if (m.offset >= endOffset) result.append(m.copyWith(m.offset - count));
  markers_ = std::move(result);
}
