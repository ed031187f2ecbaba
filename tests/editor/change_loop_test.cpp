// The change loop: snapshot, strokes, diagrams, text, title, sends in order,
// failed writes and the closing comparison.
#include "dataMachine/machine_testing.h"
#include "base/job.h"
#include "dataMachine/note_services.h"
#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/change_loop.h"
#include "editor/layer_text_job.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "editor_fixture.h"
#include "fake_sync.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>


class LoopTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    writeJson("db.json", index({note(QStringLiteral("n1"), QStringLiteral("one"), 0, QString(), "a\n\nb")}));
    machine = load();
    em->setStore(machine.get());
    ASSERT_TRUE(machine->state().currentEntity);
    em->setIsInit(true);
    em->reInit(machine->state().currentEntity);
    loop = std::make_unique<ChangeLoop>(machine.get(), em.get(), &sync);
    em->note().drawingController->setClock([this] { return clock; });
    em->note().drawingController->setPaintType(PaintType::simpleLine);
    loop->tick();  // the first tick takes the snapshot
  }
  void TearDown() override {
    loop.reset();
    EditorTest::TearDown();
  }
  void stroke(double x) {
    auto &d = *em->note().drawingController;
    d.startDraw(QPointF(x, 10));
    d.drawing(QPointF(x + 5, 20));
    d.endDraw(QPointF(x + 10, 30));
  }
  ConstEntityPtr opened() const { return em->note().entity; }
  // A tick, and the diagram texts it writes off the window's thread stored.
  void tickAndSettle() {
    loop->tick();
    QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
  }
  // A note file with the text "text" and the given stored layers.
  void writeNote(const QString &id, const QString &mode, const OJson &paint, const QByteArray &flow,
                 const QByteArray &mind) {
    OJson j = Entity(QStringLiteral("2.7.0"), {.id = id, .title = QStringLiteral("layers")}).toJson();
    j["content"] = "text";
    j["mode"] = mode.toStdString();
    j["paint"] = paint;
    j["flowChartContent"] = flow.toStdString();
    j["mindMapContent"] = mind.toStdString();
    writeJson(Entity::filePathFor(id), j);
  }
  // Opens a note as the program does; false when it cannot be read.
  bool open(const QString &id) {
    em->setIsInit(true);
    machine->switchEntity(id);
    if (!machine->state().currentEntity) return false;
    em->reInit(machine->state().currentEntity);
    em->note().drawingController->setClock([this] { return clock; });
    em->note().drawingController->setPaintType(PaintType::simpleLine);
    return true;
  }

  NoteServices::Owned machine;
  FakeSync sync;
  std::unique_ptr<ChangeLoop> loop;
};

TEST_F(LoopTest, FirstTickOnlySnapshots) {
  EXPECT_EQ(loop->ledger().noteId(), "n1");
  EXPECT_EQ(loop->ledger().entry(LayerLedger::Part::text).sent, (QStringList{"a", "b"}));
  EXPECT_EQ(loop->ledger().entry(LayerLedger::Part::title).sent.value(0), "one");
  EXPECT_TRUE(sync.calls.isEmpty());
}

TEST_F(LoopTest, StrokesSavedAndSentByIndex) {
  em->switchMode(EditorLayer::paint);
  for (int i = 0; i < 5; ++i) stroke(i * 40);
  loop->tick();
  EXPECT_EQ(opened()->paint.size(), 5);
  EXPECT_EQ(loop->ledger().entry(LayerLedger::Part::paint).sent.size(), 5);
  ASSERT_EQ(sync.calls.size(), 1);
  EXPECT_TRUE(sync.calls[0].startsWith("lines n1 paints 0:"));
  // Undo of the last stroke sends it as null.
  em->note().drawingController->undo();
  loop->tick();
  EXPECT_EQ(sync.calls.last(), "lines n1 paints 4:null");
  // Undo then a new stroke: the count stays, the last record differs.
  stroke(300);
  loop->tick();
  EXPECT_TRUE(sync.calls.last().startsWith("lines n1 paints 4:{")) << qPrintable(sync.calls.last());
  const int sent = int(sync.calls.size());
  loop->tick();  // nothing changed
  EXPECT_EQ(sync.calls.size(), sent);
  EXPECT_EQ(stored("n1")["paint"].get<std::string>().empty(), false);
}

TEST_F(LoopTest, StrokesSavedWithoutSync) {
  sync.possible = false;
  em->switchMode(EditorLayer::paint);
  stroke(10);
  loop->tick();
  EXPECT_EQ(opened()->paint.size(), 1);
  EXPECT_TRUE(sync.calls.isEmpty());
}

TEST_F(LoopTest, WaitingStrokesMergeAndStillSave) {
  em->switchMode(EditorLayer::paint);
  for (int i = 0; i < 6; ++i) stroke(i * 40);
  ASSERT_EQ(em->note().drawingController->historyCenter().size(), 6u);
  clock += 3000;
  loop->tick();
  EXPECT_TRUE(em->note().drawingController->historyCenter().empty());
  EXPECT_EQ(opened()->paint.size(), 6);  // saved by the same tick
}

TEST_F(LoopTest, StrokeInProgressDoesNotHoldBackFinishedOnes) {
  em->switchMode(EditorLayer::paint);
  stroke(10);
  em->note().drawingController->startDraw(QPointF(100, 100));
  em->note().drawingController->drawing(QPointF(120, 120));
  loop->tick();
  EXPECT_EQ(opened()->paint.size(), 1);
}

TEST_F(LoopTest, LeavingTheDrawingLayerStoresItsStrokesAtOnce) {
  em->switchMode(EditorLayer::paint);
  stroke(10);
  stroke(60);
  // No tick in between: the loop would compare only the text from now on.
  em->switchMode(EditorLayer::text, {.entity = opened()});
  EXPECT_EQ(opened()->paint.size(), 2);
  EXPECT_EQ(loop->ledger().entry(LayerLedger::Part::paint).sent.size(), 2);
  EXPECT_EQ(QString::fromStdString(stored("n1")["paint"].get<std::string>()).count(QStringLiteral("paintType")), 2);
  ASSERT_FALSE(sync.calls.isEmpty());
  EXPECT_TRUE(sync.calls.last().startsWith("lines n1 paints 0:"));
  // Nothing new: the next switch away stores and sends nothing.
  const qsizetype sent = sync.calls.size();
  em->switchMode(EditorLayer::paint, {.entity = opened()});
  em->switchMode(EditorLayer::flow, {.entity = opened()});
  EXPECT_EQ(sync.calls.size(), sent);
}

TEST_F(LoopTest, LeavingTheTextLayerSendsItsParagraphsBeforeTheNextLayers) {
  // Typed, then the drawing layer comes on top before a tick: the paragraph
  // goes up first, so a stroke sent later does not leave the service with a
  // newer note that lacks it.
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("x\n\nb")});
  em->switchMode(EditorLayer::paint, {.entity = opened()});
  EXPECT_EQ(sync.calls, QStringList{"lines n1 contents 0:x"});
  stroke(10);
  em->switchMode(EditorLayer::text, {.entity = opened()});
  ASSERT_EQ(sync.calls.size(), 2);
  EXPECT_TRUE(sync.calls.last().startsWith("lines n1 paints 0:"));
  // Nothing new, or no sync possible: a switch away sends nothing.
  em->switchMode(EditorLayer::flow, {.entity = opened()});
  em->switchMode(EditorLayer::text, {.entity = opened()});
  sync.possible = false;
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("y\n\nb")});
  em->switchMode(EditorLayer::mind, {.entity = opened()});
  EXPECT_EQ(sync.calls.size(), 2);
  // Text left unsent goes up with the first comparison that can send it,
  // whatever layer is on top then: once sync is possible, or after a run.
  sync.possible = true;
  loop->tick();
  ASSERT_EQ(sync.calls.size(), 3);
  EXPECT_EQ(sync.calls.last(), "lines n1 contents 0:y");
  em->switchMode(EditorLayer::text, {.entity = opened()});
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("z\n\nb")});
  sync.syncing = true;
  em->switchMode(EditorLayer::paint, {.entity = opened()});
  loop->tick();
  EXPECT_EQ(sync.calls.size(), 3);
  sync.syncing = false;
  loop->tick();
  ASSERT_EQ(sync.calls.size(), 4);
  EXPECT_EQ(sync.calls.last(), "lines n1 contents 0:z");
  loop->tick();
  EXPECT_EQ(sync.calls.size(), 4);
}

TEST_F(LoopTest, TheTimerTicksAtTheSetPeriod) {
  EXPECT_EQ(loop->period(), ChangeLoop::kPeriodMs);
  loop->setPeriod(20);
  EXPECT_FALSE(loop->isStarted());
  loop->initCurrentEntityUpdateCheck();
  EXPECT_TRUE(loop->isStarted());
  EXPECT_EQ(loop->period(), 20);
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("x\n\nb")});
  QTRY_COMPARE_WITH_TIMEOUT(sync.calls, QStringList{"lines n1 contents 0:x"}, 30000);
}

TEST_F(LoopTest, FlowchartSavedPushedAndSent) {
  em->switchMode(EditorLayer::flow);
  const QByteArray box = QByteArrayLiteral(
      R"({"components":[{"id":"a","position":[1.0,2.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":1,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080"}}],"links":[]})");
  editLayer(em->diagramContext(EditorLayer::flow), EditorLayer::flow, box);
  tickAndSettle();
  const QByteArray written = *em->diagramData(EditorLayer::flow);
  EXPECT_EQ(opened()->flowChartContent, written);
  EXPECT_EQ(em->histories().flowHistoryList.last(), written);
  EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=" + written);
  // Deleting the last component stores "" and sends it.
  em->diagramContext(EditorLayer::flow)->canvasModel().removeAllComponents();
  tickAndSettle();
  EXPECT_EQ(opened()->flowChartContent, "");
  EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=");
}

// The text written off the window's thread is the one the layer writes itself
// (links, style records, a mind map's own fields); a record the text cannot
// hold writes nothing.
TEST_F(LoopTest, ALayerTextWrittenOffTheWindowThreadIsTheLayersOwn) {
  const QByteArray flow = QByteArrayLiteral(
      R"({"components":[{"id":"a","position":[0.0,0.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":1,"parent_id":null,"children_ids":[],"connections":[{"type":0,"connection_id":"l1","other_component_id":"b"}],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080","text":"甲"}},)"
      R"({"id":"b","position":[300.5,20.25],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"diamond","z_order":2,"parent_id":null,"children_ids":[],"connections":[{"type":1,"connection_id":"l1","other_component_id":"a"}],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080"}}],)"
      R"("links":[{"id":"l1","source_component_id":"a","target_component_id":"b","type":"normal","start_point":"right","end_point":null,"link_style":{"line_type":0,"arrow_type":1,"back_arrow_type":0,"arrow_size":5.0,"back_arrow_size":5.0,"line_width":1.5,"labelText":"是","color":"4278190080"},"link_points":[[100.0,25.0],[200.0,25.0],[300.5,45.25]]}]})");
  for (const EditorLayer layer : {EditorLayer::flow, EditorLayer::mind}) {
    SCOPED_TRACE(layerName(layer).toStdString());
    DiagramEditorContext *context = em->diagramContext(layer);
    if (layer == EditorLayer::flow) editLayer(context, layer, flow);
    const QByteArray own = diagram_text::write(context->canvasModel().getDiagram());
    LayerTextJob job;
    QSignalSpy written(&job, &LayerTextJob::written);
    const auto &objects = layer == EditorLayer::flow ? em->note().flowLayer : em->note().mindLayer;
    job.start(objects, QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 30000);
    EXPECT_EQ(written[0][0].toByteArray(), own);
    EXPECT_FALSE(written[0][2].toBool());
    // Given the same text: told so, and not made again.
    job.start(objects, own);
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 30000);
    EXPECT_TRUE(written[1][2].toBool());
    EXPECT_EQ(written[1][0].toByteArray(), QByteArray());
    EXPECT_FALSE(job.isRunning());
  }
  DiagramEditorContext *context = em->diagramContext(EditorLayer::flow);
  context->canvasModel().addComponent(std::make_shared<ComponentData>(ComponentFields{.id = QStringLiteral("bare")}, nullptr));
  LayerTextJob job;
  QSignalSpy written(&job, &LayerTextJob::written), failed(&job, &LayerTextJob::failed);
  job.start(em->note().flowLayer, QByteArray());
  QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
  EXPECT_EQ(written.count(), 0);
}

// A flowchart of many components (c0, c1, ... in a grid), put in the layer.
void LoopTest_fillLarge(EditorMachine &em) {
  QStringList boxes;
  for (int i = 0; i < int(CanvasModel::kManyComponents); ++i)
    boxes << QStringLiteral(
                 R"({"id":"c%1","position":[%2.0,%3.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":%1,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080"}})")
                 .arg(i)
                 .arg((i % 100) * 120)
                 .arg((i / 100) * 80);
  editLayer(em.diagramContext(EditorLayer::flow), EditorLayer::flow,
            QStringLiteral(R"({"components":[%1],"links":[]})").arg(boxes.join(u',')));
}

class LargeLoopTest : public LoopTest {
protected:
  void SetUp() override {
    LoopTest::SetUp();
    em->switchMode(EditorLayer::flow);
    LoopTest_fillLarge(*em);
    ASSERT_TRUE(em->diagramContext(EditorLayer::flow)->canvasModel().isLarge());
  }
  void move(const QString &id, double dx) {
    em->flowPolicySet()->canvasWriter().model->moveComponent(id, QPointF(dx, 0));
  }
  QByteArray now() { return *em->diagramData(EditorLayer::flow); }
};

// A layer of many components is written after each change, and only then.
TEST_F(LargeLoopTest, IsWrittenAfterEachChange) {
  QSignalSpy compared(loop.get(), &ChangeLoop::compared);
  tickAndSettle();
  QByteArray written = now();
  EXPECT_EQ(opened()->flowChartContent, written);
  EXPECT_EQ(compared.count(), 1);
  const qsizetype sent = sync.calls.size();
  tickAndSettle();  // nothing changed: nothing written or sent
  EXPECT_EQ(sync.calls.size(), sent);
  for (const int dx : {30, 40}) {
    SCOPED_TRACE(dx);
    move(QStringLiteral("c7"), dx);
    tickAndSettle();
    written = now();
    EXPECT_EQ(opened()->flowChartContent, written);
    EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=" + written);
  }
  EXPECT_EQ(em->diagramContext(EditorLayer::flow)->canvasModel().getComponent(QStringLiteral("c7")).position,
            QPointF(7 * 120 + 70, 0));
}

// Changes made while the text is being written are never lost: the write
// starts over or is dropped, and what is stored is the layer as it stands.
TEST_F(LargeLoopTest, ChangesDuringTheWriteAreStored) {
  tickAndSettle();
  move(QStringLiteral("c0"), 5);
  loop->tick();
  ASSERT_TRUE(loop->isSending());
  for (int i = 1; i < 20; ++i) {
    move(QStringLiteral("c%1").arg(i), 5);
    QCoreApplication::processEvents();
  }
  QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
  tickAndSettle();
  EXPECT_EQ(opened()->flowChartContent, now());
  for (const char *moved : {R"("id":"c0","position":[5.0,0.0])", R"("id":"c19","position":[2285.0,0.0])"})
    EXPECT_TRUE(opened()->flowChartContent.contains(moved)) << moved;
}

// The closing comparison writes at once, even while a write is under way.
TEST_F(LargeLoopTest, TheClosingComparisonWritesAtOnce) {
  tickAndSettle();
  move(QStringLiteral("c3"), 11);
  loop->tick();
  ASSERT_TRUE(loop->isSending());
  loop->finalCheck();
  EXPECT_FALSE(loop->isSending());
  EXPECT_EQ(opened()->flowChartContent, now());
  EXPECT_TRUE(opened()->flowChartContent.contains(R"("id":"c3","position":[371.0,0.0])"));
}

// Leaving the layer writes it only when the note does not hold it yet, and
// then off the window's thread.
TEST_F(LargeLoopTest, LeavingTheLayerWritesOnlyWhatIsNotStored) {
  tickAndSettle();
  const qint64 stamp = opened()->updateTime;
  em->switchMode(EditorLayer::text, {.entity = opened()});
  EXPECT_EQ(opened()->updateTime, stamp);
  EXPECT_FALSE(loop->isSending());
  em->switchMode(EditorLayer::flow, {.entity = opened()});
  move(QStringLiteral("c1"), 9);
  em->switchMode(EditorLayer::text, {.entity = opened()});
  QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
  EXPECT_EQ(opened()->flowChartContent, now());
  EXPECT_TRUE(opened()->flowChartContent.contains(R"("id":"c1","position":[129.0,0.0])"));
}

// An edit and the layer left at once: the loop stores the change although the
// layer is no longer on top, as it would on top: the note file, an undo
// entry, the send, and the comparison reported.
TEST_F(LargeLoopTest, AnEditLeftAtOnceIsStoredLikeOneOnTop) {
  tickAndSettle();
  const QByteArray before = opened()->flowChartContent;
  const qsizetype entries = em->histories().flowHistoryList.size();
  clock += 10000;  // a new undo entry, not one merged into the last
  QSignalSpy compared(loop.get(), &ChangeLoop::compared);
  move(QStringLiteral("c2"), 7);
  em->switchMode(EditorLayer::text, {.entity = opened()});
  // Not written on the window's thread: the note holds the layer as it was.
  EXPECT_EQ(opened()->flowChartContent, before);
  EXPECT_TRUE(loop->isSending());
  loop->tick();  // does nothing while the text is written
  QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
  const QByteArray written = now();
  EXPECT_TRUE(written.contains(R"("id":"c2","position":[247.0,0.0])"));
  EXPECT_EQ(opened()->flowChartContent, written);
  EXPECT_EQ(em->histories().flowHistoryList.size(), entries + 1);
  EXPECT_EQ(em->histories().flowHistoryList.last(), written);
  EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=" + written);
  EXPECT_EQ(compared.count(), 1);
  ASSERT_TRUE(machine->waitForWrites());
  const OJson file = stored(QStringLiteral("n1"));
  EXPECT_EQ(file["flowChartContent"], written.toStdString());
  EXPECT_EQ(file["mode"], "TEXT");
  // Stored once: later ticks, and the layer back on top, write and send nothing more.
  const qsizetype sent = sync.calls.size();
  tickAndSettle();
  em->switchMode(EditorLayer::flow, {.entity = opened()});
  tickAndSettle();
  EXPECT_EQ(sync.calls.size(), sent);
  EXPECT_EQ(em->histories().flowHistoryList.size(), entries + 1);
}

// Until the note holds a large layer left unstored, what reads the stored
// text to tell whether the layer holds a diagram sees it as present: the
// layer tip, the page's stack and hint, a picture's area.
TEST_F(LargeLoopTest, ALeftLayerNotStoredYetCountsAsPresent) {
  ASSERT_EQ(opened()->flowChartContent, QByteArray());  // filled, never stored
  em->switchMode(EditorLayer::text, {.entity = opened()});
  ASSERT_TRUE(loop->isSending());
  EXPECT_TRUE(em->isDiagramPresent(EditorLayer::flow));
  EXPECT_FALSE(em->isDiagramPresent(EditorLayer::mind));
  EXPECT_GE(em->exports().getTrueSquare().height(), 49 * 80 + 50);  // the last row of components
  em->switchMode(EditorLayer::flow, {.entity = opened()});
  EXPECT_FALSE(em->layers().isShowTip);
  QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
  EXPECT_EQ(opened()->flowChartContent, now());
  EXPECT_TRUE(em->isDiagramPresent(EditorLayer::flow));
}

// A left layer whose write failed stays owed: a later tick stores it,
// although the layer is not on top.
TEST_F(LargeLoopTest, ALeftLayerWhoseWriteFailedIsStoredByALaterTick) {
  tickAndSettle();
  ASSERT_TRUE(machine->waitForWrites());
  const QString path = data + "/" + Entity::filePathFor(QStringLiteral("n1"));
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path));
  move(QStringLiteral("c8"), 4);
  em->switchMode(EditorLayer::text, {.entity = opened()});
  QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
  EXPECT_FALSE(em->note().flowLayer->watch().isStored());
  const qsizetype sent = sync.calls.size();
  ASSERT_TRUE(QDir().rmdir(path));
  // The next write goes through the writer; a tick after its answer stores the layer.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        tickAndSettle();
        return em->note().flowLayer->watch().isStored();
      },
      30000));
  const QByteArray written = now();
  EXPECT_TRUE(written.contains(R"("id":"c8","position":[964.0,0.0])"));
  EXPECT_EQ(sync.calls.size(), sent + 1);
  EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=" + written);
  ASSERT_TRUE(machine->waitForWrites());
  EXPECT_EQ(stored(QStringLiteral("n1"))["flowChartContent"], written.toStdString());
}

// A merge of the open note while a left layer's text is written drops that
// write (the snapshot is the merged note); the next tick writes the layer
// again and stores it.
TEST_F(LargeLoopTest, ALeftLayerIsStoredAfterAMergeDroppedItsWrite) {
  tickAndSettle();
  move(QStringLiteral("c9"), 6);
  em->switchMode(EditorLayer::text, {.entity = opened()});
  ASSERT_TRUE(loop->isSending());
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("a\n\nb\n\nfrom the service")});
  ASSERT_TRUE(em->mergeOpenNote(opened()));
  EXPECT_FALSE(loop->isSending());
  EXPECT_FALSE(em->note().flowLayer->watch().isStored());
  tickAndSettle();
  const QByteArray written = now();
  EXPECT_TRUE(written.contains(R"("id":"c9","position":[1086.0,0.0])"));
  EXPECT_EQ(opened()->flowChartContent, written);
  EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=" + written);
  EXPECT_TRUE(em->note().flowLayer->watch().isStored());
}

// Holds the layer-text pool's one thread until released (at the latest
// after a minute): a layer text copied meanwhile waits there to be written.
class LayerTextPoolHold {
public:
  LayerTextPoolHold() {
    jobs::start({.pool = jobs::Pool::layerText}, [state = state_](jobs::Job &) {
      std::unique_lock lock(state->mutex);
      state->wake.wait_for(lock, std::chrono::minutes(1), [&] { return state->released; });
    });
  }
  ~LayerTextPoolHold() { release(); }
  void release() {
    {
      std::lock_guard lock(state_->mutex);
      state_->released = true;
    }
    state_->wake.notify_all();
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Left, back on top and edited again while the first write copies the layer,
// while its text is written, or after it was stored: what the note holds and
// what was sent last is the layer as it stands.
TEST_F(LargeLoopTest, LeftBackAndEditedAgainStoresTheLastEdit) {
  enum class Back { duringCopy, duringWrite, afterStored };
  struct Case {
    const char *name;
    Back back;
  };
  const Case cases[] = {{"back while the layer is copied", Back::duringCopy},
                        {"back while its text is written", Back::duringWrite},
                        {"back after it was stored", Back::afterStored}};
  double x4 = 4 * 120, x5 = 5 * 120;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tickAndSettle();
    QTRY_COMPARE_WITH_TIMEOUT(jobs::activeCount(jobs::Pool::layerText), 0, 60000);
    std::optional<LayerTextPoolHold> hold;
    if (c.back == Back::duringWrite) hold.emplace();
    move(QStringLiteral("c4"), 3);
    x4 += 3;
    em->switchMode(EditorLayer::text, {.entity = opened()});
    ASSERT_TRUE(loop->isSending());
    // Copied: the text waits behind the hold to be written.
    if (hold) QTRY_COMPARE_WITH_TIMEOUT(jobs::activeCount(jobs::Pool::layerText), 2, 60000);
    if (c.back == Back::afterStored) QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
    em->switchMode(EditorLayer::flow, {.entity = opened()});
    move(QStringLiteral("c5"), 3);
    x5 += 3;
    em->switchMode(EditorLayer::text, {.entity = opened()});
    if (hold) hold->release();
    QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
    const QByteArray written = now();
    for (const QString &place : {QStringLiteral(R"("id":"c4","position":[%1.0,0.0])").arg(x4),
                                 QStringLiteral(R"("id":"c5","position":[%1.0,0.0])").arg(x5)})
      EXPECT_TRUE(written.contains(place.toUtf8())) << place.toStdString();
    EXPECT_EQ(opened()->flowChartContent, written);
    EXPECT_EQ(em->histories().flowHistoryList.last(), written);
    EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=" + written);
    em->switchMode(EditorLayer::flow, {.entity = opened()});
  }
}

// A layer left unstored and the note closed at once (the program ends, or
// another note opens): the closing comparison writes it at once, and the
// write under way answers nothing later.
TEST_F(LargeLoopTest, ClosingWritesALeftLayerAtOnce) {
  struct Case {
    const char *name;
    std::function<void()> close;
  };
  const Case cases[] = {{"program end", [this] { loop->finalCheck(); }},
                        {"note dropped", [this] { em->setIsInit(true); }}};
  double x6 = 6 * 120;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tickAndSettle();
    const ConstEntityPtr note = opened();
    move(QStringLiteral("c6"), 2);
    x6 += 2;
    const QByteArray expected = now();
    em->switchMode(EditorLayer::text, {.entity = note});
    ASSERT_TRUE(loop->isSending());
    c.close();
    EXPECT_FALSE(loop->isSending());
    EXPECT_EQ(note->flowChartContent, expected);
    EXPECT_TRUE(expected.contains(QStringLiteral(R"("id":"c6","position":[%1.0,0.0])").arg(x6).toUtf8()));
    EXPECT_EQ(sync.calls.last(), "extra n1 flowChartContent=" + expected);
    ASSERT_TRUE(machine->waitForWrites());
    EXPECT_EQ(stored(QStringLiteral("n1"))["flowChartContent"], expected.toStdString());
    if (em->note().entity) em->switchMode(EditorLayer::flow, {.entity = note});
  }
}

TEST_F(LoopTest, MindMapsKeepingDefaultTextsAreSaved) {
  em->switchMode(EditorLayer::mind);
  QByteArray moved = em->defaultDiagramData(EditorLayer::mind);
  moved.replace("[521.5,363.0]", "[600.5,363.0]");
  editLayer(em->diagramContext(EditorLayer::mind), EditorLayer::mind, moved);
  tickAndSettle();
  // A map whose topics keep the default texts is still the user's.
  EXPECT_EQ(opened()->mindMapContent, moved);
  EXPECT_EQ(sync.calls.last(), "extra n1 mindMapContent=" + moved);
  // Back to the exact default from a default-looking map: nothing to store.
  editLayer(em->diagramContext(EditorLayer::mind), EditorLayer::mind, em->defaultDiagramData(EditorLayer::mind));
  tickAndSettle();
  EXPECT_EQ(opened()->mindMapContent, moved);
  // From a map of the user's own texts back to the exact default: stored as "".
  QByteArray own = em->defaultDiagramData(EditorLayer::mind);
  own.replace("分支主题", "X");
  editLayer(em->diagramContext(EditorLayer::mind), EditorLayer::mind, own);
  tickAndSettle();
  EXPECT_EQ(opened()->mindMapContent, own);
  editLayer(em->diagramContext(EditorLayer::mind), EditorLayer::mind, em->defaultDiagramData(EditorLayer::mind));
  tickAndSettle();
  EXPECT_EQ(opened()->mindMapContent, "");
  const int sent = int(sync.calls.size());
  tickAndSettle();
  EXPECT_EQ(sync.calls.size(), sent);
}

TEST_F(LoopTest, TextParagraphsSentOnlyWhenSyncPossible) {
  sync.possible = false;
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("x\n\na\n\nb")});
  loop->tick();
  EXPECT_TRUE(sync.calls.isEmpty());
  sync.possible = true;
  loop->tick();
  EXPECT_EQ(sync.calls, QStringList{"lines n1 contents 0:x,1:a,2:b"});
  sync.syncing = true;
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("x")});
  loop->tick();
  EXPECT_EQ(sync.calls.size(), 1);  // waits for the sync run
}

// A text typed back to what the note opened with, after another text went,
// is a change; the text that went, typed again (a string of its own), is none.
TEST_F(LoopTest, TextTypedBackIsSentAgain) {
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("x\n\na\n\nb")});
  loop->tick();
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("a\n\nb")});
  loop->tick();
  NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("a\n\n") + QStringLiteral("b")});
  loop->tick();
  EXPECT_EQ(sync.calls, (QStringList{"lines n1 contents 0:x,1:a,2:b", "lines n1 contents 0:a,1:b,2:null"}));
}

TEST_F(LoopTest, TitleSentOnceAndWaitsForSyncRun) {
  sync.syncing = true;
  NoteMachineTesting::inMemory(opened()).update({.title = QStringLiteral("two")});
  loop->tick();
  EXPECT_TRUE(sync.calls.isEmpty());
  sync.syncing = false;
  loop->tick();
  loop->tick();
  EXPECT_EQ(sync.calls, QStringList{"extra n1 title=two"});
}

// A send the service refuses is recorded with the note, in the form the next
// start sends (SyncService::sendUnsent): a line part's records, the title's
// text, a diagram layer's name; the rest of the record stays readable.
TEST_F(LoopTest, ARefusedSendIsRecordedAsUnsent) {
  struct Case {
    const char *name;
    std::function<void()> edit;
    const char *key;
    OJson recorded;
  };
  const QByteArray box = QByteArrayLiteral(
      R"({"components":[{"id":"a","position":[1.0,2.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":1,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080"}}],"links":[]})");
  const Case cases[] = {
      {"text", [&] { NoteMachineTesting::inMemory(opened()).update({.content = QStringLiteral("x\n\nb")}); }, "contents",
       OJson::array({OJson::array({0, "x", "a"})})},
      {"title", [&] { NoteMachineTesting::inMemory(opened()).update({.title = QStringLiteral("two")}); }, "title", "two"},
      {"flowchart",
       [&] {
         em->switchMode(EditorLayer::flow);
         editLayer(em->diagramContext(EditorLayer::flow), EditorLayer::flow, box);
       },
       "layers", OJson::array({"FLOW"})},
  };
  sync.ok = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.edit();
    tickAndSettle();
    const OJson record = machine->unsent(QStringLiteral("n1"));
    ASSERT_TRUE(record.contains(c.key)) << record.dump();
    EXPECT_EQ(record[c.key], c.recorded) << record.dump();
  }
  EXPECT_EQ(sync.calls.size(), 3);
}

TEST_F(LoopTest, SendsOneAtATimeAndTicksDoNotOverlap) {
  sync.hold = true;
  em->switchMode(EditorLayer::paint);
  NoteMachineTesting::inMemory(opened()).update({.title = QStringLiteral("t2")});
  stroke(10);
  QSignalSpy compared(loop.get(), &ChangeLoop::compared);
  loop->tick();
  EXPECT_EQ(sync.calls.size(), 1);  // the title; the strokes wait behind it
  EXPECT_TRUE(loop->isSending());
  stroke(60);
  loop->tick();  // does nothing while sends are out
  EXPECT_EQ(opened()->paint.size(), 1);
  sync.release();
  EXPECT_EQ(sync.calls.size(), 2);
  EXPECT_TRUE(sync.calls[1].startsWith("lines n1 paints 0:"));
  EXPECT_EQ(compared.count(), 0);
  sync.release();
  EXPECT_EQ(compared.count(), 1);
  EXPECT_FALSE(loop->isSending());
}

TEST_F(LoopTest, ClosingComparisonWritesAtOnce) {
  sync.hold = true;
  em->switchMode(EditorLayer::paint);
  NoteMachineTesting::inMemory(opened()).update({.title = QStringLiteral("t2")});
  loop->tick();  // a send is out
  stroke(10);
  em->setIsInit(true);  // drops the note: compared once more first
  EXPECT_EQ(QString::fromStdString(stored("n1")["paint"].get<std::string>()).count(u'{') > 0, true);
  sync.release();
  sync.release();
  EXPECT_TRUE(sync.calls.last().startsWith("lines n1 paints 0:"));
}

TEST_F(LoopTest, FailedWriteKeepsSnapshotAndReportsOnce) {
  em->switchMode(EditorLayer::paint);
  QSignalSpy failed(machine.get(), &NoteMachine::writeFailed);
  const QString path = data + "/" + Entity::filePathFor(QStringLiteral("n1"));
  machine->waitForWrites();
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path));
  stroke(10);
  loop->tick();
  loop->tick();
  EXPECT_TRUE(loop->ledger().entry(LayerLedger::Part::paint).sent.isEmpty());
  EXPECT_EQ(failed.count(), 1);
  ASSERT_TRUE(QDir().rmdir(path));
  // The next write goes through the writer; the tick after its answer takes the strokes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        loop->tick();
        return loop->ledger().entry(LayerLedger::Part::paint).sent.size() == 1;
      },
      30000));
  EXPECT_EQ(failed.count(), 1);
}

TEST_F(LoopTest, RecycledNoteIsNotCompared) {
  machine->deleteEntity(machine->getEntityById(QStringLiteral("n1")), false);  // into the bin
  em->switchMode(EditorLayer::paint);
  stroke(10);
  loop->tick();
  EXPECT_TRUE(opened()->paint.isEmpty());
}

TEST_F(LoopTest, DamagedLayerNotSavedWhileSubstitute) {
  NoteMachineTesting::inMemory(opened()).update({.flowChartContent = QByteArrayLiteral("{bad")});
  em->reInit(opened());
  ASSERT_EQ(em->damagedLayers(), QList<EditorLayer>{EditorLayer::flow});
  em->switchMode(EditorLayer::flow);
  loop->tick();
  EXPECT_EQ(opened()->flowChartContent, "{bad");
}

// Layers the user did not change keep their stored texts: opening each on top,
// leaving it and closing the note write none of them back and send nothing.
TEST_F(LoopTest, UnchangedLayersAreNotWrittenBack) {
  // Forms the models would rewrite: a component id given twice and keys they
  // do not know; strokes with an empty item and items that are not texts.
  const QString component = QStringLiteral(
      R"({"id":"a","position":[1.0,2.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":1,)"
      R"("parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295",)"
      R"("borderColor":"4278190080","textColor":"4278190080","text":"%1"}})");
  const QByteArray flow = QStringLiteral(R"({"components":[%1,%2],"links":[],"zoom":2})")
                           .arg(component.arg("first"), component.arg("second"))
                           .toUtf8();
  QByteArray mind = em->defaultDiagramData(EditorLayer::mind);
  mind.replace("分支主题", "Branch");
  mind.insert(mind.size() - 1, ",\"zoom\":2");
  const OJson paint = OJson::array({"", kStroke.toStdString(), 5, OJson{{"paintType", "text"}}}).dump();
  writeNote(QStringLiteral("n2"), QStringLiteral("FLOW"), paint, flow, mind);
  ASSERT_TRUE(open(QStringLiteral("n2")));
  ASSERT_TRUE(em->damagedLayers().isEmpty());
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 1);  // the model keeps one of the two
  loop->tick();  // the snapshot
  loop->tick();
  for (const QString layer : {"MIND", "PAINT", "FLOW", "TEXT"}) {
    em->switchMode(layerFromName(layer), {.entity = opened()});
    loop->tick();
  }
  em->switchMode(EditorLayer::paint);
  em->setIsInit(true);  // the closing comparison
  const OJson file = stored(QStringLiteral("n2"));
  EXPECT_EQ(file["flowChartContent"], flow.toStdString());
  EXPECT_EQ(file["mindMapContent"], mind.toStdString());
  EXPECT_EQ(file["paint"], paint);
  EXPECT_TRUE(sync.calls.isEmpty()) << sync.calls.join(u'\n').toStdString();

  // Drawing changes the layer: the strokes in force are written from then on.
  ASSERT_TRUE(open(QStringLiteral("n2")));
  stroke(100);
  loop->tick();
  const OJson written = OJson::parse(stored(QStringLiteral("n2"))["paint"].get<std::string>());
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0], kStroke.toStdString());
  ASSERT_FALSE(sync.calls.isEmpty());
  EXPECT_TRUE(sync.calls.last().startsWith("lines n2 paints ")) << sync.calls.last().toStdString();
}

// A stroke list that cannot be read no longer blocks the note: it opens with
// an empty drawing layer, says so once, and the stored field stays until the
// user draws.
TEST_F(LoopTest, UnreadableStrokesOpenEmptyAndStayUntilTheUserDraws) {
  const OJson cases[] = {5, OJson{{"a", 1}}, "garbage", "[\"\\ud800\"]"};
  int n = 0;
  for (const OJson &paint : cases) {
    SCOPED_TRACE(paint.dump());
    const QString id = QStringLiteral("d%1").arg(n++);
    writeNote(id, QStringLiteral("PAINT"), paint, QByteArray(), QByteArray());
    QSignalSpy told(em.get(), &EditorMachine::layerUnreadable);
    ASSERT_TRUE(open(id));
    EXPECT_EQ(opened()->content, QStringLiteral("text"));
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(em->damagedLayers(), (QList<EditorLayer>{EditorLayer::paint}));
    EXPECT_TRUE(em->note().drawingController->getHistoryData().isEmpty());
    loop->tick();
    loop->tick();
    em->switchMode(EditorLayer::text, {.entity = opened()});
    em->switchMode(EditorLayer::paint, {.entity = opened()});
    loop->tick();
    EXPECT_EQ(stored(id)["paint"], paint);
    EXPECT_EQ(told.count(), 1);

    stroke(10);
    loop->tick();
    const OJson written = stored(id)["paint"];
    ASSERT_TRUE(written.is_string());
    EXPECT_EQ(OJson::parse(written.get<std::string>()).size(), 1u);
    EXPECT_TRUE(em->damagedLayers().isEmpty());
  }
}
