// The flowchart's shape palettes on the note page: shown at the left while
// the flowchart is on top and its menu is on, in the page's theme, and a
// shape dragged from them lands under the feedback at the page's zoom.
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/widget/draggable_component.h"
#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/palette_column.h"
#include "note_page_fixture.h"
#include "support/palette_drag.h"
#include "ui_kit/theme.h"

namespace {

class PagePalettes : public NotePageTest {
protected:
  // Outlives the page (TearDown lets the page go).
  ThemeHolder theme;
};

TEST_F(PagePalettes, ShownWhileTheFlowchartIsOnTopWithItsMenuOn) {
  open({entity("n1", "一")}, "n1");
  PaletteColumn *column = page()->paletteColumn();
  ASSERT_TRUE(column);
  EXPECT_FALSE(column->isVisible());
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return column->isVisible(); }));
  EXPECT_EQ(column->geometry(), QRect(0, 16, PaletteColumn::kWidth, page()->pageArea()->height() - 16 - 62));
  em->showFlowMenu(false);
  em->refresh();
  EXPECT_TRUE(waitFor([&] { return !column->isVisible(); }));
  em->showFlowMenu(true);
  em->refresh();
  ASSERT_TRUE(waitFor([&] { return column->isVisible(); }));
  em->switchMode(EditorLayer::mind, {.entity = em->note().entity});
  EXPECT_TRUE(waitFor([&] { return !column->isVisible(); }));
}

TEST_F(PagePalettes, EntriesTakeThePagesThemeAndADropLandsUnderTheFeedbackAtZoom) {
  theme.setTheme(apptheme::themeDark(QColor(0xFF3F6BFA), QStringLiteral("Noto Sans CJK SC"), 16));
  open({entity("n1", "一")}, "n1");
  window->setThemeHolder(&theme);
  ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  PaletteColumn *column = page()->paletteColumn();
  ASSERT_TRUE(waitFor([&] { return column->isVisible(); }));
  ASSERT_TRUE(waitFor([&] { return column->basic()->theme().fill == 0xFF1E1E1Eu; }));
  em->setScale(2, true);
  ASSERT_TRUE(waitFor([&] { return em->geometry().matrix.m11() == 2; }));

  DraggableComponent *rect = column->basic()->component("rect");
  EXPECT_EQ(rect->entry().dynamicData().color(), 0xFF1E1E1Eu);
  QWidget &host = *window;
  const auto started = palette_drag::pressAndMove(host, rect->mapTo(&host, rect->rect().center()), QPoint(20, 0));
  ASSERT_TRUE(started);
  // Diagram point (200, 150) is board point (205, 155).
  const QPoint topLeft = viewport()->mapTo(&host, at(QPointF(205, 155 + page()->oldNoteOffset())));
  ASSERT_TRUE(palette_drag::letGo(host, topLeft + started->hotSpot.toPoint(), started->data()));
  const auto &components = em->diagramContext(EditorLayer::flow)->canvasModel().components();
  ASSERT_EQ(components.size(), 1);
  const ComponentData &added = *components.begin().value();
  EXPECT_EQ(added.position, QPointF(200, 150));
  EXPECT_EQ(added.dynamicData().color(), 0xFF1E1E1Eu);
  EXPECT_EQ(added.dynamicData().borderColor(), 0xFFFFFFFFu);
}

}  // namespace
