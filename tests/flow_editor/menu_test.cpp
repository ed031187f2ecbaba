// The catalogue of default shapes.
#include "flow_editor/shapes/menu.h"

#include <gtest/gtest.h>

namespace {

TEST(Catalogue, SizesTextsAndAlignments) {
  struct Case {
    const char *type;
    QSizeF size, minSize;
    const char *text;
    Alignment alignment;
  };
  // Size and minimum are separate columns because they differ for several types: a lane starts at
  // 160 x 400 with a minimum of 60 x 120. The last row pins the fallback: an unknown type still
  // yields an entry, with the same values as "rect", so callers get no null pointer for it.
  const Case cases[] = {
      {"rect", {100, 60}, {100, 60}, "", Alignment::center},
      {"no_corner_rect", {100, 60}, {100, 60}, "", Alignment::center},
      {"text", {100, 60}, {100, 60}, "文本", Alignment::center},
      {"horizontal", {200, 60}, {100, 60}, "横线", Alignment::center},
      {"horizontal_arrow_left", {100, 60}, {100, 60}, "消息", Alignment::center},
      {"comment_left", {100, 60}, {100, 60}, "注释", Alignment::center},
      {"remark", {100, 60}, {100, 60}, "备注", Alignment::center},
      {"vertical", {60, 100}, {30, 60}, "竖线", Alignment::center},
      {"lane", {160, 400}, {60, 120}, "泳道", Alignment::topCenter},
      {"lane_horizontal", {400, 160}, {60, 30}, "泳道", Alignment::centerLeft},
      {"lane_life", {160, 400}, {60, 120}, "对象", Alignment::topCenter},
      {"lane_active", {26, 100}, {16, 60}, "焦点", Alignment::center},
      {"lane_block", {300, 120}, {100, 40}, "片段", Alignment::topLeft},
      {"lane_user", {80, 80}, {50, 50}, "", Alignment::bottomCenter},
      {"junction", {16, 16}, {4, 4}, "", Alignment::center},
      {"no such type", {100, 60}, {100, 60}, "", Alignment::center},
  };
  for (const Case &c : cases) {
    const auto entry = menu::getComponentData(QString::fromUtf8(c.type), menu::Theme::light());
    EXPECT_EQ(entry->type, QString::fromUtf8(c.type));
    EXPECT_EQ(entry->size, c.size) << c.type;
    EXPECT_EQ(entry->minSize, c.minSize) << c.type;
    // The labels hold Chinese characters, so the expected text must be decoded as UTF-8 before it
    // is compared.
    EXPECT_EQ(entry->dynamicData().text(), QString::fromUtf8(c.text)) << c.type;
    EXPECT_EQ(entry->dynamicData().textAlignment(), c.alignment) << c.type;
    // The catalogue leaves an entry at the origin; the place on the canvas is given only when the
    // entry is dropped.
    EXPECT_EQ(entry->position, QPointF(0, 0));
  }
}

TEST(Catalogue, ColoursComeFromTheTheme) {
  struct Case {
    const char *type;
    menu::Theme theme;
    QRgb fill, border, text;
    double borderWidth;
  };
  // Colours are 0xAARRGGBB, and a theme is written as fill, then ink. Border and text follow the
  // ink, as the third row shows with a custom fill. Two types depart from this: "lane_user" has a
  // fully transparent fill, and "junction" stays black without a border even in the dark theme,
  // while its text still takes the ink.
  const Case cases[] = {
      {"rect", menu::Theme::light(), 0xFFFFFFFF, 0xFF000000, 0xFF000000, 2.0},
      {"rect", menu::Theme::dark(), 0xFF1E1E1E, 0xFFFFFFFF, 0xFFFFFFFF, 2.0},
      {"rect", {0xFFFAF3E2, 0xFF000000}, 0xFFFAF3E2, 0xFF000000, 0xFF000000, 2.0},
      {"lane_user", menu::Theme::dark(), 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 2.0},
      {"junction", menu::Theme::dark(), 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0.0},
  };
  for (const Case &c : cases) {
    const auto entry = menu::getComponentData(QString::fromUtf8(c.type), c.theme);
    const StyleRecord &r = entry->dynamicData();
    EXPECT_EQ(r.color(), c.fill) << c.type;
    EXPECT_EQ(r.borderColor(), c.border) << c.type;
    EXPECT_EQ(r.textColor(), c.text) << c.type;
    EXPECT_EQ(r.borderWidth(), c.borderWidth) << c.type;
    EXPECT_EQ(r.textSize(), 12.0);
    EXPECT_FALSE(r.textBold());
    EXPECT_FALSE(r.isHighlightVisible());
  }
}

TEST(Catalogue, EveryEntryIsNew) {
  const auto a = menu::getComponentData("rect", menu::Theme::light());
  const auto b = menu::getComponentData("rect", menu::Theme::light());
  // Both entries are alive when their records' addresses are compared, so different addresses
  // prove separate records. If two calls shared one, recolouring an entry would also change the
  // other.
  EXPECT_NE(a->id, b->id);
  EXPECT_NE(&a->dynamicData(), &b->dynamicData());
}

}  // namespace
