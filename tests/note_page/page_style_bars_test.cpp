// The flowchart's style bars on the note page: a click on a shape or a link
// shows its bar across the top while the flowchart is on top, its controls
// change the item at once, and the bar goes with the selection or the layer.
#include "base/device.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/component_menu.h"
#include "flow_editor/widget/flow_component_tool.h"
#include "flow_editor/widget/flow_link_tool.h"
#include "flow_editor/widget/link_menu.h"
#include "flow_editor/shapes/menu.h"
#include "flow_editor/widget/palette_column.h"
#include "note_page_fixture.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/fake_services.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

class PageStyleBars : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    type_ = Device::info().value(QStringLiteral("type"));
    Device::info().set(QStringLiteral("type"), QStringLiteral("Pc"));
  }
  void TearDown() override {
    Device::info().set(QStringLiteral("type"), type_);
    NotePageTest::TearDown();
  }
  // Clicks the diagram point (the flowchart's canvas lies 5 in from the board).
  void clickDiagram(QPointF p) {
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(p + QPointF(5, 5 + page()->oldNoteOffset())));
  }

  RecordingDialogs dialogs;

private:
  QVariant type_;
};

TEST_F(PageStyleBars, AClickShowsTheBarOfTheShapeOrLinkWhileTheFlowchartIsOnTop) {
  open({entity("n1", "一")}, "n1");
  window->setDialogs(&dialogs);
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->paletteColumn()->isVisible(); }));
  CanvasModel &model = em->diagramContext(EditorLayer::flow)->canvasModel();
  auto rect = menu::getComponentData("rect", menu::Theme::light());
  rect->position = QPointF(300, 200);
  model.addComponent(rect);
  const QString link = model.addFreeLink({{300, 400}, {500, 400}}, {LineType::solid, ArrowType::arrow, ArrowType::none,
                                                                     5.0, 5.0, 1.5, {}, 0xFF000000});
  FlowComponentTool *components = page()->flowComponentTool();
  FlowLinkTool *links = page()->flowLinkTool();
  ASSERT_TRUE(components && links);
  EXPECT_FALSE(components->isVisible());

  clickDiagram(QPointF(350, 230));
  ASSERT_TRUE(waitFor([&] { return components->isVisible() && components->menu(); }));
  EXPECT_EQ(components->menu()->component(), rect);
  EXPECT_EQ(components->geometry().topLeft(), QPoint(0, -2));
  EXPECT_EQ(components->width(), page()->pageArea()->width());
  // Its controls fit the page area: no scroll bar, and the palettes start below the bar.
  EXPECT_EQ(components->menu()->width(), page()->pageArea()->width());
  EXPECT_EQ(components->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_GE(page()->paletteColumn()->y(), components->geometry().bottom() + 1);
  // The colour answer changes the shape at once.
  QTest::mouseClick(components->menu()->button("背景颜色"), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  dialogs.requests.takeFirst().onColor(QColor::fromRgba(0xFF4CAF50));
  EXPECT_EQ(rect->dynamicData().color(), 0xFF4CAF50u);

  clickDiagram(QPointF(400, 400));
  ASSERT_TRUE(waitFor([&] { return links->isVisible() && links->menu(); }));
  EXPECT_EQ(links->menu()->link()->id, link);
  // The link's bar lies over the component's.
  EXPECT_GT(page()->pageArea()->children().indexOf(links), page()->pageArea()->children().indexOf(components));

  em->switchMode(EditorLayer::text, {.entity = em->note().entity});
  EXPECT_TRUE(waitFor([&] { return !components->isVisible() && !links->isVisible(); }));
  // Leaving the layer closes the link's option; the component stays selected.
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  EXPECT_TRUE(waitFor([&] { return components->isVisible(); }));
  EXPECT_FALSE(links->isVisible());
  // A click on the empty canvas clears the selection and the bars.
  clickDiagram(QPointF(700, 600));
  EXPECT_TRUE(waitFor([&] { return !components->isVisible() && !links->isVisible(); }));
}

// After a colour dialog of the shape's bar, confirmed or cancelled, typing
// goes into the shape's text again.
TEST_F(PageStyleBars, TheShapesFieldHasTheKeyboardAgainAfterEveryColourDialog) {
  open({entity("n1", "一")}, "n1");
  DialogOverlay overlay(window.get());
  window->setDialogs(&overlay);
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->paletteColumn()->isVisible(); }));
  auto rect = menu::getComponentData("rect", menu::Theme::light());
  rect->position = QPointF(300, 200);
  em->diagramContext(EditorLayer::flow)->canvasModel().addComponent(rect);
  FlowComponentTool *components = page()->flowComponentTool();
  clickDiagram(QPointF(350, 230));
  ASSERT_TRUE(waitFor([&] { return components->isVisible() && components->menu(); }));
  auto field = [&] { return page()->layerWidget(note_page::PageLayer::flow)->findChild<QPlainTextEdit *>("componentText"); };
  ASSERT_TRUE(waitFor([&] { return field() && field()->hasFocus(); }));
  QString typed;
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    QTest::mouseClick(components->menu()->button("边框颜色"), Qt::LeftButton);
    ASSERT_TRUE(answerColorDialog(confirm));
    ASSERT_TRUE(waitFor([&] { return !DialogOverlay::isOpenOver(window.get()) && field() && field()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "y");
    typed += "y";
    EXPECT_TRUE(rect->dynamicData().text().endsWith(typed)) << rect->dynamicData().text().toStdString();
  }
}

}  // namespace
