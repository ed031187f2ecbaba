// The formatting of one text as a single list of span markers: each marker
// says that an attribution starts or ends at an offset. A span covers every
// offset from its start marker to its end marker, both included; spans of one
// attribution never overlap. Offsets count UTF-16 code units; the spans know
// nothing of the characters.
#pragma once
#include "rich_editor/infrastructure/attribution.h"

#include <QList>
#include <QString>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

enum class SpanMarkerType { start, end };
QString spanMarkerTypeToString(SpanMarkerType t);

struct SpanMarker {
  Attribution attribution;
  int offset = 0;
  SpanMarkerType type = SpanMarkerType::start;

  bool isStart() const { return type == SpanMarkerType::start; }
  bool isEnd() const { return type == SpanMarkerType::end; }
  int compareTo(const SpanMarker &other) const { return offset - other.offset; }
  SpanMarker copyWith(int newOffset) const { return {attribution, newOffset, type}; }
  QString toString() const;

  friend bool operator==(const SpanMarker &a, const SpanMarker &b) {
    return a.attribution == b.attribution && a.offset == b.offset && a.type == b.type;
  }
  friend bool operator!=(const SpanMarker &a, const SpanMarker &b) { return !(a == b); }
};

Q_DECLARE_TYPEINFO(SpanMarker, Q_RELOCATABLE_TYPE);

struct AttributionSpan {
  Attribution attribution;
  int start = 0;
  int end = 0;  // included
  QString toString() const;
  friend bool operator==(const AttributionSpan &a, const AttributionSpan &b) {
    return a.attribution == b.attribution && a.start == b.start && a.end == b.end;
  }
};

Q_DECLARE_TYPEINFO(AttributionSpan, Q_RELOCATABLE_TYPE);

// One run of text over which the set of attributions does not change.
struct MultiAttributionSpan {
  AttributionSet attributions;
  int start = 0;
  int end = 0;  // included
  friend bool operator==(const MultiAttributionSpan &a, const MultiAttributionSpan &b) {
    return a.attributions == b.attributions && a.start == b.start && a.end == b.end;
  }
};

// Thrown when an attribution is added over one with the same id that it
// cannot merge with (a link over a link to another address).
class IncompatibleOverlappingAttributionsException : public std::runtime_error {
public:
  IncompatibleOverlappingAttributionsException(Attribution existing, Attribution inserted, int conflictStart);
  Attribution existingAttribution;
  Attribution insertedAttribution;
  int conflictStart;
};

// The runs of AttributedSpans::collapseSpans with their attributions side by side in one list:
// a caller that walks many texts keeps the lists and reuses their memory. The attributions are
// those of the spans' markers, valid while the spans stay unchanged.
struct CollapsedRuns {
  struct Run {
    int start = 0;
    int end = 0;    // included
    int first = 0;  // the run's attributions are attributions[first .. first + count)
    int count = 0;
  };
  std::vector<Run> runs;
  std::vector<const Attribution *> attributions;
};

class AttributedSpans {
public:
  explicit AttributedSpans(QList<SpanMarker> attributions = {});

  const QList<SpanMarker> &markers() const { return markers_; }
  AttributedSpans copy() const { return *this; }

  void addAttribution(const Attribution &attribution, int start, int end);
  void removeAttribution(const Attribution &attribution, int start, int end);
  void toggleAttribution(const Attribution &attribution, int start, int end);
  // removeAttribution over start..end for every attribution present there, in the order an
  // offset-by-offset walk meets them; one pass over the markers.
  void removeAllAttributions(int start, int end);

  bool hasAttributionAt(int offset, const Attribution &attribution) const;
  AttributionSet getAllAttributionsAt(int offset) const;
  bool hasAttributionsWithin(const AttributionSet &attributions, int start, int end) const;
  AttributionSet getMatchingAttributionsWithin(const AttributionSet &attributions, int start, int end) const;
  AttributionSpan expandAttributionToSpan(const Attribution &attribution, int offset) const;
  QList<AttributionSpan> getAttributionSpansInRange(const std::function<bool(const Attribution &)> &filter,
                                                    int start, int end) const;
  QList<SpanMarker> getAttributionMarkersAt(int offset, const Attribution &attribution) const;

  AttributedSpans copyAttributionRegion(int start, int end) const;
  void pushAttributionsBack(int offset);
  void addAt(const AttributedSpans &other, int index);
  void contractAttributions(int startOffset, int count);
  QList<MultiAttributionSpan> collapseSpans(int contentLength) const;
  // The same runs, written into `out` (cleared first).
  void collapseSpansInto(int contentLength, CollapsedRuns &out) const;

  // The spans that adding each of `spans` in turn to empty spans gives, built in
  // n log n; the same exception when two links of different addresses overlap.
  static AttributedSpans fromAddedSpans(std::span<const AttributionSpan> spans);

  QString toString() const;
  // "[m1, m2, …]": the marker list as used in error messages.
  QString markersToString() const;

  // Equal when both hold the same markers as a multiset.
  friend bool operator==(const AttributedSpans &a, const AttributedSpans &b);
  friend bool operator!=(const AttributedSpans &a, const AttributedSpans &b) { return !(a == b); }

private:
  // One span as the lookups pair it: the start marker and the first end marker
  // in list order that carries the same attribution at or after it.
  struct Pair {
    int startIndex, endIndex;  // endIndex -1: no end marker
    int start, end;
    int rank;  // order of the attribution's first marker in the list
  };
  // Of all markers, or only of those at the given list positions; `groups` receives the rank of
  // each of these markers' attribution.
  QList<Pair> pairs(const std::vector<int> *only = nullptr, std::vector<int> *groups = nullptr) const;
  // The pairs that hold at some offset of start..end, each with the first such
  // offset, ordered as a per-offset walk over the range would meet them.
  struct Hit {
    const Pair *pair;
    int firstOffset;
  };
  QList<Hit> hitsWithin(const QList<Pair> &pairs, int start, int end) const;

  // collapseSpansInto for a list in offset order where each attribution's spans follow one
  // another apart, all inside the text: one pass. False for any other list.
  bool collapseOrderedInto(int contentLength, CollapsedRuns &out) const;

  void insertMarker(const SpanMarker &marker);
  // Index of the marker found, or -1.
  int startingMarkerAtOrBefore(int offset, const Attribution &a) const;
  int endingMarkerAtOrAfter(int offset, const Attribution &a) const;
  int nearestMarkerAtOrBefore(int offset, const Attribution &a) const;
  bool hasMarkerAt(const Attribution &a, int offset, SpanMarkerType type) const;
  bool isContinuousAttribution(const Attribution &a, int start, int end) const;

  QList<SpanMarker> markers_;
};
