/*
 * Drives a TextController through text and selection changes and checks that a listener runs once
 * when the value changes, not at all when it stays equal, and only after the new value can be
 * read.
 */
#include "base/text_controller.h"

#include <gtest/gtest.h>

namespace {
struct Counted {
  TextController c;
  int calls = 0;
  Counted() { c.addListener([this] { ++calls; }); }
};
}  // namespace

TEST(TextController, NotifiesOncePerChangeOfTheValue) {
  struct Step {
    const char *what;
    std::function<void(TextController &)> act;
    int calls;
    TextValue after;
  };
  // The steps share one controller, so each starts from the value the previous one left. The
  // number is the calls that step adds, not a running total. For "ab", setSelection(9, -3) gives 2
  // and 0: each offset is clamped to 0..2 and their order is kept.
  const std::vector<Step> steps = {
      {"type a", [](TextController &c) { c.setText("a"); }, 1, {"a", 1, 1}},
      {"same text again", [](TextController &c) { c.setText("a"); }, 0, {"a", 1, 1}},
      {"text and caret in one value", [](TextController &c) { c.setValue({"ab", 2, 2}); }, 1, {"ab", 2, 2}},
      {"caret moves, text unchanged", [](TextController &c) { c.setSelection(0, 0); }, 1, {"ab", 0, 0}},
      {"selection", [](TextController &c) { c.setSelection(0, 2); }, 1, {"ab", 0, 2}},
      {"offsets past the end are clamped", [](TextController &c) { c.setSelection(9, -3); }, 1, {"ab", 2, 0}},
      {"clear", [](TextController &c) { c.clear(); }, 1, {"", 0, 0}},
      {"clear when empty", [](TextController &c) { c.clear(); }, 0, {"", 0, 0}},
      // Offsets count UTF-16 units: an emoji is two.
      {"surrogate pair", [](TextController &c) { c.setText(QString::fromUtf8("😀")); }, 1, {QString::fromUtf8("😀"), 2, 2}},
  };
  Counted t;
  for (const Step &s : steps) {
    const int before = t.calls;
    s.act(t.c);
    EXPECT_EQ(t.calls - before, s.calls) << s.what;
    EXPECT_EQ(t.c.value(), s.after) << s.what;
  }
}

TEST(TextController, ListenerSeesTheNewValue) {
  TextController c;
  TextValue seen;
  c.addListener([&] { seen = c.value(); });
  c.setValue({"xyz", 1, 3});
  EXPECT_EQ(seen, (TextValue{"xyz", 1, 3}));
}
