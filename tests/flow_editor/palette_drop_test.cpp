// What a palette drop adds to the flowchart: components of the drop sizes
// with a copy of the entry's record, free links for the line types, the
// z-order of lanes, and nothing else.
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/policy/palette_drop.h"
#include "flow_editor/shapes/menu.h"

#include <gtest/gtest.h>

namespace {

class PaletteDrop : public ::testing::Test {
protected:
  PaletteDrop() : context(policy) { policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart")); }

  QString drop(const QString &type, QPointF at, const menu::Theme &theme = menu::Theme::light()) {
    return palette_drop::onAcceptWithDetails(policy, *menu::getComponentData(type, theme), at, theme.ink);
  }
  CanvasModel &model() { return context.canvasModel(); }

  FlowPolicySet policy;
  DiagramEditorContext context;
};

TEST_F(PaletteDrop, ComponentsTakeTheDropSizesAndACopyOfTheEntrysRecord) {
  struct Case {
    const char *type;
    QSizeF size, minSize;
    const char *text;
  };
  const Case cases[] = {
      // The palette entry of "rect" has minimum 100 x 60; the drop gives 60 x 30.
      {"rect", {100, 60}, {60, 30}, ""},
      {"hexagon_vertical", {100, 60}, {60, 30}, ""},
      {"text", {100, 60}, {60, 30}, "文本"},
      {"comment", {100, 60}, {60, 30}, "注释"},
      {"remark_left", {100, 60}, {60, 30}, "备注"},
      {"lane", {160, 400}, {60, 120}, "泳道"},
      // The feedback of "lane_life" is 160 x 400; the shape is half as wide.
      {"lane_life", {80, 400}, {30, 120}, "对象"},
      {"lane_active", {26, 100}, {16, 60}, "焦点"},
      {"lane_horizontal", {400, 160}, {60, 30}, "泳道"},
      {"lane_block", {300, 120}, {100, 40}, "片段"},
      {"lane_user", {80, 80}, {50, 50}, ""},
      // Only code can offer a type the catalogue does not name: process defaults.
      {"no such type", {100, 60}, {60, 30}, ""},
  };
  for (const Case &c : cases) {
    const QString type = QString::fromUtf8(c.type);
    const auto entry = menu::getComponentData(type, menu::Theme::light());
    const QString id = palette_drop::onAcceptWithDetails(policy, *entry, QPointF(30, 40), 0xFF000000);
    const ComponentData *added = model().findComponent(id);
    ASSERT_TRUE(added) << c.type;
    EXPECT_NE(id, entry->id) << c.type;
    EXPECT_EQ(added->type, type);
    EXPECT_EQ(added->position, QPointF(30, 40)) << c.type;
    EXPECT_EQ(added->size, c.size) << c.type;
    EXPECT_EQ(added->minSize, c.minSize) << c.type;
    const StyleRecord &r = added->dynamicData();
    EXPECT_EQ(r.text(), QString::fromUtf8(c.text)) << c.type;
    EXPECT_EQ(r.textAlignment(), entry->dynamicData().textAlignment()) << c.type;
    EXPECT_EQ(r.color(), entry->dynamicData().color()) << c.type;
    EXPECT_FALSE(r.isHighlightVisible());
  }
  EXPECT_EQ(model().links().size(), 0);
}

TEST_F(PaletteDrop, LineTypesAddFreeLinksInTheInkOfTheDrop) {
  struct Case {
    const char *type;
    QList<QPointF> points;
    LineType line;
    ArrowType arrow;
  };
  const QPointF p(200, 100);
  const Case cases[] = {
      {"horizontal", {p + QPointF(0, 64), p + QPointF(200, 64)}, LineType::solid, ArrowType::none},
      {"horizontal_arrow", {p + QPointF(0, 60), p + QPointF(120, 60)}, LineType::solid, ArrowType::pointedArrow},
      // Drawn from the right end: the arrow at the last point is at the left.
      {"horizontal_arrow_left", {p + QPointF(120, 60), p + QPointF(0, 60)}, LineType::dashed, ArrowType::pointedArrow},
      {"arrow_round", {p, p + QPointF(60, 0), p + QPointF(60, 60), p + QPointF(0, 60)}, LineType::solid,
       ArrowType::pointedArrow},
      {"vertical", {QPointF(260, 100), QPointF(260, 220)}, LineType::solid, ArrowType::none},
  };
  for (const Case &c : cases) {
    const QString id = drop(QString::fromUtf8(c.type), p, menu::Theme::dark());
    ASSERT_TRUE(model().links().contains(id)) << c.type;
    const LinkData &l = *model().links().value(id);
    EXPECT_TRUE(l.isFree()) << c.type;
    EXPECT_EQ(l.linkPoints, c.points) << c.type;
    EXPECT_EQ(l.linkStyle.lineType, c.line) << c.type;
    EXPECT_EQ(l.linkStyle.arrowType, c.arrow) << c.type;
    EXPECT_EQ(l.linkStyle.backArrowType, ArrowType::none);
    EXPECT_EQ(l.linkStyle.arrowSize, 5.0);
    EXPECT_EQ(l.linkStyle.backArrowSize, 5.0);
    EXPECT_EQ(l.linkStyle.lineWidth, 1.5);
    EXPECT_EQ(l.linkStyle.labelText, QString());
    EXPECT_EQ(l.linkStyle.color, 0xFFFFFFFFu) << c.type;
  }
  EXPECT_TRUE(model().components().isEmpty());
}

TEST_F(PaletteDrop, LanesGoBehindEverythingTheRestInFront) {
  const QString first = drop("lane", {0, 0});
  const QString second = drop("lane_horizontal", {10, 10});
  const QString rect = drop("rect", {20, 20});
  const QString focus = drop("lane_active", {30, 30});
  auto z = [&](const QString &id) { return model().getComponent(id).zOrder; };
  // The second lane lies one below the first.
  EXPECT_EQ(z(second), z(first) - 1);
  EXPECT_GT(z(rect), z(first));
  // The focus bar dropped on a lane lies in front of everything.
  for (const QString &other : {first, second, rect}) EXPECT_GT(z(focus), z(other));
}

TEST_F(PaletteDrop, ChangesNothingElse) {
  const QString kept = drop("rect", {0, 0});
  policy.setSelectedComponentId(kept);
  int notified = 0;
  const auto handle = model().addListener([&] { ++notified; });
  const QString id = drop("oval", {5, 5});
  model().removeListener(handle);
  EXPECT_GE(notified, 1);
  EXPECT_EQ(policy.selectedComponentId(), std::optional<QString>(kept));
  EXPECT_FALSE(policy.isMultipleSelectionOn);
  EXPECT_FALSE(model().getComponent(id).dynamicData().isHighlightVisible());
  EXPECT_EQ(model().getComponent(kept).position, QPointF(0, 0));
}

TEST_F(PaletteDrop, AShapeKeepsTheColoursOfThePaletteItCameFrom) {
  const auto entry = menu::getComponentData("rect", menu::Theme::dark());
  const QString id = palette_drop::onAcceptWithDetails(policy, *entry, {0, 0}, 0xFFFFFFFF);
  // The entry of a palette built later in the light theme changes nothing.
  entry->dynamicData().setColor(0xFFFFFFFF);
  const StyleRecord &r = model().getComponent(id).dynamicData();
  EXPECT_EQ(r.color(), 0xFF1E1E1Eu);
  EXPECT_EQ(r.borderColor(), 0xFFFFFFFFu);
  EXPECT_EQ(r.textColor(), 0xFFFFFFFFu);
}

}  // namespace
