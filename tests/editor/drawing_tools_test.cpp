// The pen bar's, the pickers' and the canvas panel's actions on a loaded note.
#include "drawing_board/drawing_controller.h"
#include "editor/drawing_tools.h"
#include "editor_fixture.h"

using diagram_texts::defaultMindData;
using diagram_texts::emptyDiagramData;

namespace {
// fromRgba reads 0xAARRGGBB and keeps the alpha, which the translucent pen colours below depend
// on. This one is handed to choosePen as the colour for pens that bring none of their own.
const QColor kSurface = QColor::fromRgba(0xFF303030);
const QColor kRed = QColor::fromRgba(0xFFF44336);

class DrawingToolsTest : public EditorTest {
protected:
  // The order matters: the fixture's editor comes first, then the note is loaded, and only then is
  // there a drawing controller to point at. The pointer is borrowed from the loaded note, so a
  // test that calls reInit again must fetch it again.
  void SetUp() override {
    EditorTest::SetUp();
    note = makeNote(QStringLiteral("d1"), {.paint = QStringList{kStroke}});
    em->reInit(note);
    em->switchMode(EditorLayer::paint);
    drawing = em->note().drawingController.get();
  }
  DrawConfig &config() const { return *drawing->drawConfig(); }
  // A finished stroke that waits in the center layer.
  void drawStroke() {
    // The moves go from (35, 33) to (80, 60) in ten steps, and the stroke ends on the last of
    // them. A failed ASSERT here leaves only this helper, not the test that called it.
    drawing->startDraw(QPointF(30, 30));
    for (int i = 1; i <= 10; ++i) drawing->drawing(QPointF(30 + 5 * i, 30 + 3 * i));
    drawing->endDraw(QPointF(80, 60));
    ASSERT_FALSE(drawing->historyCenter().empty());
  }
  const drawing_tools::Pen &pen(const QString &tip) const {
    for (const drawing_tools::Pen &p : drawing_tools::pens())
      if (p.tip == tip) return p;
    // ASSERT cannot be used in a function that returns a value; the exception makes a tip that
    // matches no pen fail the test.
    throw std::runtime_error("no pen");
  }
  EntityPtr note;
  DrawingController *drawing = nullptr;
};
}  // namespace

// Each pen button sets tool and width; the colour only when the eraser is not
// in force. normalColor stays; the waiting strokes are merged.
TEST_F(DrawingToolsTest, PenButtons) {
  struct Case {
    const char *name;
    PaintType before;
    QString tip;
    PaintType type;
    double thickness;
    QColor color;
  } cases[] = {
      {"eraser keeps the red before it", PaintType::eraser, "书写", PaintType::smoothLine, 1.6, kRed},
      {"highlighter gives the surface", PaintType::lightPen, "书写", PaintType::smoothLine, 1.6, kSurface},
      {"plain pen", PaintType::smoothLine, "绘画", PaintType::simpleLine, 1.6, kSurface},
      {"highlighter", PaintType::smoothLine, "荧光", PaintType::lightPen, 12.0, QColor::fromRgba(0x99EAFF00)},
      {"dashed", PaintType::smoothLine, "虚线", PaintType::selectPen, 2.0, QColor::fromRgba(0x823F6BFA)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a red smooth line and a waiting stroke. The tool in force is changed
    // only after the stroke is drawn, so the stroke is the same kind in every case.
    config().set({.paintType = PaintType::smoothLine, .color = kRed});
    drawStroke();
    // Only the tool is given, so red stays in force. That is why the eraser row still expects red,
    // while the highlighter row expects the surface colour.
    config().set({.paintType = c.before});
    const QColor normal = config().normalColor();
    // Created after the setup, so it counts just the one notification of choosePen.
    EditorNotifications changed(em.get());
    drawing_tools::choosePen(*em, *drawing, pen(c.tip), kSurface);
    EXPECT_EQ(config().paintType(), c.type);
    EXPECT_EQ(config().thickness(), c.thickness);
    // Compared as 8-bit ARGB values, because QColor's own equality also looks at the colour spec
    // and the wider components.
    EXPECT_EQ(config().color().rgba(), c.color.rgba());
    EXPECT_EQ(config().normalColor(), normal);
    EXPECT_TRUE(drawing->historyCenter().empty());
    EXPECT_EQ(changed.count(), 1);
  }
}

TEST_F(DrawingToolsTest, ColourAnswer) {
  const QColor blue = QColor::fromRgba(0xFF2196F3);
  // An empty `picked` is a cancelled dialog. `lastColor` is what must be remembered afterwards:
  // the smooth pen records its new colour, while the two pens that turn 0xFF2196F3 into 0x7F2196F3
  // record none.
  struct Case {
    const char *name;
    PaintType tool;
    std::optional<QColor> picked;
    bool changes;
    QRgb color;
    std::optional<QRgb> lastColor;
  } cases[] = {
      {"highlighter takes alpha 127", PaintType::lightPen, blue, true, 0x7F2196F3, std::nullopt},
      {"dashed pen takes alpha 127", PaintType::selectPen, blue, true, 0x7F2196F3, std::nullopt},
      {"smooth pen takes it as it is", PaintType::smoothLine, blue, true, 0xFF2196F3, 0xFF2196F3},
      {"the colour in force", PaintType::smoothLine, kRed, false, kRed.rgba(), std::nullopt},
      {"cancelled", PaintType::smoothLine, std::nullopt, false, kRed.rgba(), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Reloading drops the colour remembered by the smooth pen row, which would otherwise fail the
    // two rows after it that expect none. The controller is then fetched anew.
    em->reInit(note);
    drawing = em->note().drawingController.get();
    config().set({.paintType = c.tool, .color = kRed});
    drawStroke();
    // applyColor gets the dialog's starting colour along with the answer. Picking red when it
    // started at red is no change, just like cancelling.
    const QColor start = drawing_tools::dialogStart(*drawing);
    EXPECT_EQ(start.rgba(), kRed.rgba());
    EXPECT_EQ(drawing_tools::applyColor(*em, *drawing, c.picked, start), c.changes);
    EXPECT_EQ(config().color().rgba(), c.color);
    EXPECT_EQ(config().lastColor().has_value(), c.lastColor.has_value());
    if (c.lastColor) {
      EXPECT_EQ(config().lastColor()->rgba(), *c.lastColor);
    }
    // Only a change merges the waiting strokes.
    EXPECT_EQ(drawing->historyCenter().empty(), c.changes);
  }
  // Without a chosen colour the dialog opens at normalColor.
  em->reInit(note);
  EXPECT_EQ(drawing_tools::dialogStart(*em->note().drawingController).rgba(), em->note().drawConfig.data()->normalColor().rgba());
}

TEST_F(DrawingToolsTest, PickersSetShapeAndWidth) {
  em->pickPen();
  // Choosing a shape also sets the width to 4 and closes the picker opened above.
  drawing_tools::chooseShape(*em, *drawing, PaintType::ellipse);
  EXPECT_EQ(config().paintType(), PaintType::ellipse);
  EXPECT_EQ(config().thickness(), 4.0);
  EXPECT_FALSE(em->layers().isPickPen);

  em->pickWeight();
  // The slider's value tells only its own listeners, once per change.
  QSignalSpy widthChanged(em.get(), &EditorMachine::penWidthChanged);
  EditorNotifications changed(em.get());
  // Three calls, one signal: 7.8 is new, the second 7.8 is equal, and NaN is ignored. An equality
  // check alone would let NaN through, since it equals nothing.
  em->setPenWidth(7.8);
  em->setPenWidth(7.8);
  em->setPenWidth(std::nan(""));
  EXPECT_EQ(widthChanged.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  drawing_tools::chooseWidth(*em, *drawing, em->penWidth().value());
  // The fraction is dropped, not rounded: 7.8 gives 7, where rounding would give 8.
  EXPECT_EQ(config().thickness(), 7.0);
  EXPECT_FALSE(em->layers().isPickWeight);

  // The slider keeps its value when a pen button sets the width.
  em->setPenWidth(20);
  drawing_tools::choosePen(*em, *drawing, pen("书写"), kSurface);
  EXPECT_EQ(config().thickness(), 1.6);
  EXPECT_EQ(em->penWidth().value(), 20);
}

TEST_F(DrawingToolsTest, Erasers) {
  config().set({.paintType = PaintType::selectPen, .color = QColor::fromRgba(0x823F6BFA), .thickness = 2.0});
  // With true, the pen in force is remembered, and restoreLastPen brings back its tool, width and
  // colour together.
  drawing_tools::chooseEraser(*em, *drawing, true);
  EXPECT_EQ(config().paintType(), PaintType::eraser);
  EXPECT_EQ(config().thickness(), 30.0);
  EXPECT_EQ(drawing->lastPen(), PaintType::selectPen);
  ASSERT_TRUE(drawing->restoreLastPen());
  EXPECT_EQ(config().paintType(), PaintType::selectPen);
  EXPECT_EQ(config().thickness(), 2.0);
  EXPECT_EQ(config().color().rgba(), 0x823F6BFAu);

  // With false, no pen is remembered, so restoring reports false and the eraser stays in force.
  drawing_tools::chooseEraser(*em, *drawing, false);
  EXPECT_EQ(drawing->lastPen(), PaintType::defaultPen);
  EXPECT_FALSE(drawing->restoreLastPen());
  EXPECT_EQ(config().paintType(), PaintType::eraser);
}

TEST_F(DrawingToolsTest, ZoomSteps) {
  // The rows fit steps of 0.2 below 1.0 and 0.5 above it, with the direction deciding at 1.0
  // itself: in gives 1.5, out gives 0.8. Results are held between 0.4 and 2.5, so 2.4 goes in to
  // 2.5 and 0.5 goes out to 0.4.
  struct Case {
    double from;
    bool in;
    double to;
  } cases[] = {{0.8, true, 1.0}, {1.0, true, 1.5}, {1.5, false, 1.0}, {1.0, false, 0.8},
               {2.4, true, 2.5}, {0.5, false, 0.4}, {0.4, false, 0.4}, {0.4, true, 0.6}};
  for (const Case &c : cases) {
    em->setScale(c.from);
    c.in ? drawing_tools::zoomIn(*em) : drawing_tools::zoomOut(*em);
    // Allows a few units of rounding, as decimal steps such as 0.2 are not exact in binary.
    EXPECT_DOUBLE_EQ(em->geometry().scale, c.to) << c.from << (c.in ? " in" : " out");
  }
}

TEST_F(DrawingToolsTest, UndoRedoAndClearOfTheLayerOnTop) {
  EXPECT_EQ(drawing_tools::clearTip(EditorLayer::text), "");
  EXPECT_EQ(drawing_tools::clearTip(EditorLayer::paint), "清空画布");
  EXPECT_EQ(drawing_tools::clearText(EditorLayer::mind), "清空后将不可恢复，您确定要清空吗?");

  drawStroke();
  drawing_tools::undo(*em);
  // The stroke loaded with the note accounts for index 1, and the one just drawn for index 2.
  EXPECT_EQ(drawing->currentIndex(), 1);
  drawing_tools::redo(*em);
  EXPECT_EQ(drawing->currentIndex(), 2);
  ASSERT_TRUE(drawing_tools::clearLayer(*em));
  EXPECT_TRUE(drawing->getHistoryData().isEmpty());

  em->switchMode(EditorLayer::flow);
  // The text need not be a real diagram: it only gives undo an entry to step back from, index 1 to
  // 0.
  em->diagramHistoryAdd(EditorLayer::flow, "x");
  drawing_tools::undo(*em);
  EXPECT_EQ(em->histories().flowHistoryIndex, 0);
  ASSERT_TRUE(drawing_tools::clearLayer(*em));
  EXPECT_EQ(stored(note->id)["flowChartContent"], emptyDiagramData.toStdString());

  em->switchMode(EditorLayer::mind);
  ASSERT_TRUE(drawing_tools::clearLayer(*em));
  // Clearing the mind layer puts back its default map of 2 components, whereas the flow layer
  // above is stored empty.
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::mind)), 2);
  EXPECT_EQ(stored(note->id)["mindMapContent"], defaultMindData.toStdString());

  // The text layer: its own history; nothing to clear.
  em->switchMode(EditorLayer::text);
  clock += 10'000;  // past the merge window: a new entry
  em->historyAdd(QStringLiteral("second\n\n"), QStringLiteral("0-0"));
  // Taken as it stands, so the checks rest on one step back and one forward, not on how many
  // entries the text history already holds.
  const int index = em->histories().historyIndex;
  drawing_tools::undo(*em);
  EXPECT_EQ(em->histories().historyIndex, index - 1);
  drawing_tools::redo(*em);
  EXPECT_EQ(em->histories().historyIndex, index);
  EXPECT_FALSE(drawing_tools::clearLayer(*em));
}
