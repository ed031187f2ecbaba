// Every layer of the open note, stored and sent through the change loop:
// {text, strokes, small flowchart, large flowchart, mind map} x {left at once
// after an edit, left after a tick, the note closed, the program quit, a
// merge arriving meanwhile, a sync run under way}. Every edit ends up in the
// note file and is sent exactly once, before the next layer's edit.
#include "dataMachine/machine_testing.h"
#include "drawing_board/drawing_controller.h"
#include "editor/change_loop.h"
#include "fake_sync.h"
#include "page_fixture.h"

#include <QTest>

namespace {

// smallFlow and largeFlow edit the same flowchart layer and differ only in the number of boxes put
// into it.
enum class Layer { text, strokes, smallFlow, largeFlow, mind };
enum class Moment { leftAtOnce, leftAfterTick, noteClosed, programQuit, mergeMeanwhile, syncRun };

// The names go into the test names, so they hold only characters GoogleTest accepts there, and
// each value needs its own.
const char *nameOf(Layer l) {
  switch (l) {
  case Layer::text: return "text";
  case Layer::strokes: return "strokes";
  case Layer::smallFlow: return "smallFlow";
  case Layer::largeFlow: return "largeFlow";
  case Layer::mind: return "mind";
  }
  return "";
}
const char *nameOf(Moment m) {
  switch (m) {
  case Moment::leftAtOnce: return "leftAtOnce";
  case Moment::leftAfterTick: return "leftAfterTick";
  case Moment::noteClosed: return "noteClosed";
  case Moment::programQuit: return "programQuit";
  case Moment::mergeMeanwhile: return "mergeMeanwhile";
  case Moment::syncRun: return "syncRun";
  }
  return "";
}

// Both flowchart sizes map to EditorLayer::flow, so code that works by EditorLayer cannot tell
// them apart; only marker() does.
EditorLayer editorLayer(Layer l) {
  switch (l) {
  case Layer::text: return EditorLayer::text;
  case Layer::strokes: return EditorLayer::paint;
  case Layer::smallFlow:
  case Layer::largeFlow: return EditorLayer::flow;
  case Layer::mind: return EditorLayer::mind;
  }
  return EditorLayer::text;
}

// The placeholders are id, x, y and z_order. The ".0" after %2 and %3 turns whole numbers into
// decimals: an x of 1 is written as 1.0.
const QString kBox = QStringLiteral(
    R"({"id":"%1","position":[%2.0,%3.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":%4,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080"}})");

class LayerStoreTest : public PageTest, public ::testing::WithParamInterface<std::tuple<Layer, Moment>> {
protected:
  void SetUp() override {
    PageTest::SetUp();
    // The program's order: the loop listens to the controller before the autosave does.
    keys.reset();
    // The autosave the base fixture made goes before the loop exists, and a new one is made after
    // it; keeping the old one would leave it ahead of the loop. keys goes first and is made again
    // last, because it is built on the autosave's raw pointer.
    autosave.reset();
    loop = std::make_unique<ChangeLoop>(machine.get(), em.get(), &sync);
    autosave = std::make_unique<TextAutosave>(machine.get(), em.get());
    keys = std::make_unique<KeyDispatch>(em.get(), machine.get(), autosave.get());
    loop->setTextAutosave(autosave.get());
    sync.width = 400;
    em->note().drawingController->setClock([this] { return clock; });
    em->note().drawingController->setPaintType(PaintType::simpleLine);
    loop->tick();  // the ledger taken
  }
  // The loop works through raw pointers to the machine, the editor and the autosave, so it is
  // destroyed while the base fixture still holds them.
  void TearDown() override {
    loop.reset();
    PageTest::TearDown();
  }

  ConstEntityPtr opened() const { return em->note().entity; }
  // Types into the document's first node from offset `at`, one character at a time, telling the
  // autosave after each. The 17 characters used here therefore make 17 changes, not one.
  void type(int at, const QString &text) {
    caret(doc().getNodeAt(0)->id(), at);
    for (const QChar c : text) {
      em->note().editContext->operations().insertCharacter(QString(c));
      autosave->onChange();
    }
  }
  // Draws through three points: stroke(10) goes (10,10), (15,20), (20,30).
  void stroke(double x) {
    auto &d = *em->note().drawingController;
    d.startDraw(QPointF(x, 10));
    d.drawing(QPointF(x + 5, 20));
    d.endDraw(QPointF(x + 10, 30));
  }
  // The edit of the layer, made on top.
  void edit(Layer l) {
    // Text is edited without a switch; the other layers have to be the current one first.
    if (l != Layer::text) em->switchMode(editorLayer(l), {.entity = opened()});
    switch (l) {
    case Layer::text: type(1, QStringLiteral("typed then stroke")); break;
    case Layer::strokes: stroke(10); break;
    case Layer::smallFlow:
      editLayer(em->diagramContext(EditorLayer::flow), EditorLayer::flow,
                QStringLiteral(R"({"components":[%1],"links":[]})").arg(kBox.arg("box1").arg(1).arg(2).arg(1)));
      break;
    // The boxes stand 100 to a row, 120 apart across and 80 down, so boxes of 100 by 50 do not
    // overlap. Box 4999 lands at x = 99 * 120 = 11880, y = 49 * 80 = 3920. marker() looks for that
    // box, so kManyComponents must be at least 5000.
    case Layer::largeFlow: {
      QStringList boxes;
      for (int i = 0; i < int(CanvasModel::kManyComponents); ++i)
        boxes << kBox.arg(QStringLiteral("c%1").arg(i)).arg((i % 100) * 120).arg((i / 100) * 80).arg(i);
      editLayer(em->diagramContext(EditorLayer::flow), EditorLayer::flow,
                QStringLiteral(R"({"components":[%1],"links":[]})").arg(boxes.join(u',')));
      break;
    }
    // The edit is a replaced topic text in the default mind map; the default has to contain that
    // text, or the marker never appears.
    case Layer::mind: {
      QByteArray mind = em->defaultDiagramData(EditorLayer::mind);
      mind.replace("分支主题", "Branch B");
      editLayer(em->diagramContext(EditorLayer::mind), EditorLayer::mind, mind);
      break;
    }
    }
  }
  // What marks the layer's edit in the note file and in a send.
  QString marker(Layer l) const {
    switch (l) {
    // The text is typed at offset 1, so the marker starts with the "a" that stands before the
    // caret.
    case Layer::text: return QStringLiteral("atyped then stroke");
    // This is the paint type chosen in SetUp; the two must change together.
    case Layer::strokes: return QStringLiteral("simpleLine");
    // The match needs JSON written without spaces around the colon.
    case Layer::smallFlow: return QStringLiteral(R"("id":"box1")");
    case Layer::largeFlow: return QStringLiteral(R"("id":"c4999")");
    case Layer::mind: return QStringLiteral("Branch B");
    }
    return {};
  }
  // How the fake sync's record of a send begins for this layer of note n1. For diagrams the whole
  // written text follows the "=", which the test relies on when it compares a complete call.
  QString sendPrefix(Layer l) const {
    switch (l) {
    case Layer::text: return QStringLiteral("lines n1 contents ");
    case Layer::strokes: return QStringLiteral("lines n1 paints ");
    case Layer::smallFlow:
    case Layer::largeFlow: return QStringLiteral("extra n1 flowChartContent=");
    case Layer::mind: return QStringLiteral("extra n1 mindMapContent=");
    }
    return {};
  }
  const char *fileKey(Layer l) const {
    switch (l) {
    case Layer::text: return "content";
    case Layer::strokes: return "paint";
    case Layer::smallFlow:
    case Layer::largeFlow: return "flowChartContent";
    case Layer::mind: return "mindMapContent";
    }
    return "";
  }
  // The sends of the layer's edit, by position.
  QList<qsizetype> sendsOf(Layer l) const {
    // A send counts only if it has both the layer's prefix and the edit's marker, so other sends
    // of the same layer are left out. The positions are kept so that two layers' sends can be
    // compared for order.
    QList<qsizetype> at;
    for (qsizetype i = 0; i < sync.calls.size(); ++i)
      if (sync.calls[i].startsWith(sendPrefix(l)) && sync.calls[i].contains(marker(l))) at << i;
    return at;
  }
  // A tick, and whatever it writes off the window's thread stored and sent.
  void settle() {
    // One tick may only start the writing, so a second one follows once sending has stopped, to
    // pick up what the first left finished.
    loop->tick();
    QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
    loop->tick();
    QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
  }
  // Pending writes are waited for before the file is read. A missing key reads as an empty string
  // and so gives false.
  bool fileHolds(Layer l) {
    if (!machine->waitForWrites()) return false;
    const OJson file = stored(QStringLiteral("n1"));
    return QString::fromStdString(file.value(fileKey(l), std::string())).contains(marker(l));
  }

  // Declared before the loop, which keeps its address, so it is also destroyed after it.
  FakeSync sync;
  std::unique_ptr<ChangeLoop> loop;
};

TEST_P(LayerStoreTest, EveryEditIsStoredAndSentOnceInOrder) {
  const auto [layer, moment] = GetParam();
  // The next layer on top, and an edit of it made right after.
  const Layer next = layer == Layer::text ? Layer::strokes : Layer::text;
  auto editNext = [&] {
    // This switch is what leaves the edited layer.
    em->switchMode(editorLayer(next), {.entity = opened()});
    if (next == Layer::text) type(1, QStringLiteral("typed then stroke"));
    else stroke(300);
  };
  switch (moment) {
  case Moment::leftAtOnce:
    // No tick runs between the two edits, so the order of the sends has to come from leaving the
    // layer.
    edit(layer);
    editNext();
    settle();
    break;
  case Moment::leftAfterTick:
    edit(layer);
    // The edit is already sent here; leaving the layer afterwards must not send it a second time.
    settle();
    editNext();
    settle();
    break;
  case Moment::noteClosed:
    edit(layer);
    // No tick is made by hand: closing alone has to get the edit stored and sent.
    em->setIsInit(true);
    QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
    break;
  case Moment::programQuit:
    edit(layer);
    loop->finalCheck();
    QTRY_VERIFY_WITH_TIMEOUT(!loop->isSending(), 60000);
    break;
  case Moment::mergeMeanwhile: {
    edit(layer);
    // The service's copy gains a paragraph; the user's edit stays and goes up alone.
    const ConstEntityPtr note = opened();
    // Changes the note in memory directly, past the editor, so that mergeOpenNote finds a text the
    // page does not show yet.
    NoteMachineTesting::inMemory(note).update({.content = note->content.value() + QStringLiteral("\n\nfrom the service")});
    ASSERT_TRUE(em->mergeOpenNote(note));
    settle();
    ASSERT_TRUE(machine->waitForWrites());
    EXPECT_TRUE(storedContent(QStringLiteral("n1")).contains(QStringLiteral("from the service")));
    for (const QString &call : sync.calls) {
      EXPECT_FALSE(call.contains(QStringLiteral("from the service"))) << call.toStdString();
    }
    break;
  }
  case Moment::syncRun:
    // While this is set nothing may be sent, though both layers are edited and settled.
    sync.syncing = true;
    edit(layer);
    editNext();
    settle();
    EXPECT_TRUE(sendsOf(layer).isEmpty());
    // Waiting for the run's end, recorded with the note.
    EXPECT_TRUE(machine->unsent(QStringLiteral("n1")).is_object());
    sync.syncing = false;
    // The held edits go out now, and the note's unsent record must be gone afterwards.
    settle();
    EXPECT_TRUE(machine->unsent(QStringLiteral("n1")).is_null()) << machine->unsent(QStringLiteral("n1")).dump();
    break;
  }
  EXPECT_TRUE(fileHolds(layer));
  const QList<qsizetype> sends = sendsOf(layer);
  // The message is cut to 2000 characters, since a large flowchart's send holds thousands of
  // boxes.
  EXPECT_EQ(sends.size(), 1) << sync.calls.join(u'\n').left(2000).toStdString();
  // These are the three moments in which editNext() ran, so only here is there a second layer to
  // check.
  if (moment == Moment::leftAtOnce || moment == Moment::leftAfterTick || moment == Moment::syncRun) {
    // A diagram left is stored and sent as the layer writes itself.
    if (const EditorLayer kind = editorLayer(layer); kind == EditorLayer::flow || kind == EditorLayer::mind) {
      // The layer's own text must be the same in the file, in the note in memory and in the send,
      // to the byte.
      const QByteArray written = *em->diagramData(kind);
      EXPECT_EQ(stored(QStringLiteral("n1"))[fileKey(layer)], written.toStdString());
      EXPECT_EQ(kind == EditorLayer::flow ? opened()->flowChartContent : opened()->mindMapContent, written);
      ASSERT_FALSE(sends.isEmpty());
      EXPECT_EQ(sync.calls[sends.first()], sendPrefix(layer) + written);
    }
    EXPECT_TRUE(fileHolds(next));
    const QList<qsizetype> after = sendsOf(next);
    ASSERT_EQ(after.size(), 1) << sync.calls.join(u'\n').left(2000).toStdString();
    // The count above is only an EXPECT, so the list can still be empty here.
    if (!sends.isEmpty()) {
      EXPECT_LT(sends.first(), after.first());
    }
  }
}

// Five layers by six moments give 30 tests.
INSTANTIATE_TEST_SUITE_P(
    AllLayers, LayerStoreTest,
    ::testing::Combine(::testing::Values(Layer::text, Layer::strokes, Layer::smallFlow, Layer::largeFlow, Layer::mind),
                       ::testing::Values(Moment::leftAtOnce, Moment::leftAfterTick, Moment::noteClosed,
                                         Moment::programQuit, Moment::mergeMeanwhile, Moment::syncRun)),
    [](const ::testing::TestParamInfo<std::tuple<Layer, Moment>> &info) {
      // Gives names such as smallFlow_programQuit. The first part is made a std::string because
      // two C strings cannot be added.
      return std::string(nameOf(std::get<0>(info.param))) + "_" + nameOf(std::get<1>(info.param));
    });

}  // namespace
