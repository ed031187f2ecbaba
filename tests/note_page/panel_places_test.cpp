// Places and texts of the panels over the text layer.
#include "note_page/panel_places.h"

#include <gtest/gtest.h>

using namespace panel_places;

TEST(PanelPlaces, InsertPopupFollowsTheCaretAndStaysInsideTheArea) {
  struct Case {
    const char *name;
    std::optional<QRectF> rect;
    double scroll, width, height;
    QPoint expected;
  };
  const QList<Case> cases{
      {"room on the right", QRectF(100, 600, 2, 20), 500, 1200, 800, {150, 168}},
      {"pinned at the right", QRectF(800, 600, 2, 20), 500, 1200, 800, {770, 168}},
      {"pinned at the bottom", QRectF(100, 900, 2, 20), 500, 1200, 800, {150, 340}},
      {"narrow area", QRectF(100, 0, 2, 20), 0, 300, 800, {0, 68}},
      {"low area", QRectF(10, 0, 2, 20), 0, 1200, 300, {60, 0}},
      {"no rectangle", std::nullopt, 0, 1200, 800, {40, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(insertPanel(c.rect, c.scroll, c.width, c.height), c.expected);
  }
  EXPECT_EQ(insertPanelHeight(30), 420);
  EXPECT_EQ(insertPanelHeight(3), 124);
}

TEST(PanelPlaces, BarsSitUnderTheirRectangleNeverAboveTheArea) {
  struct Case {
    const char *name;
    std::optional<QRectF> rect;
    double scroll;
    QPoint select, link, emoji;
  };
  const QList<Case> cases{
      {"in view", QRectF(120, 300, 0, 20), 100, {120, 250}, {120, 250}, {140, 350}},
      {"scrolled past", QRectF(120, 300, 0, 20), 600, {120, 0}, {120, 0}, {140, 0}},
      {"title button", QRectF(QPointF(66, 0), QPointF(0, 0)), 40, {66, 10}, {66, 10}, {86, 110}},
      {"none", std::nullopt, 0, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectBar(c.rect, c.scroll), c.select);
    EXPECT_EQ(linkBar(c.rect, c.scroll), c.link);
    EXPECT_EQ(emojiPanel(c.rect, c.scroll), c.emoji);
  }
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
