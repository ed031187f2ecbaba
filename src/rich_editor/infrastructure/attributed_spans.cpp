#include "rich_editor/infrastructure/attributed_spans.h"

#include "rich_editor/infrastructure/logging.h"

#include <algorithm>

namespace {
QString q(int v) { return QString::number(v); }
std::runtime_error error(const QString &message) { return std::runtime_error(message.toStdString()); }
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
  std::stable_sort(markers_.begin(), markers_.end(),
                   [](const SpanMarker &a, const SpanMarker &b) { return a.offset < b.offset; });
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

AttributionSet AttributedSpans::getAllAttributionsAt(int offset) const {
  AttributionSet all;
  for (const auto &m : markers_) all.insert(m.attribution);
  AttributionSet result;
  for (const auto &a : all)
    if (hasAttributionAt(offset, a)) result.insert(a);
  return result;
}

bool AttributedSpans::hasAttributionsWithin(const AttributionSet &attributions, int start, int end) const {
  if (attributions.isEmpty() || start > end) return false;
  AttributionSet remaining = attributions;
  for (int i = start; i <= end; ++i) {
    const auto current = remaining.values();
    for (const auto &a : current) {
      if (hasAttributionAt(i, a)) remaining.remove(a);
    }
    if (remaining.isEmpty()) return true;
  }
  return false;
}

AttributionSet AttributedSpans::getMatchingAttributionsWithin(const AttributionSet &attributions, int start,
                                                              int end) const {
  AttributionSet result;
  for (int i = start; i <= end; ++i) {
    const AttributionSet here = getAllAttributionsAt(i);
    for (const auto &given : attributions)
      for (const auto &a : here)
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
  for (int i = start; i <= end; ++i) {
    for (const auto &a : getAllAttributionsAt(i)) {
      if (!filter(a)) continue;
      const auto span = expandAttributionToSpan(a, i);
      if (!result.contains(span)) result.append(span);
    }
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

  for (const auto &existing : getMatchingAttributionsWithin({attribution}, start, end)) {
    if (attribution.canMergeWith(existing)) continue;
    for (int i = start; i <= end; ++i)
      if (hasAttributionAt(i, existing)) throw IncompatibleOverlappingAttributionsException(existing, attribution, i);
  }
  qCDebug(lcAttributions) << "addAttribution" << attribution.id() << start << end;

  // The spans of this attribution that overlap the range merge with it; spans
  // that only adjoin it stay separate.
  struct Span {
    int startIndex, endIndex;
  };
  QList<Span> overlapping;
  for (int i = 0; i < markers_.size(); ++i) {
    const auto &m = markers_[i];
    if (!m.isStart() || m.attribution != attribution) continue;
    const int e = endingMarkerAtOrAfter(m.offset, attribution);
    if (e < 0) continue;
    if (m.offset <= end && markers_[e].offset >= start) overlapping.append({i, e});
  }
  int keepStart = -1, keepEnd = -1;
  for (const auto &s : overlapping) {
    if (markers_[s.startIndex].offset <= start) keepStart = s.startIndex;
    if (markers_[s.endIndex].offset >= end) keepEnd = s.endIndex;
  }
  QList<int> toRemove;
  for (const auto &s : overlapping) {
    if (s.startIndex != keepStart) toRemove.append(s.startIndex);
    if (s.endIndex != keepEnd) toRemove.append(s.endIndex);
  }
  std::sort(toRemove.begin(), toRemove.end(), std::greater<int>());
  for (int i : toRemove) markers_.removeAt(i);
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

AttributedSpans AttributedSpans::copyAttributionRegion(int start, int end) const {
  QList<SpanMarker> copied;

  QList<QPair<Attribution, int>> before;
  auto bump = [](QList<QPair<Attribution, int>> &counts, const Attribution &a, int delta) {
    for (auto &c : counts)
      if (c.first == a) {
        c.second += delta;
        return;
      }
    counts.append({a, delta});
  };
  for (const auto &m : markers_)
    if (m.offset < start) bump(before, m.attribution, m.isStart() ? 1 : -1);
  for (const auto &c : before) {
    if (c.second == 1)
      copied.append({c.first, 0, SpanMarkerType::start});
    else if (c.second != 0)
      throw error(QStringLiteral("Found an unbalanced number of `start` and `end` markers before offset: ") + q(start) +
                  QStringLiteral(" - ") + markersToString());
  }

  for (const auto &m : markers_)
    if (m.offset >= start && m.offset <= end) copied.append(m.copyWith(m.offset - start));

  QList<QPair<Attribution, int>> after;
  for (int i = int(markers_.size()) - 1; i >= 0; --i) {
    const auto &m = markers_[i];
    if (m.offset > end) bump(after, m.attribution, m.isEnd() ? 1 : -1);
  }
  for (const auto &c : after) {
    if (c.second == 1)
      copied.append({c.first, end - start, SpanMarkerType::end});
    else if (c.second != 0)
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
  if (contentLength == 0) {
    qCDebug(lcAttributions) << "content is empty. Returning empty span list.";
    return {};
  }
  QList<int> startPoints{0}, endPoints;
  auto addUnique = [](QList<int> &l, int v) {
    if (!l.contains(v)) l.append(v);
  };
  for (const auto &m : markers_) {
    if (m.offset > contentLength - 1) continue;
    if (m.isStart()) {
      addUnique(startPoints, m.offset);
      if (m.offset > 0) addUnique(endPoints, m.offset - 1);
    } else {
      addUnique(endPoints, m.offset);
      if (m.offset < contentLength - 1) addUnique(startPoints, m.offset + 1);
    }
  }
  addUnique(endPoints, contentLength - 1);
  auto listText = [](const QList<int> &l) {
    QStringList parts;
    for (int v : l) parts << q(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
  };
  if (startPoints.size() != endPoints.size())
    throw error(QStringLiteral(" - mismatch between number of start points and end points. Content length: ") +
                q(contentLength) + QStringLiteral(", Start: ") + q(int(startPoints.size())) + QStringLiteral(" -> ") +
                listText(startPoints) + QStringLiteral(", End: ") + q(int(endPoints.size())) + QStringLiteral(" -> ") +
                listText(endPoints) + QStringLiteral(", from attributions: ") + markersToString());
  std::sort(startPoints.begin(), startPoints.end());
  std::sort(endPoints.begin(), endPoints.end());
  QList<MultiAttributionSpan> runs;
  for (int i = 0; i < startPoints.size(); ++i)
    runs.append({getAllAttributionsAt(startPoints[i]), startPoints[i], endPoints[i]});
  return runs;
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
