// A text search over notes whose files are not loaded while the data folder
// moves: every search gives the rows of one folder, whole (none mixed, none
// told unreadable), and the search under way at the switch is made again on
// the new folder. Built with ThreadSanitizer it is the check that no search
// job reads what the move changes.
#include "store_fixture.h"

#include "base/job.h"
#include "base/storage.h"
#include "dataMachine/machine_testing.h"

#include <QSignalSpy>

namespace {
class SearchMoveTest : public StoreTest {
protected:
  // Notes of 600 by default (a move spans dozens of searches); every third
  // holds the needle in its text only.
  static int noteCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KORVANE_TEST_MOVE_NOTES", &ok);
    return ok && n > 0 ? n : 600;
  }
};
}  // namespace

TEST_F(SearchMoveTest, SearchesDuringAMoveGiveTheRowsOfOneFolder) {
  QList<EntityPtr> notes;
  QStringList matching;
  for (int i = 0; i < noteCount(); ++i) {
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.title = QStringLiteral("note %1").arg(i)});
    const bool hit = i % 3 == 0;
    e->update({.content = hit ? QStringLiteral("a line\n\nwith the needle %1\n").arg(i) : QStringLiteral("plain %1\n").arg(i),
               .updateTime = 1700000000000LL + i});
    if (hit) matching << e->id;
    notes << e;
  }
  store_testing::writeStore(notes, {{"curEntity", notes.last()->id.toStdString()}});
  auto m = load();
  ASSERT_TRUE(m->waitForWrites());
  // Every search reads the files: nothing is kept between them.
  NoteMachineTesting::setSearchTextLimit(*m, 0);
  QSignalSpy told(m.get(), &NoteMachine::readFailed);
  QStringList expected = matching;
  expected.removeAll(notes.last()->id);  // the open note's text has no needle either way
  std::reverse(expected.begin(), expected.end());  // newest first
  if (notes.last()->content->contains("needle")) expected.prepend(notes.last()->id);
  auto rows = [&] {
    QStringList out;
    for (const SearchRow &r : m->search().rows()) out << r.id;
    return out;
  };

  std::optional<file::MoveResult> result;
  QObject page;
  file::modifyStoragePathAsync(testenv::freshDir("moved"), &page, {}, [&](const file::MoveResult &r) {
    // As the settings page does: the store takes the new folder at once;
    // a search reading the old one is under way then.
    if (!m->search().isRunning()) m->search().find(QStringLiteral("needle"));
    if (!r.dataFolder.isEmpty()) m->setLocalPath(r.dataFolder);
    result = r;
  });
  int searches = 0, finishedWhole = 0, duringMove = 0;
  const char *queries[] = {"needle", "the needle"};
  auto running = [&] { return m->search().isRunning() || jobs::activeCount(jobs::Pool::search) > 0; };
  // A search is started whenever none runs, until the move has ended.
  ASSERT_TRUE(waitFor(
      [&] {
        if (!m->search().isRunning()) {
          if (searches > 0) {
            EXPECT_TRUE(rows() == expected) << "search " << searches << ": " << rows().size() << " rows of " << expected.size() << (result ? " after the move" : "");
            ++finishedWhole;
            if (!result) ++duringMove;
          }
          if (!result) m->search().find(QString::fromLatin1(queries[searches++ % 2]));
        }
        return result.has_value() && !file::isMovingStorage() && !running();
      },
      600000));
  ASSERT_EQ(result->error, "");
  EXPECT_EQ(m->state().localPath, result->dataFolder);
  EXPECT_GE(searches, 1);
  EXPECT_GE(finishedWhole, 1);
  EXPECT_GE(duringMove, 1);  // searches ended while the move ran
  EXPECT_EQ(told.count(), 0);
  // One more on the new folder alone; the old one is gone.
  EXPECT_FALSE(QDir(data + "/entity").exists());
  m->search().find("needle");
  ASSERT_TRUE(waitFor([&] { return !running(); }, 300000));
  EXPECT_TRUE(rows() == expected) << rows().size() << " rows of " << expected.size();
  EXPECT_EQ(told.count(), 0);
}
