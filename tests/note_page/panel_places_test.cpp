// Places and texts of the panels over the text layer.
#include "note_page/panel_places.h"

#include <gtest/gtest.h>

using namespace panel_places;

// A box goes below its line, above it when the room below (less the round
// buttons' band) is too small, and as low as it fits when neither side has room;
// it never leaves the area. Left comes from the layout rectangle, top and
// bottom from the line in the area.
TEST(PanelPlaces, PanelsSitBesideTheirLineInsideTheAreaAboveTheButtons) {
  struct Case {
    const char *name;
    QRectF rect, line;
    QSize area;
    QPoint insert, select, emoji;
  };
  const QSize area(1000, 700);
  const QList<Case> cases{
      {"below the line", QRectF(100, 600, 2, 20), QRectF(184, 100, 2, 20), area, {150, 130}, {100, 130}, {120, 130}},
      {"above a low line", QRectF(100, 600, 2, 20), QRectF(184, 580, 2, 20), area, {150, 150}, {100, 520}, {120, 320}},
      {"no room either side", QRectF(100, 0, 2, 20), QRectF(184, 300, 2, 20), QSize(1000, 520), {150, 38}, {100, 330}, {120, 40}},
      {"pinned at the right", QRectF(800, 0, 2, 20), QRectF(884, 100, 2, 20), area, {570, 130}, {624, 130}, {626, 130}},
      {"title button", QRectF(QPointF(66, 0), QPointF(0, 0)), QRectF(QPointF(150, 80), QPointF(84, 80)), area,
       {116, 90}, {66, 90}, {86, 90}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Anchor a{c.rect, c.line, c.area};
    EXPECT_EQ(insertPanel(a, {kInsertWidth, 420}), c.insert);
    EXPECT_EQ(selectBar(a, {376, 50}), c.select);
    EXPECT_EQ(linkBar(a, {376, 50}), c.select);
    EXPECT_EQ(emojiPanel(a, {374, 250}), c.emoji);
  }
  EXPECT_EQ(insertPanel(std::nullopt, {kInsertWidth, 420}), QPoint(40, 0));
  EXPECT_EQ(selectBar(std::nullopt, {376, 50}), QPoint(0, 0));
  EXPECT_EQ(insertPanelHeight(30), 420);
  EXPECT_EQ(insertPanelHeight(3), 124);
}

TEST(PanelPlaces, EntryTexts) {
  const QList<tools::ToolEntry> &list = tools::toolList();
  auto entry = [&](const QString &type) {
    for (const tools::ToolEntry &e : list)
      if (e.type == type) return e;
    return tools::ToolEntry{};
  };
  EXPECT_EQ(selectTooltip(entry("link")), "超链接/笔记（Ctrl + L | [txt](url) + 空格）");
  EXPECT_EQ(selectTooltip(entry("clearTxt")), "清除文本样式（Ctrl + R）");
  EXPECT_EQ(insertHint(entry("emoji")), QStringList({" ( ", "Ctrl + J", " )"}));
  EXPECT_EQ(insertHint(entry("image")), QStringList({" ( ", "Ctrl + M", " | ", "![alt](url) + 空格", " )"}));
  // The selection bar's entries: from the link entry to the text-style eraser.
  EXPECT_EQ(list.at(kSelectFirst).type, "link");
  EXPECT_EQ(list.last().type, "clearTxt");
  EXPECT_EQ(linkKind("korvane://abc"), "note");
  EXPECT_EQ(linkKind("https://example.com"), "web");
  EXPECT_EQ(linkText(""), "URL格式不合规");
}
