// The layer order for each layer on top, the version classes and the old-note offset.
#include "note_page/layer_order.h"

#include <gtest/gtest.h>

using note_page::PageLayer;
using note_page::layerStack;
using note_page::topLayer;
using note_page::VersionClass;
using note_page::versionClass;
using note_page::oldNoteOffset;
using L = PageLayer;

// Each expected list runs from the bottom layer to the top one. The layer named by the mode is
// moved to the end and the others keep the order tiles, textBoard, flow, mind, paintBg,
// paintBoard, so paintBg stays right beneath paintBoard. A name that is not known, such as
// "SOMETHING", gives the same stack as "TEXT".
TEST(LayerOrder, StackForEachLayerOnTop) {
  struct Case {
    QString mode;
    // When true, the mind layer is also listed while another layer is on top.
    bool mind;
    QList<L> stack;
  };
  const Case cases[] = {
      {"TEXT", false, {L::tiles, L::flow, L::paintBg, L::paintBoard, L::textBoard}},
      {"TEXT", true, {L::tiles, L::flow, L::mind, L::paintBg, L::paintBoard, L::textBoard}},
      {"PAINT", false, {L::tiles, L::textBoard, L::flow, L::paintBg, L::paintBoard}},
      {"PAINT", true, {L::tiles, L::textBoard, L::flow, L::mind, L::paintBg, L::paintBoard}},
      {"FLOW", false, {L::tiles, L::textBoard, L::paintBg, L::paintBoard, L::flow}},
      {"FLOW", true, {L::tiles, L::textBoard, L::mind, L::paintBg, L::paintBoard, L::flow}},
      // The mind map on top is there even when it is the untouched default.
      {"MIND", false, {L::tiles, L::textBoard, L::flow, L::paintBg, L::paintBoard, L::mind}},
      {"SOMETHING", false, {L::tiles, L::flow, L::paintBg, L::paintBoard, L::textBoard}},
  };
  for (const Case &c : cases) EXPECT_EQ(layerStack(layerFromName(c.mode), c.mind), c.stack) << c.mode.toStdString() << c.mind;
  EXPECT_EQ(topLayer(EditorLayer::paint), L::paintBoard);
  EXPECT_EQ(topLayer(EditorLayer::text), L::textBoard);
}

TEST(LayerOrder, VersionClassesAndOffset) {
  struct Case {
    QString version;
    // The two flags are checked separately because an empty version sets both. In this table 2.1.1
    // is still old, 2.1.2 to 2.6.9 are middle, and 2.7.0, 3.0.0 and unparsable text are neither.
    bool old, middle;
  };
  const Case cases[] = {
      {"", true, true},        {"2.0.5", true, false},  {"2.1.1", true, false}, {"2.1.2", false, true},
      {"2.3.0", false, true},  {"2.6.9", false, true},  {"2.7.0", false, false}, {"3.0.0", false, false},
      {"2.x.0", false, false}, {"beta", false, false},
  };
  for (const Case &c : cases) {
    const VersionClass v = versionClass(c.version);
    EXPECT_EQ(v.old, c.old) << c.version.toStdString();
    EXPECT_EQ(v.middle, c.middle) << c.version.toStdString();
  }
  // The offset needs both an old version and the true flag, and an empty version counts as old
  // here too.
  EXPECT_EQ(oldNoteOffset("2.0.5", true), 26);
  EXPECT_EQ(oldNoteOffset("2.0.5", false), 0);
  EXPECT_EQ(oldNoteOffset("", true), 26);
  EXPECT_EQ(oldNoteOffset("2.3.0", true), 0);
  EXPECT_EQ(oldNoteOffset("2.7.0", true), 0);
}
