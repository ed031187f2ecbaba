/*
 * Tests spans of attributions over text, which AttributedSpans keeps as a list of start and end
 * markers with inclusive ends. The first tests change or query small texts by hand-written cases
 * and mostly compare the result through spansFor, which pairs the markers again. The later ones
 * build random texts from fixed seeds and check the range queries against slow definitions that
 * ask hasAttributionAt offset by offset, and the bulk build against adding one span after another.
 * Those definitions are no stronger than hasAttributionAt and expandAttributionToSpan, whose
 * results the hand-written cases pin down.
 */
#include "rich_editor/infrastructure/attributed_spans.h"

#include "rich_editor/default_editor/attributions.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <random>

namespace {
using Ranges = QList<std::tuple<int, int>>;

// The spans of one attribution as (start, end) pairs in offset order.
Ranges spansFor(const AttributedSpans &s, const Attribution &a) {
  Ranges out;
  QList<SpanMarker> m;
  for (const auto &x : s.markers())
    if (x.attribution == a) m.append(x);
  // At one offset a start sorts before an end, so that a span of one character becomes a start and
  // end pair and not the reverse.
  std::stable_sort(m.begin(), m.end(), [](const SpanMarker &l, const SpanMarker &r) {
    return l.offset != r.offset ? l.offset < r.offset : (l.isStart() && r.isEnd());
  });
  // Pairs are read two at a time; a marker left over at the end is not read here but fails the
  // check of the even count.
  for (int i = 0; i + 1 < m.size(); i += 2) {
    EXPECT_TRUE(m[i].isStart());
    EXPECT_TRUE(m[i + 1].isEnd());
    out.append({m[i].offset, m[i + 1].offset});
  }
  EXPECT_EQ(m.size() % 2, 0);
  return out;
}

const Attribution bold = boldAttribution;
const Attribution italics = italicsAttribution;
}  // namespace

TEST(AttributedSpans, AddMergesOverlapsButNotNeighbours) {
  struct Case {
    Ranges existing;
    int start, end;
    Ranges expected;
  };
  // A span merges when it shares at least one offset with the new range: 0..3 and 3..8 share 3 and
  // become 0..8, while 0..4 and 5..8 share none.
  const QList<Case> cases = {
      {{{0, 4}}, 3, 8, {{0, 8}}},
      {{{0, 4}}, 6, 8, {{0, 4}, {6, 8}}},
      {{{0, 6}}, 5, 9, {{0, 9}}},
      {{{0, 4}}, 5, 8, {{0, 4}, {5, 8}}},       // adjoining stays separate
      {{{0, 3}}, 3, 8, {{0, 8}}},               // span ending at the range start
      {{{0, 9}}, 2, 5, {{0, 9}}},               // inside one span: unchanged
      {{{0, 2}, {6, 9}}, 2, 6, {{0, 9}}},       // bridges two spans
      {{{4, 4}}, 0, 9, {{0, 9}}},
      {{}, 3, 3, {{3, 3}}},
  };
  for (const auto &c : cases) {
    AttributedSpans s;
    for (const auto &[a, b] : c.existing) s.addAttribution(bold, a, b);
    s.addAttribution(bold, c.start, c.end);
    EXPECT_EQ(spansFor(s, bold), c.expected) << c.start << ".." << c.end;
  }
}

TEST(AttributedSpans, AddWithBadRangeDoesNothing) {
  AttributedSpans s;
  // Both bad ranges are ignored in silence, unlike in removeAttribution, which throws when the end
  // lies before the start.
  s.addAttribution(bold, -1, 3);
  s.addAttribution(bold, 5, 4);
  EXPECT_TRUE(s.markers().isEmpty());
}

TEST(AttributedSpans, ConflictingLinkThrowsAndChangesNothing) {
  const LinkAttribution a(QUrl("https://a.example")), b(QUrl("https://b.example"));
  AttributedSpans s;
  s.addAttribution(a, 4, 6);
  // The markers are kept to show that a refused addition changes nothing, so a caller can catch
  // the exception and go on with the old text.
  const auto before = s.markers();
  try {
    s.addAttribution(b, 0, 9);
    FAIL() << "expected a conflict";
  } catch (const IncompatibleOverlappingAttributionsException &e) {
    // The reported offset is the first one both links would hold: 4, not the start of the new
    // range at 0.
    EXPECT_EQ(e.conflictStart, 4);
    EXPECT_EQ(e.existingAttribution, a);
    EXPECT_EQ(e.insertedAttribution, b);
    EXPECT_TRUE(QString(e.what()).startsWith("Tried to insert attribution ([LinkAttribution]: https://b.example)"));
    EXPECT_TRUE(QString(e.what()).endsWith("The overlap began at index 4"));
  }
  EXPECT_EQ(s.markers(), before);
  // A link made apart from the same address is the same attribution, so 0..5 and 4..6 merge
  // instead of conflicting.
  s.addAttribution(LinkAttribution(QUrl("https://a.example")), 0, 5);
  EXPECT_EQ(spansFor(s, a), Ranges({{0, 6}}));
}

TEST(AttributedSpans, Remove) {
  struct Case {
    int start, end;
    Ranges expected;
  };
  // A cut inside leaves two spans that end and begin beside it: removing 3..5 from 0..9 leaves
  // 0..2 and 6..9.
  for (const auto &c : QList<Case>{{3, 5, {{0, 2}, {6, 9}}}, {0, 9, {}}, {0, 0, {{1, 9}}}, {9, 9, {{0, 8}}}}) {
    AttributedSpans s;
    s.addAttribution(bold, 0, 9);
    s.removeAttribution(bold, c.start, c.end);
    EXPECT_EQ(spansFor(s, bold), c.expected) << c.start;
  }
  AttributedSpans none;
  none.addAttribution(italics, 0, 3);
  none.removeAttribution(bold, 0, 3);
  EXPECT_EQ(none.markers().size(), 2);
  try {
    none.removeAttribution(bold, 4, 2);
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "removeAttribution() did not satisfy start < 0 and start > end, start: 4, end: 2");
  }
}

TEST(AttributedSpans, ToggleRemovesOnlyContinuousSpans) {
  AttributedSpans s;
  s.addAttribution(bold, 0, 4);
  s.toggleAttribution(bold, 1, 3);  // inside: removed
  EXPECT_EQ(spansFor(s, bold), Ranges({{0, 0}, {4, 4}}));
  s.toggleAttribution(bold, 0, 4);  // partly bold: added over all
  EXPECT_EQ(spansFor(s, bold), Ranges({{0, 4}}));

  // A one-character span toggles off again.
  AttributedSpans one;
  one.toggleAttribution(bold, 3, 3);
  EXPECT_EQ(spansFor(one, bold), Ranges({{3, 3}}));
  one.toggleAttribution(bold, 3, 3);
  EXPECT_TRUE(one.markers().isEmpty());
}

TEST(AttributedSpans, Queries) {
  AttributedSpans s;
  s.addAttribution(bold, 2, 4);
  s.addAttribution(italics, 4, 6);
  EXPECT_FALSE(s.hasAttributionAt(1, bold));
  EXPECT_TRUE(s.hasAttributionAt(2, bold));
  EXPECT_TRUE(s.hasAttributionAt(4, bold));
  EXPECT_FALSE(s.hasAttributionAt(5, bold));
  EXPECT_EQ(s.getAllAttributionsAt(4), AttributionSet({bold, italics}));
  // An empty set is answered with false, not with the true of an empty condition.
  EXPECT_FALSE(s.hasAttributionsWithin({}, 0, 9));
  EXPECT_TRUE(s.hasAttributionsWithin({bold}, 4, 9));
  EXPECT_FALSE(s.hasAttributionsWithin({bold}, 5, 9));
  // Bold and italics need not cover the same offset; each has to occur somewhere in the range.
  EXPECT_TRUE(s.hasAttributionsWithin({bold, italics}, 0, 9));
  EXPECT_EQ(s.expandAttributionToSpan(italics, 5), (AttributionSpan{italics, 4, 6}));
  EXPECT_THROW(s.expandAttributionToSpan(bold, 6), std::runtime_error);
  const auto inRange = s.getAttributionSpansInRange([](const Attribution &) { return true; }, 3, 5);
  // Spans that reach into 3..5 are returned whole, not cut to the range.
  EXPECT_EQ(inRange, QList<AttributionSpan>({{bold, 2, 4}, {italics, 4, 6}}));
  // Offset 3 carries no marker itself: what comes back is the pair that encloses it.
  const auto markers = s.getAttributionMarkersAt(3, bold);
  ASSERT_EQ(markers.size(), 2);
  EXPECT_EQ(markers[0].offset, 2);
  EXPECT_EQ(markers[1].offset, 4);

  AttributedSpans links;
  links.addAttribution(LinkAttribution(QUrl("a")), 0, 1);
  links.addAttribution(LinkAttribution(QUrl("b")), 3, 4);
  // Links match here whatever their address, so a link to x finds those to a and b.
  EXPECT_EQ(links.getMatchingAttributionsWithin({LinkAttribution(QUrl("x"))}, 0, 4).size(), 2);
}

TEST(AttributedSpans, CopyRegion) {
  AttributedSpans s;
  s.addAttribution(bold, 0, 9);
  // Offsets in the copy count from the start of the region: 3..5 becomes 0..2.
  EXPECT_EQ(spansFor(s.copyAttributionRegion(3, 5), bold), Ranges({{0, 2}}));
  AttributedSpans one;
  one.addAttribution(bold, 4, 4);
  EXPECT_EQ(spansFor(one.copyAttributionRegion(3, 5), bold), Ranges({{1, 1}}));

  // Two starts without an end cannot be paired. The region begins behind both, so the imbalance is
  // found before offset 5, which the message names.
  AttributedSpans broken({{bold, 1, SpanMarkerType::start}, {bold, 2, SpanMarkerType::start}});
  try {
    broken.copyAttributionRegion(5, 6);
    FAIL();
  } catch (const std::runtime_error &e) {
    EXPECT_TRUE(QString(e.what()).startsWith("Found an unbalanced number of `start` and `end` markers before offset: 5 - ["));
  }
}

TEST(AttributedSpans, Contract) {
  struct Case {
    int start, end, at, count;
    Ranges expected;
  };
  // Contracting takes count characters out at the given offset and moves the rest to the left.
  // From 3..8, removing 2, 3 and 4 leaves 5..8, which moves by 3 to 2..5; a span that lies wholly
  // in the removed part vanishes.
  for (const auto &c : QList<Case>{{0, 9, 2, 3, {{0, 6}}}, {3, 3, 2, 3, {}}, {3, 8, 2, 3, {{2, 5}}}, {0, 1, 0, 1, {{0, 0}}},
                                   {1, 2, 2, 1, {{1, 1}}}}) {
    AttributedSpans s;
    s.addAttribution(bold, c.start, c.end);
    s.contractAttributions(c.at, c.count);
    EXPECT_EQ(spansFor(s, bold), c.expected) << c.start << ".." << c.end;
  }
}

TEST(AttributedSpans, AddAtJoinsEqualSpansAtTheSeam) {
  AttributedSpans a;
  a.addAttribution(bold, 3, 4);
  AttributedSpans b;
  b.addAttribution(bold, 0, 1);
  // The added spans move by 5 to 5..6. They adjoin 3..4 and are joined with it at the seam, which
  // addAttribution does not do for adjoining ranges.
  a.addAt(b, 5);
  EXPECT_EQ(spansFor(a, bold), Ranges({{3, 6}}));

  AttributedSpans c;
  c.addAttribution(bold, 3, 4);
  // Offset 4 is still inside the span 3..4, so the two would overlap there.
  EXPECT_THROW(c.addAt(b, 4), std::runtime_error);
}

TEST(AttributedSpans, CollapseSpans) {
  AttributedSpans s;
  s.addAttribution(bold, 2, 4);
  s.addAttribution(italics, 12, 14);  // beyond the content
  // Runs have inclusive ends and cover exactly the given length, with empty sets in the gaps.
  // Italics at 12..14 lies past 0..9 and gives no run.
  const auto runs = s.collapseSpans(10);
  ASSERT_EQ(runs.size(), 3);
  EXPECT_EQ(runs[0], (MultiAttributionSpan{{}, 0, 1}));
  EXPECT_EQ(runs[1], (MultiAttributionSpan{{bold}, 2, 4}));
  EXPECT_EQ(runs[2], (MultiAttributionSpan{{}, 5, 9}));
  EXPECT_EQ(AttributedSpans().collapseSpans(10), QList<MultiAttributionSpan>({{{}, 0, 9}}));
  EXPECT_TRUE(s.collapseSpans(0).isEmpty());
}

TEST(AttributedSpans, EqualityIgnoresOrderAndValuesCompareByContent) {
  AttributedSpans a({{bold, 0, SpanMarkerType::start}, {italics, 0, SpanMarkerType::start},
                     {bold, 2, SpanMarkerType::end}, {italics, 3, SpanMarkerType::end}});
  AttributedSpans b({{italics, 0, SpanMarkerType::start}, {bold, 0, SpanMarkerType::start},
                     {italics, 3, SpanMarkerType::end}, {bold, 2, SpanMarkerType::end}});
  EXPECT_EQ(a, b);
  EXPECT_EQ(NamedAttribution("bold"), bold);
  EXPECT_NE(NamedAttribution("link"), LinkAttribution(QUrl("link")));
  EXPECT_EQ(LinkAttribution(QUrl("https://x")), LinkAttribution(QUrl("https://x")));
  EXPECT_EQ(qHash(LinkAttribution(QUrl("https://x"))), qHash(LinkAttribution(QUrl("https://x"))));
  EXPECT_EQ(bold.toString(), "[NamedAttribution]: bold");
  EXPECT_EQ((SpanMarker{bold, 3, SpanMarkerType::end}).toString(),
            "[SpanMarker] - attribution: [NamedAttribution]: bold, offset: 3, type: SpanMarkerType.end");
}

TEST(AttributedSpans, LinksCompareAsTheirUrlsWhateverTextTheyWereMadeFrom) {
  // The table does not say which pairs are equal; QUrl's own comparison decides that, and the
  // attribution has to agree with it.
  const std::pair<QUrl, QUrl> cases[] = {
      {QUrl("https://a.example/x"), QUrl("https://a.example/x")},
      {QUrl("HTTP://a.example/x"), QUrl("http://a.example/x")},
      {QUrl("https://a.example/%7Euser"), QUrl("https://a.example/~user")},
      {QUrl("https://A.example/x"), QUrl("https://a.example/x")},
      {QUrl(), QUrl("")},
      {QUrl("file://host/p"), QUrl("file:///p")},
      {QUrl("https://a.example/x?"), QUrl("https://a.example/x")},
      {QUrl("https://a.example/x#f"), QUrl("https://a.example/x#g")},
      {QUrl("https://a.example/x"), QUrl("https://a.example/y")},
      {QUrl("https://u@a.example/x"), QUrl("https://a.example/x")},
  };
  for (const auto &[a, b] : cases) {
    SCOPED_TRACE((a.toString() + QStringLiteral(" | ") + b.toString()).toStdString());
    EXPECT_EQ(LinkAttribution(a) == LinkAttribution(b), a == b);
    // Hashes must match for equal links so that hashed sets find them; unequal links may share a
    // hash, so nothing is checked for them.
    if (a == b) {
      EXPECT_EQ(qHash(LinkAttribution(a)), qHash(LinkAttribution(b)));
    }
  }
}

namespace {

// The definitions of the range queries, offset by offset over hasAttributionAt.
AttributionSet allAtByDefinition(const AttributedSpans &s, int offset) {
  AttributionSet all, result;
  for (const auto &m : s.markers()) all.insert(m.attribution);
  for (const auto &a : all)
    if (s.hasAttributionAt(offset, a)) result.insert(a);
  return result;
}

QList<AttributionSpan> spansInRangeByDefinition(const AttributedSpans &s, int start, int end) {
  QList<AttributionSpan> result;
  // Spans come in the order of the offset at which the range first meets them, and a span already
  // seen at an earlier offset is not added again.
  for (int i = start; i <= end; ++i)
    for (const auto &a : allAtByDefinition(s, i)) {
      const auto span = s.expandAttributionToSpan(a, i);
      if (!result.contains(span)) result.append(span);
    }
  return result;
}

// The runs cover the text in order, split where a marker starts a span or one ends before,
// and hold what each of their offsets holds.
void expectRunsByDefinition(const AttributedSpans &s, int length) {
  // Offset 0 begins a run without a marker. Ends are inclusive, so a span that ends at 4 splits
  // the text at 5.
  QSet<int> splits{0};
  for (const auto &m : s.markers()) splits.insert(m.isStart() ? m.offset : m.offset + 1);
  int next = 0;
  for (const auto &run : s.collapseSpans(length)) {
    ASSERT_EQ(run.start, next) << s.markersToString().toStdString();
    next = run.end + 1;
    for (int i = run.start; i <= run.end; ++i) {
      // A run has to start at a split and may hold none further in, so runs that could be longer
      // or should be divided both fail.
      EXPECT_EQ(splits.contains(i), i == run.start) << i << s.markersToString().toStdString();
      EXPECT_EQ(run.attributions.values(), allAtByDefinition(s, i).values()) << i << s.markersToString().toStdString();
    }
  }
  EXPECT_EQ(next, length);
}

const Attribution linkA = LinkAttribution(QUrl("https://a.example/"));
const Attribution linkB = LinkAttribution(QUrl("https://b.example/"));

struct Added {
  Attribution attribution;
  int start, end;
};

// A deterministic sequence of additions over a text of `length` characters.
QList<Added> randomAdditions(std::mt19937 &random, int length, int count,
                             const QList<Attribution> &pool = {bold, italics, linkA, linkB}) {
  QList<Added> out;
  for (int i = 0; i < count; ++i) {
    // The generator's output is fixed by the C++ standard while that of the distributions is not,
    // so plain remainders keep the sequence alike between platforms. Ranges are one to six
    // characters long and are cut at the end of the text.
    const int start = int(random() % length);
    const int end = std::min(length - 1, start + int(random() % 6));
    out.append({pool[int(random() % pool.size())], start, end});
  }
  return out;
}

// Adds the spans one by one and all at once: the same markers in the same
// list order (not only the same spans), or the same refusal.
void expectBulkBuildEqualsAddingInTurn(const QList<Added> &additions, int round) {
  AttributedSpans inTurn;
  QList<AttributionSpan> bulk;
  for (const Added &a : additions) {
    // The span joins the bulk list before it is added, so after a refusal the list ends with the
    // refused span and the bulk build has to throw as well.
    bulk.append({a.attribution, a.start, a.end});
    try {
      inTurn.addAttribution(a.attribution, a.start, a.end);
    } catch (const IncompatibleOverlappingAttributionsException &) {
      EXPECT_THROW(AttributedSpans::fromAddedSpans(bulk), IncompatibleOverlappingAttributionsException) << round;
      return;
    }
  }
  EXPECT_EQ(AttributedSpans::fromAddedSpans(bulk).markers(), inTurn.markers()) << round;
}

}  // namespace

TEST(AttributedSpans, BulkBuildEqualsAddingInTurn) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    expectBulkBuildEqualsAddingInTurn(randomAdditions(random, 12, 1 + round % 8), round);
  }
}

TEST(AttributedSpans, BulkBuildOfManySpansInStartOrderEqualsAddingInTurn) {
  // More spans than are compared pairwise, in the order of their starts as a reading gives
  // them: sparse ones stay apart, dense ones overlap, touch and conflict.
  std::mt19937 random(13);
  for (int round = 0; round < 300; ++round) {
    // Short and long texts take turns, with 65 to 164 spans each, which makes them dense or
    // sparse.
    const int length = round % 2 ? 2000 : 300;
    auto additions = randomAdditions(random, length, 65 + round % 100);
    std::stable_sort(additions.begin(), additions.end(), [](const Added &a, const Added &b) { return a.start < b.start; });
    // In every third round two neighbours change places, so that input slightly out of order is
    // covered. The index stays below 61 and the list has at least 65 entries.
    if (round % 3 == 0) std::swap(additions[round % 60], additions[round % 60 + 1]);
    expectBulkBuildEqualsAddingInTurn(additions, round);
  }
}

TEST(AttributedSpans, RangeQueriesAgreeWithTheirOffsetByOffsetDefinitions) {
  // A few attributions, and more than a text looks up in a list: thirty links, each as two
  // values made apart.
  QList<Attribution> many{bold, italics};
  for (int k = 0; k < 60; ++k) many.append(LinkAttribution(QUrl(QStringLiteral("https://%1.example/").arg(k / 2))));
  const struct {
    QList<Attribution> pool;
    int length, fewestAdded, mostAdded, rounds;
  } texts[] = {{{bold, italics, linkA, linkB}, 14, 1, 7, 1500}, {many, 240, 120, 160, 30}};
  std::mt19937 random(11);
  for (const auto &t : texts) {
    const int length = t.length;
    for (int round = 0; round < t.rounds; ++round) {
      AttributedSpans s;
      for (const Added &a : randomAdditions(random, length, t.fewestAdded + round % (t.mostAdded - t.fewestAdded + 1), t.pool)) {
        try {
          // On average half of the steps add, a quarter remove and a quarter toggle. A refused
          // link is skipped, and the round goes on with the text as it was.
          switch (random() % 4) {
            case 0: s.removeAttribution(a.attribution, a.start, a.end); break;
            case 1: s.toggleAttribution(a.attribution, a.start, a.end); break;
            default: s.addAttribution(a.attribution, a.start, a.end);
          }
        } catch (const IncompatibleOverlappingAttributionsException &) {
        }
      }
      if (round % 3 == 0) s.contractAttributions(int(random() % length), 1 + int(random() % 3));
      // The offsets -1 and length lie just outside the text and are asked as well.
      for (int i = -1; i <= length; ++i)
        ASSERT_EQ(s.getAllAttributionsAt(i).values(), allAtByDefinition(s, i).values());
      const int start = int(random() % length), end = start + int(random() % 5);
      EXPECT_EQ(s.getAttributionSpansInRange([](const Attribution &) { return true; }, start, end),
                spansInRangeByDefinition(s, start, end));
      for (const auto &a : {t.pool[0], t.pool[2]}) {
        bool within = false;
        for (int i = start; i <= end; ++i) within = within || s.hasAttributionAt(i, a);
        EXPECT_EQ(s.hasAttributionsWithin({a}, start, end), within);
      }
      try {
        expectRunsByDefinition(s, length);
      } catch (const std::runtime_error &) {
      }
    }
  }
}

// Marker lists as stored texts and older edits left them: in offset order, but at one offset
// in any order, with spans of one attribution apart, adjoining, of one character, touching at
// an offset, or without an end; equal links as values of their own.
TEST(AttributedSpans, CollapsedRunsOfAnyMarkerOrderAtOneOffset) {
  std::mt19937 random(5);
  const int length = 16;
  const QList<Attribution> pool{bold, italics, linkA, LinkAttribution(QUrl("https://a.example/")), linkB};
  for (int round = 0; round < 3000; ++round) {
    QList<SpanMarker> markers;
    for (int k = 0; k < 1 + round % 5; ++k) {
      const Attribution &a = pool[int(random() % pool.size())];
      // Spans of one attribution follow each other from left to right and may begin past the end
      // of the text. The next start lies zero or more offsets behind the last end, which gives the
      // touching, adjoining and separate spans.
      for (int at = int(random() % 4); at < length + 2; at += int(random() % 5)) {
        const int end = at + int(random() % 3);
        markers.append({a, at, SpanMarkerType::start});
        // About one end in sixteen is left out, which gives a start without its partner.
        if (random() % 16 != 0) markers.append({a, end, SpanMarkerType::end});
        at = end + int(random() % 3);
      }
    }
    std::shuffle(markers.begin(), markers.end(), random);
    const AttributedSpans s(markers);  // sorted by offset, the shuffled order kept at one offset
    expectRunsByDefinition(s, length);
  }
}

// The given attributions are found among many shared values, some equal to them but made apart,
// some missing from the text; each must hold somewhere in the range.
TEST(AttributedSpans, WithinAsksEveryGivenAttributionAmongManyValues) {
  QList<Attribution> pool{bold, italics, NamedAttribution("bold"), underlineAttribution};
  for (int k = 0; k < 20; ++k) pool.append(LinkAttribution(QUrl(QStringLiteral("https://%1.example/").arg(k / 2))));
  std::mt19937 random(3);
  const int length = 120;
  for (int round = 0; round < 200; ++round) {
    AttributedSpans s;
    // The slices skip underline and the last four links, so some of the attributions asked for
    // below may be missing from the text.
    for (const Added &a : randomAdditions(random, length, 40 + round % 40, pool.mid(0, 3) + pool.mid(4, 16))) {
      try {
        s.addAttribution(a.attribution, a.start, a.end);
      } catch (const IncompatibleOverlappingAttributionsException &) {
      }
    }
    AttributionSet given;
    // At least one attribution is drawn, since an empty set would count as false in the query and
    // as true in the loop below.
    for (int k = 0; k < 1 + round % 3; ++k) given.insert(pool[int(random() % pool.size())]);
    const int start = int(random() % length), end = start + int(random() % 60);
    bool within = true;
    for (const Attribution &a : given) {
      bool found = false;
      for (int i = start; i <= end; ++i) found = found || s.hasAttributionAt(i, a);
      within = within && found;
    }
    EXPECT_EQ(s.hasAttributionsWithin(given, start, end), within) << round;
  }
}
