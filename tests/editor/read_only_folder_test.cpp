// Every writer of the open note on a data folder that cannot be written: the
// text autosave, a text undo, the change loop and the canvas growth keep their
// change in memory, throw nothing, leave the files as they were and are
// reported once for the note; once the folder can be written again, the next
// write of the note stores all of it.
#include "drawing_board/drawing_controller.h"
#include "editor/change_loop.h"
#include "editor/sync_client.h"
#include "page_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace {
class ReadOnlyFolderTest : public PageTest {
protected:
  void SetUp() override {
    PageTest::SetUp();
    sync = std::make_unique<StoreSyncClient>(machine.get());
    loop = std::make_unique<ChangeLoop>(machine.get(), em.get(), sync.get());
    loop->tick();  // the snapshot
  }
  void TearDown() override {
    makeWritable();
    loop.reset();
    PageTest::TearDown();
  }
  std::unique_ptr<StoreSyncClient> sync;
  std::unique_ptr<ChangeLoop> loop;
};
}  // namespace

TEST_F(ReadOnlyFolderTest, WritersKeepTheirChangesReportOnceAndStoreThemLater) {
  const QString id = first->id;
  // An edit saved while the folder can be written: the undo below returns to it.
  clock += 10'000;
  caret(doc().getNodeAt(0)->id(), 0);
  em->note().editContext->operations().insertCharacter(QStringLiteral("u"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return storedContent(id) == "ua\n\nb\n\n"; }, 30000));
  clock += 10'000;

  makeReadOnly();
  const QByteArray noteBefore = storedBytes(id), indexBefore = read("db.json");
  QSignalSpy failed(machine.get(), &NoteMachine::writeFailed);
  const int grown = first->height + 500;
  struct Step {
    const char *name;
    std::function<void()> run;
    std::function<bool()> done;
  };
  const Step steps[] = {
      {"autosave", [&] { em->note().editContext->operations().insertCharacter(QStringLiteral("w")); },
       [&] { return autosave->pendingCount() == 0 && first->content == "uwa\n\nb\n\n"; }},
      {"undo", [&] { em->historyUndo(EditorLayer::text); }, [&] { return first->content == "ua\n\nb\n\n"; }},
      {"change loop",
       [&] {
         em->switchMode(EditorLayer::paint);
         auto &d = *em->note().drawingController;
         d.setPaintType(PaintType::simpleLine);
         d.startDraw(QPointF(10, 10));
         d.drawing(QPointF(15, 20));
         d.endDraw(QPointF(20, 30));
         loop->tick();
       },
       [&] { return first->paint.size() == 1; }},
      {"canvas growth", [&] { em->updatePageY(grown); }, [&] { return first->height == grown; }},
  };
  for (const Step &step : steps) {
    EXPECT_NO_THROW(step.run()) << step.name;
    EXPECT_TRUE(QTest::qWaitFor(step.done, 30000)) << step.name;
    EXPECT_EQ(storedBytes(id), noteBefore) << step.name;
    EXPECT_EQ(read("db.json"), indexBefore) << step.name;
    EXPECT_EQ(failed.count(), 1) << step.name;
  }
  // The note file does not hold the strokes: the loop tries again.
  EXPECT_NE(loop->ledger().entry(LayerLedger::Part::paint).revision, em->note().drawingController->editCount());

  // Writable again: the loop's next write goes through the writer, and the
  // tick after its answer takes the strokes.
  makeWritable();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        loop->tick();
        return loop->ledger().entry(LayerLedger::Part::paint).revision == em->note().drawingController->editCount();
      },
      30000));
  ASSERT_TRUE(machine->waitForWrites());
  const OJson stored = this->stored(id);
  EXPECT_EQ(QString::fromStdString(stored.value("content", "")), "ua\n\nb\n\n");
  EXPECT_EQ(stored.value("mode", ""), "PAINT");
  EXPECT_EQ(stored.value("height", 0), grown);
  EXPECT_NE(stored.value("paint", ""), "[]");
  EXPECT_EQ(failed.count(), 1);
}
