/*
 * Builds small formatted texts with styled() and compares the text and spans that copying,
 * inserting, removing, appending, formatting and styling give back. Expected spans count both
 * ends, so {"bold", 0, 1} covers two characters, while copyText and removeRegion take an end that
 * is left out. Editing calls such as insertString hand back a new object to inspect, whereas
 * addAttribution and clearAttributions change the text they are called on.
 */
#include "test_helpers.h"

#include <gtest/gtest.h>

using Spans = QList<std::tuple<QString, int, int>>;

TEST(AttributedText, CopyText) {
  const auto t = styled("abcdefg", {{boldAttribution, 0, 3}});
  // The end 5 is left out, giving "cde". Bold covers source offsets 0 to 3, so only 'c' and 'd'
  // keep it, and their offsets are counted from the start of the copy: 2 to 3 becomes 0 to 1.
  const auto a = t->copyText(2, 5);
  EXPECT_EQ(a->text(), "cde");
  EXPECT_EQ(spansOf(*a), Spans({{"bold", 0, 1}}));
  EXPECT_EQ(spansOf(*t->copyText(2)), Spans({{"bold", 0, 1}}));
  EXPECT_EQ(*t->copyText(3, 3), AttributedText());
  EXPECT_EQ(*t->copyText(7), AttributedText());  // an empty copy carries no formatting
  // A start of 7 equals the length and gives an empty copy. One past that throws, as does an end
  // beyond the length; neither is clamped.
  EXPECT_THROW(t->copyText(8), std::out_of_range);
  EXPECT_THROW(t->copyText(2, 9), std::out_of_range);
}

TEST(AttributedText, InsertString) {
  struct Case {
    QString base;
    // First and last bold offsets of the base, both included; nullopt leaves the base plain.
    std::optional<std::tuple<int, int>> boldSpan;
    QString insert;
    int at;
    // Formatting for the inserted characters. They do not inherit from the text around them, so an
    // empty set inside bold text splits the bold.
    AttributionSet apply;
    QString text;
    Spans spans;
  };
  // In the first row bold 0 to 3 is cut at offset 2: the left half stays at 0 to 1, and the right
  // half moves by the two inserted characters from 2 to 3 to 4 to 5. Applying bold to the insert,
  // as in the second row, closes that gap into a single span. An empty insert adds no span even
  // when attributions are passed.
  const QList<Case> cases = {
      {"abcd", std::tuple{0, 3}, "XY", 2, {}, "abXYcd", {{"bold", 0, 1}, {"bold", 4, 5}}},
      {"abcd", std::tuple{0, 3}, "XY", 2, {boldAttribution}, "abXYcd", {{"bold", 0, 5}}},
      {"", std::nullopt, "hi", 0, {italicsAttribution}, "hi", {{"italics", 0, 1}}},
      {"abcd", std::tuple{0, 1}, "X", 2, {boldAttribution}, "abXcd", {{"bold", 0, 2}}},  // joins at the seam
      {"abcd", std::nullopt, "", 2, {boldAttribution}, "abcd", {}},
      {"abcd", std::tuple{2, 3}, "X", 4, {}, "abcdX", {{"bold", 2, 3}}},
  };
  for (const auto &c : cases) {
    auto base = AttributedText::create(c.base);
    if (c.boldSpan) base->spans().addAttribution(boldAttribution, std::get<0>(*c.boldSpan), std::get<1>(*c.boldSpan));
    const auto result = base->insertString(c.insert, c.at, c.apply);
    EXPECT_EQ(result->text(), c.text);
    EXPECT_EQ(spansOf(*result), c.spans) << c.text.toStdString();
    EXPECT_EQ(base->text(), c.base);  // receiver unchanged
  }
}

TEST(AttributedText, RemoveRegionAndAppend) {
  // Removes 'b' and 'c'. Italics covered 'c', 'd' and 'e', so the two survivors move from offsets
  // 3 and 4 to 1 and 2.
  const auto r = styled("abcdef", {{italicsAttribution, 2, 4}})->removeRegion(1, 3);
  EXPECT_EQ(r->text(), "adef");
  EXPECT_EQ(spansOf(*r), Spans({{"italics", 1, 2}}));

  const auto joined = styled("ab", {{boldAttribution, 0, 1}})->copyAndAppend(*styled("cd", {{boldAttribution, 0, 1}}));
  EXPECT_EQ(joined->text(), "abcd");
  // Two markers mean one start and one end: the bold end at 1 and the bold start at 2 were merged
  // at the join. Spans left merely side by side would give four.
  EXPECT_EQ(joined->spans().markers().size(), 2);
  const auto separate = styled("ab", {{boldAttribution, 0, 1}})->copyAndAppend(*styled("cd", {{italicsAttribution, 0, 1}}));
  EXPECT_EQ(spansOf(*separate), Spans({{"bold", 0, 1}, {"italics", 2, 3}}));
}

TEST(AttributedText, FormattingNotifiesExceptClear) {
  auto t = styled("abcdefghij", {{boldAttribution, 0, 9}});
  int notified = 0;
  t->addListener([&] { ++notified; });
  // Here the range includes its last offset, so 2 to 5 loses bold and the rest stays at 0 to 1 and
  // 6 to 9. The spans change without a listener call; a caller that relies on notifications will
  // not hear of it.
  t->clearAttributions({2, 5});
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(spansOf(*t), Spans({{"bold", 0, 1}, {"bold", 6, 9}}));
  t->addAttribution(italicsAttribution, {0, 1});
  EXPECT_EQ(notified, 1);
}

TEST(AttributedText, VisitAttributions) {
  QStringList calls;
  styled("abcdef", {{boldAttribution, 2, 3}})
      ->visitAttributions([&](const AttributedText &, int i, const AttributionSet &set, AttributionVisitEvent e) {
        calls << QString("%1 %2 %3").arg(i).arg(set.size()).arg(e == AttributionVisitEvent::start ? "s" : "e");
      });
  // The text falls into three runs, 0 to 1, 2 to 3 and 4 to 5. A run is reported twice, at its
  // first and at its last included offset, and unformatted runs are reported too, with a set of
  // size 0.
  EXPECT_EQ(calls, QStringList({"0 0 s", "1 0 e", "2 1 s", "3 1 e", "4 0 s", "5 0 e"}));
  int none = 0;
  AttributedText().visitAttributions([&](auto &&...) { ++none; });
  EXPECT_EQ(none, 0);
}

TEST(AttributedText, ComputeTextSpan) {
  auto style = [](const AttributionSet &set) {
    QTextCharFormat f;
    f.setFontWeight(set.contains(boldAttribution) ? QFont::Bold : QFont::Normal);
    return f;
  };
  const auto empty = AttributedText().computeTextSpan(style);
  EXPECT_TRUE(empty.text.isEmpty());
  EXPECT_TRUE(empty.formats.isEmpty());

  const auto plain = AttributedText("abc").computeTextSpan(style);
  // Text without attributions still gets one format over its whole length, because the style
  // callback is asked about the empty set as well.
  ASSERT_EQ(plain.formats.size(), 1);
  EXPECT_EQ(plain.formats[0].length, 3);

  const auto s = styled("abcdef", {{boldAttribution, 2, 3}})->computeTextSpan(style);
  ASSERT_EQ(s.formats.size(), 3);
  EXPECT_EQ(s.formats[1].start, 2);
  // Formats carry a start and a length, not an end: bold offsets 2 to 3 become start 2, length 2.
  EXPECT_EQ(s.formats[1].length, 2);
  EXPECT_EQ(s.formats[1].format.fontWeight(), QFont::Bold);

  // A broken marker list shows no text instead of failing.
  AttributedText broken("abc", AttributedSpans({{boldAttribution, -1, SpanMarkerType::start}}));
  const auto b = broken.computeTextSpan(style);
  EXPECT_TRUE(b.text.isEmpty());
}

TEST(AttributedText, EqualityIgnoresMarkerOrder) {
  AttributedText a("ab", AttributedSpans({{boldAttribution, 0, SpanMarkerType::start},
                                          {italicsAttribution, 0, SpanMarkerType::start},
                                          {boldAttribution, 1, SpanMarkerType::end},
                                          {italicsAttribution, 1, SpanMarkerType::end}}));
  AttributedText b("ab", AttributedSpans({{italicsAttribution, 0, SpanMarkerType::start},
                                          {boldAttribution, 0, SpanMarkerType::start},
                                          {italicsAttribution, 1, SpanMarkerType::end},
                                          {boldAttribution, 1, SpanMarkerType::end}}));
  // The two lists differ just in the order of markers that share an offset, so equality is shown
  // for that case and not for markers at different offsets.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, AttributedText("ab"));
}
