// A large diagram layer loaded again by an undo, a redo or a service merge:
// the text is read on a job, and what lands is what the request would have
// given at once (the entry, the history index, the stored note, a merge's
// rule that the user's unsaved layer stays); a newer request or a damaged
// text leaves the layer as the newest request or the old one says.
#include "base/job.h"
#include "dataMachine/note_services.h"
#include "editor/editor_machine_testing.h"
#include "editor_fixture.h"
#include "flow_editor/data/flow_component_data.h"

#include <QLoggingCategory>
#include <QSignalSpy>

using diagram_texts::emptyDiagramData;

namespace {

// A flowchart of as many shapes as make a large layer, all moved by `dx`.
QByteArray chart(double dx) {
  DiagramData d;
  for (int i = 0; i < int(CanvasModel::kManyComponents); ++i) {
    auto style = std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121, QStringLiteral("步骤 %1").arg(i),
                                                     Alignment::center);
    auto c = std::make_shared<ComponentData>(std::move(style), QSizeF(60, 30), QSizeF(120, 60), QStringLiteral("rect"));
    c->id = QStringLiteral("c%1").arg(i, 5, 10, QLatin1Char('0'));
    c->position = QPointF(dx + (i % 25) * 160, (i / 25) * 95);
    c->zOrder = i;
    d.components.push_back(c);
  }
  diagram_text::canonicalize(d);
  return diagram_text::write(d);
}
const QByteArray &chartA() {
  static const QByteArray t = chart(0);
  return t;
}
const QByteArray &chartB() {
  static const QByteArray t = chart(7);
  return t;
}
const QByteArray &chartC() {
  static const QByteArray t = chart(13);
  return t;
}
// The service's version.
const QByteArray &chartM() {
  static const QByteArray t = chart(21);
  return t;
}

// The warnings the controller logs while one lives.
class Warnings {
public:
  Warnings() {
    sink_ = &lines_;
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
      if (type == QtWarningMsg && sink_) *sink_ << msg;
    });
  }
  ~Warnings() {
    qInstallMessageHandler(previous_);
    sink_ = nullptr;
  }
  bool has(const QString &start) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const QString &l) { return l.startsWith(start); });
  }

private:
  static inline QStringList *sink_ = nullptr;
  QStringList lines_;
  QtMessageHandler previous_ = nullptr;
};

class LargeLayerTest : public EditorTest {
protected:
  // A note holding chart A, open, its flowchart as stored.
  void SetUp() override {
    EditorTest::SetUp();
    note = makeNote(QStringLiteral("big"), {.flowChartContent = chartA()});
    em->reInit(note);
  }
  DiagramEditorContext *flow() { return em->diagramContext(EditorLayer::flow); }
  // The flowchart as the model holds it now.
  QByteArray shown() { return diagram_text::write(flow()->canvasModel().getDiagram()); }
  // The user changes the layer to `text`; the change loop makes it an undo entry.
  void edit(const QByteArray &text) {
    editLayer(flow(), EditorLayer::flow, text);
    clock += 10000;
    em->diagramHistoryAdd(EditorLayer::flow, text);
  }
  const EditorMachine::Histories &histories() { return em->histories(); }
  // No read is under way and every answer is in.
  bool settled() {
    if (jobs::activeCount() > 0) return false;
    QCoreApplication::processEvents();
    return jobs::activeCount() == 0;
  }
  QByteArray storedFlow() {
    store->waitForWrites();
    return QByteArray::fromStdString(stored(note->id)["flowChartContent"].get<std::string>());
  }
  bool merge(const QByteArray &flowText) {
    note->update({.flowChartContent = flowText});
    return em->mergeOpenNote(note);
  }
  EntityPtr note;
};

TEST_F(LargeLayerTest, UndoAndRedoLandTheirEntriesInTheNote) {
  edit(chartB());
  ASSERT_TRUE(flow()->canvasModel().isLarge());
  QSignalSpy applied(em.get(), &EditorMachine::historyChanged);
  for (const auto &[undo, entry, index] : {std::tuple{true, chartA(), 0}, std::tuple{false, chartB(), 1}}) {
    SCOPED_TRACE(undo ? "undo" : "redo");
    applied.clear();
    undo ? em->historyUndo(EditorLayer::flow) : em->historyRedo(EditorLayer::flow);
    EXPECT_EQ(histories().flowHistoryIndex, index);
    ASSERT_TRUE(waitFor([&] { return applied.count() == 1; }, 30000));
    EXPECT_EQ(shown(), entry);
    EXPECT_EQ(note->flowChartContent, entry);
    EXPECT_EQ(storedFlow(), entry);
    EXPECT_TRUE(em->isDiagramEdited(EditorLayer::flow));
    EXPECT_EQ(em->diagramContext(EditorLayer::flow), flow());
    EXPECT_EQ(editorType(flow()), "FlowChart");
  }
  EXPECT_EQ(histories().flowHistoryList, (QList<QByteArray>{chartA(), chartB()}));
}

// Clearing reads only the empty flowchart: it is done at once, as before.
TEST_F(LargeLayerTest, ClearingALargeLayerIsDoneAtOnce) {
  ASSERT_TRUE(flow()->canvasModel().isLarge());
  EXPECT_TRUE(em->resetDiagram(EditorLayer::flow, note));
  EXPECT_EQ(componentCount(flow()), 0);
  EXPECT_EQ(note->flowChartContent, emptyDiagramData);
  EXPECT_EQ(storedFlow(), emptyDiagramData);
}

// Only the newest of quick undos lands; the one it overtook never shows.
TEST_F(LargeLayerTest, TwoQuickUndosEndAtTheFirstEntry) {
  edit(chartB());
  edit(chartC());
  QSignalSpy applied(em.get(), &EditorMachine::historyChanged);
  em->historyUndo(EditorLayer::flow);
  em->historyUndo(EditorLayer::flow);
  EXPECT_EQ(histories().flowHistoryIndex, 0);
  ASSERT_TRUE(waitFor([&] { return applied.count() == 1; }, 30000));
  ASSERT_TRUE(waitFor([&] { return settled(); }, 30000));
  EXPECT_EQ(applied.count(), 1);
  EXPECT_EQ(shown(), chartA());
  EXPECT_EQ(storedFlow(), chartA());
  EXPECT_EQ(histories().flowHistoryList, (QList<QByteArray>{chartA(), chartB(), chartC()}));
  EXPECT_EQ(histories().flowHistoryIndex, 0);
  em->historyRedo(EditorLayer::flow);
  ASSERT_TRUE(waitFor([&] { return applied.count() == 2; }, 30000));
  EXPECT_EQ(shown(), chartB());
}

// An edit of the layer while an undo is read wins: the undo never lands,
// and the history is where the edited layer stood.
TEST_F(LargeLayerTest, AnEditWhileAnUndoIsReadDropsTheUndo) {
  edit(chartB());
  QSignalSpy applied(em.get(), &EditorMachine::historyChanged);
  em->historyUndo(EditorLayer::flow);
  editLayer(flow(), EditorLayer::flow, chartC());
  ASSERT_TRUE(waitFor([&] { return settled() && em->isDiagramEdited(EditorLayer::flow); }, 30000));
  ASSERT_TRUE(waitFor([&] { return settled(); }, 30000));
  EXPECT_EQ(applied.count(), 0);
  EXPECT_EQ(shown(), chartC());
  EXPECT_EQ(histories().flowHistoryIndex, 1);
  EXPECT_EQ(note->flowChartContent, chartA());
  // The change loop's entry for the edit follows the one the layer stood at.
  clock += 10000;
  em->diagramHistoryAdd(EditorLayer::flow, chartC());
  EXPECT_EQ(histories().flowHistoryList, (QList<QByteArray>{chartA(), chartB(), chartC()}));
}

// A merge that arrives while an undo is read is decided on the layer as the
// undo leaves it: back at what the service had, the merge lands after it;
// elsewhere, the undone layer is the user's and stays.
TEST_F(LargeLayerTest, AMergeWhileAnUndoIsReadIsDecidedOnTheUndoneLayer) {
  struct Case {
    const char *name;
    QList<QByteArray> edits;
    QByteArray shown;
    QList<QByteArray> history;
    int index;
    bool edited;
  };
  const QList<Case> cases{
      {"back at the service's text", {chartB()}, chartM(), {chartA(), chartM()}, 1, false},
      {"at a text of the user's", {chartB(), chartC()}, chartB(), {chartA(), chartB(), chartC()}, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    note->update({.flowChartContent = chartA()});
    em->reInit(note);
    for (const QByteArray &e : c.edits) edit(e);
    em->historyUndo(EditorLayer::flow);
    clock += 10000;
    ASSERT_TRUE(merge(chartM()));
    ASSERT_TRUE(waitFor([&] { return settled() && shown() == c.shown; }, 30000));
    EXPECT_EQ(histories().flowHistoryList, c.history);
    EXPECT_EQ(histories().flowHistoryIndex, c.index);
    EXPECT_EQ(em->isDiagramEdited(EditorLayer::flow), c.edited);
  }
}

// The merge's rule on a large layer the user changed: the change stays
// unless the layer writes what the service last had, whether the change
// watch tells it (the layer as stored went to the service) or the layer's
// text written on a job does.
TEST_F(LargeLayerTest, AMergeKeepsTheUsersUnsavedLayer) {
  struct Case {
    const char *name;
    QList<QByteArray> edits;
    bool exchanged;
    QByteArray shown;
  };
  const QList<Case> cases{
      {"an edit not stored yet", {chartB()}, false, chartB()},
      {"an edit put back by hand", {chartB(), chartA()}, false, chartM()},
      {"an edit the service got", {chartB()}, true, chartM()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    note->update({.flowChartContent = chartA()});
    em->reInit(note);
    for (const QByteArray &e : c.edits) editLayer(flow(), EditorLayer::flow, e);
    if (c.exchanged) {
      // The change loop stored it, then the note went to the service.
      note->update({.flowChartContent = c.edits.last()});
      em->diagramStored(EditorLayer::flow, std::nullopt);
      emit NoteServices::of(*store).sync().aboutToExchange(note->id);
    }
    const qsizetype entries = histories().flowHistoryList.size();
    ASSERT_TRUE(merge(chartM()));
    const bool lands = c.shown == chartM();
    ASSERT_TRUE(waitFor(
        [&] { return settled() && em->isDiagramEdited(EditorLayer::flow) != lands && shown() == c.shown; }, 30000));
    EXPECT_EQ(histories().flowHistoryList.size(), entries + (lands ? 1 : 0));
    if (lands) {
      EXPECT_EQ(histories().flowHistoryList.last(), chartM());
    }
  }
}

// A large text that is no diagram: the same warning as before, and the
// layer, the note and the history stay as they were.
TEST_F(LargeLayerTest, ADamagedTextWarnsAndKeepsTheShownLayer) {
  const QByteArray damaged = chartM().chopped(1);
  struct Case {
    const char *name;
    QString warning;
    std::function<void()> ask;
  };
  const QList<Case> cases{
      {"an undo", "layer \"FLOW\" not reloaded:", [&] { EXPECT_FALSE(em->resetDiagram(EditorLayer::flow, note, damaged)); }},
      {"a merge", "merged layer \"FLOW\" cannot be read; the shown one stays:", [&] { ASSERT_TRUE(merge(damaged)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    note->update({.flowChartContent = chartA()});
    em->reInit(note);
    const QList<QByteArray> history = histories().flowHistoryList.texts();
    const QByteArray inNote = note->flowChartContent;
    Warnings warnings;
    c.ask();
    ASSERT_TRUE(waitFor([&] { return warnings.has(c.warning); }, 30000));
    EXPECT_EQ(shown(), chartA());
    EXPECT_EQ(histories().flowHistoryList, history);
    EXPECT_FALSE(em->isDiagramEdited(EditorLayer::flow));
    EXPECT_EQ(storedFlow(), chartA());
    if (QString(c.name) == "an undo") {
      EXPECT_EQ(note->flowChartContent, inNote);
    }
  }
}

}  // namespace
