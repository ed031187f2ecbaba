// Layer switch, grid flags, stored diagram texts, tips and pickers.
#include "drawing_board/draw_config.h"
#include "editor/change_loop.h"
#include "editor/editor_machine_testing.h"
#include "editor_fixture.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QDir>
#include <QTest>

using diagram_texts::defaultMindData;
using diagram_texts::emptyDiagramData;

// Checks how the controller moves between the text, paint, mind map and flowchart layers, and what
// a move stores, shows and announces. switchMode records the new mode in the note and its file,
// while the content of a diagram layer that leaves the top is stored by a ChangeLoop where a test
// runs one. getPlaceholderText picks the tip from the mode and a few flags, and for a tip that is
// shown it starts the timer that hides it. Many cases set flags straight through
// EditorMachineTesting, so that one condition can be tried without the steps that normally lead to
// it.
TEST_F(EditorTest, MindDataDefault) {
  QByteArray branchA = defaultMindData;
  branchA.replace(QByteArray("分支主题"), QByteArray("A"));
  QByteArray spaced = defaultMindData;
  spaced.replace(QByteArray("分支主题"), QByteArray("分支\u3000主题"));  // ideographic space
  QByteArray emptyTopic = defaultMindData;
  emptyTopic.replace(QByteArray("分支主题"), QByteArray());
  QByteArray swapped = defaultMindData;
  swapped.replace(QByteArray("分支主题"), QByteArray("中心主题"));
  QByteArray three = defaultMindData;
  // Adds a third text that is itself one of the default ones, so default wording alone is not
  // enough.
  three.replace(QByteArray(R"("links":)"), QByteArray(R"("x":{"text":"中心主题"},"links":)"));
  // No text at all counts as the default map, but a stored diagram without components does not,
  // although that same text is the default of the flowchart.
  const QList<std::pair<QByteArray, bool>> cases{
      {QByteArray(), true},
      {defaultMindData, true},
      {swapped, true},  // any combination of the two default texts
      {branchA, false},
      {spaced, false},
      {emptyTopic, false},
      {three, false},
      {emptyDiagramData, false},
  };
  for (const auto &[text, expected] : cases) {
    SCOPED_TRACE(text.left(60).toStdString());
    EXPECT_EQ(diagram_layers::isDefault(EditorLayer::mind, text), expected);
  }
}

TEST_F(EditorTest, FlowDataDefault) {
  EXPECT_TRUE(diagram_layers::isDefault(EditorLayer::flow, QByteArray()));
  EXPECT_TRUE(diagram_layers::isDefault(EditorLayer::flow, emptyDiagramData));
  // A single component, even one without fields, makes the flowchart differ from its default.
  EXPECT_FALSE(diagram_layers::isDefault(EditorLayer::flow, QByteArray(R"({"components":[{}],"links":[]})")));
}

TEST_F(EditorTest, DiagramDataOfLayers) {
  EXPECT_EQ(em->diagramData(EditorLayer::flow), QByteArray());  // no note
  auto note = makeNote(QStringLiteral("g1"));
  em->reInit(note);
  EXPECT_EQ(em->diagramData(EditorLayer::flow), QByteArray());
  // The layer holds the default map at this point, yet it reads as empty text, just as if nothing
  // had been drawn.
  EXPECT_EQ(em->diagramData(EditorLayer::mind), QByteArray());
  QByteArray moved = defaultMindData;
  // Only a pair of coordinates changes and both texts stay default, but the map must still come
  // back in full.
  moved.replace(QByteArray("[521.5,363.0]"), QByteArray("[1.5,363.0]"));
  ASSERT_TRUE(em->resetDiagram(EditorLayer::mind, note, moved));
  EXPECT_EQ(em->diagramData(EditorLayer::mind), moved);
}

// The change loop stores the layer that leaves the top, whether or not the
// switch names the note.
TEST_F(EditorTest, SwitchModeSavesTheLayerLeft) {
  ChangeLoop loop(store.get(), em.get(), nullptr);
  QByteArray mind = defaultMindData;
  mind.replace("分支主题", "B");
  struct Case {
    const char *name;
    QString from;
    bool giveNote;
    bool flowEdited;
    QByteArray flowStored, mindStored;
  };
  // A key that still reads orig was not written by the switch. An edited flowchart that ends up
  // empty is stored as empty text, not as an empty diagram.
  const QList<Case> cases{
      {"flow with note", "FLOW", true, true, "", "orig"},
      {"flow with note, not changed", "FLOW", true, false, "orig", "orig"},
      {"flow without note", "FLOW", false, true, "", "orig"},
      {"mind with note", "MIND", true, false, "orig", mind},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto note = makeNote(QStringLiteral("s1"), {.mode = c.from});
    em->reInit(note);
    em->resetDiagram(EditorLayer::mind, note, mind);
    // The model is empty already, but the call still counts as an edit. That is the whole
    // difference between the first case and the second.
    if (c.flowEdited) em->diagramContext(EditorLayer::flow)->canvasModel().removeAllComponents();
    // Set after the layers are loaded and after resetDiagram, which writes the mind map itself.
    // The markers are therefore in the note but not in the layers.
    note->update({.mindMapContent = QByteArrayLiteral("orig"), .flowChartContent = QByteArrayLiteral("orig")});
    em->switchMode(EditorLayer::text, {.entity = c.giveNote ? note : nullptr});
    // The layer is sent in the background, so the loop must be idle and the store's writes
    // finished before the note and its file are compared.
    QTRY_VERIFY_WITH_TIMEOUT(!loop.isSending(), 30000);
    ASSERT_TRUE(store->waitForWrites());
    EXPECT_EQ(em->layers().mode, EditorLayer::text);
    EXPECT_EQ(note->flowChartContent, c.flowStored);
    EXPECT_EQ(note->mindMapContent, c.mindStored);
    const OJson file = stored("s1");
    EXPECT_EQ(file["mode"], "TEXT");
    EXPECT_EQ(file["flowChartContent"], c.flowStored.toStdString());
  }
}

TEST_F(EditorTest, SwitchModeFlagsPerLayer) {
  auto note = makeNote(QStringLiteral("s2"), {.content = QStringLiteral("text")});
  em->reInit(note);
  EditorNotifications changed(em.get());
  struct Step {
    QString layer;
    bool drawing, flowMenu, tip;
  };
  const QList<Step> steps{
      {"PAINT", true, false, true},
      {"MIND", false, false, true},  // the stored map is none: default
      {"FLOW", false, true, true},
      {"TEXT", false, false, false},
  };
  // A switch stores the layer, never a new time: such a copy cannot win a sync.
  const qint64 edited = note->updateTime;
  for (const Step &s : steps) {
    SCOPED_TRACE(qPrintable(s.layer));
    // Cleared before each switch, so a tip found afterwards was turned on by that switch.
    EditorMachineTesting::state(*em).layers.isShowTip = false;
    em->switchMode(layerFromName(s.layer));
    EXPECT_EQ(layerName(em->layers().mode), s.layer);
    EXPECT_EQ(em->note().drawConfig.data()->active(), s.drawing);
    EXPECT_EQ(em->layers().isFlowMenuVisible, s.flowMenu);
    EXPECT_EQ(em->layers().isShowTip, s.tip);
    EXPECT_EQ(QString::fromStdString(stored("s2")["mode"].get<std::string>()), s.layer);
    EXPECT_EQ(note->updateTime, edited);
    EXPECT_EQ(stored("s2")["updateTime"], std::to_string(edited));
  }
  // One notify per switch: hiding a diagram layer's highlights as it leaves
  // the top notifies only its records.
  EXPECT_EQ(changed.count(), 4);
  // The layer already on top: only the caret request and the empty-text tip.
  QSignalSpy asks(em.get(), &EditorMachine::focusAsked);
  // The text layer has a tip only for an empty note, and this one holds text, so the flag is set
  // by hand.
  EditorMachineTesting::state(*em).requests.isCurEntityEmpty = true;
  em->switchMode(EditorLayer::text);
  ASSERT_EQ(asks.count(), 1);
  EXPECT_EQ(asks[0][0].value<FocusAsk>(), FocusAsk::caret);
  EXPECT_TRUE(em->layers().isShowTip);
  EXPECT_EQ(changed.count(), 4);
  // Drawing with an export pending shows no tip.
  em->exports().askPictureExport(false);
  em->switchMode(EditorLayer::paint);
  EXPECT_FALSE(em->layers().isShowTip);
}

TEST_F(EditorTest, GridFollowsModeAndSwitch) {
  auto note = makeNote(QStringLiteral("b1"), {.isShowBg = true});
  em->reInit(note);
  EXPECT_TRUE(em->layers().isShowBg);
  struct Case {
    QString mode;
    bool mind, flow;
  };
  // Drawing shares the grid of the flowchart policy; the grid of the mind map policy shows only in
  // its own layer.
  for (const Case &c : QList<Case>{{"MIND", true, false}, {"PAINT", false, true}, {"FLOW", false, true}}) {
    SCOPED_TRACE(qPrintable(c.mode));
    em->switchMode(layerFromName(c.mode));
    EXPECT_EQ(em->mindPolicySet()->isGridShown(), c.mind);
    EXPECT_EQ(em->flowPolicySet()->isGridShown(), c.flow);
  }
  em->switchBg();
  EXPECT_FALSE(em->layers().isShowBg);
  EXPECT_FALSE(em->flowPolicySet()->isGridShown());
  EXPECT_FALSE(em->mindPolicySet()->isGridShown());
}

TEST_F(EditorTest, PlaceholderTexts) {
  auto note = makeNote(QStringLiteral("p1"));
  em->reInit(note);
  struct Case {
    QString mode;
    bool showTip, pictureAsked, hasStrokes;
    QString startsWith;
  };
  // An empty startsWith means that no text may come back. The drawing tip needs a note without
  // strokes and no picture export pending.
  const QList<Case> cases{
      {"PAINT", true, false, false, "画布滑动到边缘"},
      {"PAINT", true, false, true, ""},
      {"PAINT", true, true, false, ""},
      {"PAINT", false, false, false, ""},
      {"MIND", true, false, false, "Tab:新建子主题"},
      {"FLOW", true, false, false, "鼠标左键框选"},
      {"TEXT", true, false, false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(qPrintable(c.mode));
    EditorMachineTesting::state(*em).layers.mode = layerFromName(c.mode);
    EditorMachineTesting::state(*em).layers.isShowTip = c.showTip;
    EditorMachineTesting::exported(*em).pictureAsked = c.pictureAsked;
    EditorMachineTesting::state(*em).requests.isCurEntityEmpty = false;
    // The list in the note decides, not the board: it is changed here after the board was loaded,
    // and the tip follows it.
    note->paint = c.hasStrokes ? QStringList{QStringLiteral("{}")} : QStringList();
    const QString text = em->getPlaceholderText();
    EXPECT_TRUE(c.startsWith.isEmpty() ? text.isEmpty() : text.startsWith(c.startsWith)) << qPrintable(text);
    EXPECT_EQ(em->layers().placeholderText, text);
    if (!text.isEmpty()) {
      // These tips are three paragraphs, so two blank lines separate them.
      EXPECT_EQ(text.count(QStringLiteral("\n\n")), 2);
    }
  }
  EditorMachineTesting::state(*em).layers.mode = EditorLayer::text;
  EditorMachineTesting::state(*em).layers.isShowTip = true;
  // This flag is what brings up the text layer's tip: the last case above had the same mode and
  // isShowTip, but no empty note, and got nothing.
  EditorMachineTesting::state(*em).requests.isCurEntityEmpty = true;
  EditorMachineTesting::exported(*em).pictureAsked = false;
  EXPECT_EQ(em->getPlaceholderText(), "Ctrl");
}

TEST_F(EditorTest, TipHidesAfterItsTimer) {
  auto note = makeNote(QStringLiteral("p2"));
  em->reInit(note);
  EditorMachineTesting::state(*em).layers.mode = EditorLayer::mind;
  EditorMachineTesting::state(*em).layers.isShowTip = true;
  // Asking for the text starts the timer. The notification counter is made after this call, so it
  // counts the hiding alone.
  ASSERT_FALSE(em->getPlaceholderText().isEmpty());
  EditorNotifications changed(em.get());
  EXPECT_TRUE(waitFor([&] { return !em->layers().isShowTip; }));
  EXPECT_TRUE(em->layers().placeholderText.isEmpty());
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(EditorTest, Pickers) {
  em->pickPen();
  EXPECT_TRUE(em->layers().isPickPen);
  em->pickPen();
  EXPECT_FALSE(em->layers().isPickPen);
  em->pickPen();
  // Opening one picker closes the other, so the two are not open together.
  em->pickWeight();
  EXPECT_FALSE(em->layers().isPickPen);
  EXPECT_TRUE(em->layers().isPickWeight);
  EditorNotifications changed(em.get());
  // The picker closes within the call, but the notification follows after the pickers delay. Hence
  // a count of 0 first and 1 later.
  em->paintInit();
  EXPECT_FALSE(em->layers().isPickWeight);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(waitFor([&] { return changed.count() >= 1; }));
  EXPECT_EQ(changed.count(), 1);
  em->paintInit();  // none open: nothing
  // A change it made would come before a marker started after it with the same delay.
  bool marked = false;
  QTimer::singleShot(EditorMachine::delays().pickers, [&] { marked = true; });
  ASSERT_TRUE(waitFor([&] { return marked; }));
  EXPECT_EQ(changed.count(), 1);
}

// A note file that cannot be written: reported, never thrown, kept in memory.
TEST_F(EditorTest, FailedWriteIsReported) {
  auto note = makeNote(QStringLiteral("w1"));
  em->reInit(note);
  QSignalSpy failed(store.get(), &NoteMachine::writeFailed);
  // A folder where the note file belongs: no user can write it.
  const QString path = data + "/" + Entity::filePathFor(QStringLiteral("w1"));
  // The file has to go first, because a folder cannot be created over a file of the same name.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path));
  EXPECT_NO_THROW(em->switchMode(EditorLayer::paint));
  // A second failing write for the same note, which must not raise the signal again.
  EXPECT_NO_THROW(em->resetDiagram(EditorLayer::flow, note));
  EXPECT_EQ(failed.count(), 1);  // once per note
  EXPECT_EQ(note->mode, "PAINT");
  // A reset without a text gives the note the default flowchart, even though the file could not
  // take it.
  EXPECT_EQ(note->flowChartContent, emptyDiagramData);
  EXPECT_EQ(em->layers().mode, EditorLayer::paint);
}
