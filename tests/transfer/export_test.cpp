// The batch export: the archive's entries and texts, the dialog's outcomes
// and what is left behind.
#include "dataMachine/machine_testing.h"
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"

#include "base/storage.h"
#include "transfer/batch_export.h"
#include "transfer/transfer_run.h"
#include "transfer/zip_writer.h"

#include <QDirIterator>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <zip.h>

namespace {
// Stands in for the save dialog and answers inside the call, so `done` has run before
// askSaveFileName returns. An empty `answer` plays the user cancelling.
class FakeSaveDialog : public file::SaveDialog {
public:
  std::optional<QString> answer;
  int asked = 0;
  void askSaveFileName(const QString &, const QString &proposed, const QStringList &, const QObject *,
                       Done done) override {
    ++asked;
    proposedName = proposed;
    done(answer);
  }
  QString proposedName;
};

// Reads one entry whole. Failures come back as marker texts, so a failed comparison shows whether
// the archive or the entry was missing, and an entry that exists but is empty still gives empty
// bytes. The archive is only read, so zip_discard closes it with nothing to write.
QByteArray entryText(const QString &archive, const QString &name) {
  int code = 0;
  zip_t *z = zip_open(archive.toLocal8Bit().constData(), ZIP_RDONLY, &code);
  if (!z) return "<no archive>";
  QByteArray out = "<no entry>";
  if (zip_file_t *f = zip_fopen(z, name.toUtf8().constData(), 0)) {
    out.clear();
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, qsizetype(n));
    zip_fclose(f);
  }
  zip_discard(z);
  return out;
}

class ExportTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    file::setSaveDialog(&dialog);
    out = testenv::freshDir(QStringLiteral("export-out"));
  }
  // The installed dialog is a member of the fixture, so the pointer has to be taken back before
  // the fixture goes.
  void TearDown() override { file::setSaveDialog(nullptr); }

  // Plan (a picture, a missing file, a note link) with the child Week 1, Ideas,
  // and a note in the recycle bin whose live child is not exported.
  NoteServices::Owned tree() {
    QDir().mkpath(data + "/file");
    write("file/pic.png", "PNG");
    auto m = load();
    // The loop walks a copy of the list, so deleting notes cannot disturb it. It clears the notes
    // the store came with, which would otherwise add to the counts and entry names the tests
    // expect.
    for (const QString &id : QStringList(m->state().allNoteList)) m->deleteEntityForever(id, false, false);
    ConstEntityPtr plan = m->addEntity(-1, {.title = "Plan"});
    ConstEntityPtr week = m->addEntity(0, {.parentId = plan->id, .title = "Week 1"});
    ConstEntityPtr ideas = m->addEntity(-1, {.title = "Ideas"});
    ConstEntityPtr bin = m->addEntity(-1, {.title = "Old"});
    m->addEntity(0, {.parentId = bin->id, .title = "Kept out"});
    // Saved only after Week 1 exists, because the link needs its id. gone.png is not written
    // anywhere, which makes it the missing file.
    m->saveEditedEntity(plan, {.content = "![p::300x200::]({FILE}/pic.png||3)\n\n![m]({FILE}/gone.png)\n\n[Week 1](korvane://" +
                                          week->id + ")\n\n"});
    m->saveEditedEntity(ideas, {.content = "idea\n\n"});
    m->deleteEntity(bin, true);
    // The tests index this list by position: 0 is Plan, 1 is Week 1, 2 is Ideas.
    ids = {plan->id, week->id, ideas->id};
    return m;
  }

  // Runs one export to its end; without a target the path comes from the dialog. The signal is
  // connected before the start so that an early finish is caught too. The handler refers to a
  // local of this call, so each call needs a fresh BatchExport. After a timeout the check has
  // failed and a default Result is returned.
  BatchExport::Result run(BatchExport &e, const QString &ext, const std::optional<QString> &target = std::nullopt) {
    std::optional<BatchExport::Result> result;
    QObject::connect(&e, &BatchExport::finished, [&](const BatchExport::Result &r) { result = r; });
    EXPECT_TRUE(e.start(ext, target));
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    return result.value_or(BatchExport::Result{});
  }

  // Looks for temporary export files and archives in the data folder, hidden ones included. The
  // whole path is matched, so a file inside a folder named with ".export-" counts as well.
  QStringList leftovers() const {
    QStringList found;
    QDirIterator it(data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString p = it.next();
      if (p.contains(".export-") || p.endsWith(".zip")) found << p;
    }
    return found;
  }

  FakeSaveDialog dialog;
  QString out;
  QStringList ids;
};
}  // namespace

TEST_F(ExportTest, ArchiveHoldsTheLiveTreeWithItsFilesAndRewrittenLinks) {
  auto m = tree();
  const QString plan = "Plan-" + ids[0], week = "Week 1-" + ids[1], ideas = "Ideas-" + ids[2];
  // Both rounds write to the same path, so the second one also replaces an existing archive.
  for (const QString ext : {"md", "txt"}) {
    dialog.answer = out + "/export";  // no extension: ".zip" is added
    BatchExport e(m.get());
    const BatchExport::Result r = run(e, ext);
    ASSERT_EQ(r.kind, BatchExport::Result::Kind::done) << r.error.toStdString();
    EXPECT_EQ(dialog.proposedName, "export.zip");
    EXPECT_EQ(r.path, out + "/export.zip");
    // The three are Plan, Week 1 and Ideas; the binned note and its live child are left out. One
    // file counts, because gone.png has nothing to copy.
    EXPECT_EQ(r.notes, 3);
    EXPECT_EQ(r.files, 1);
    QStringList names;
    QString why;
    ASSERT_TRUE(transfer::readEntryNames(r.path, &names, &why));
    // The order is part of the check: a note, its folder, its files, its children, then the next
    // top-level note. Ideas has neither files nor children, so no folder entry is expected for it.
    EXPECT_EQ(names, QStringList({plan + "." + ext, plan + "/", plan + "/pic.png", plan + "/" + week + "." + ext,
                                  ideas + "." + ext}));
    // The picture loses its size and the "||3" suffix, the missing picture keeps its link
    // unchanged, and the note link is put in angle brackets because its target contains a space.
    EXPECT_EQ(entryText(r.path, plan + "." + ext),
              "![p](" + plan.toUtf8() + "/pic.png)\n\n![m]({FILE}/gone.png)\n\n[Week 1](<Week 1-" +
                  ids[1].toUtf8() + "." + ext.toUtf8() + ">)\n\n");
    EXPECT_EQ(entryText(r.path, plan + "/pic.png"), "PNG");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
  }
}

TEST_F(ExportTest, ControlCharactersInTitlesAndStoredNamesAreCleanedOut) {
  auto m = tree();
  const QString odd = QStringLiteral("odd") + QChar(1) + QStringLiteral("name") + QChar(0x1f) + QStringLiteral(".png");
  write("file/" + odd, "ODD");
  ConstEntityPtr ideas = m->state().entityMap.value(ids[2]);
  // The link repeats the stored name with its raw control characters, so the export must find the
  // file by that name and write the cleaned one into both the entry and the text.
  m->saveEditedEntity(ideas, {.title = QStringLiteral("Ide") + QChar(1) + QStringLiteral("as") + QChar(0x1f),
                              .content = "![o]({FILE}/" + odd + ")\n\n"});
  BatchExport e(m.get());
  const BatchExport::Result r = run(e, "md", out + "/odd.zip");
  ASSERT_EQ(r.kind, BatchExport::Result::Kind::done) << r.error.toStdString();
  EXPECT_EQ(r.notes, 3);
  // Each control character becomes a hyphen: "Ide", 0x01, "as", 0x1f gives "Ide-as-", and the
  // hyphen before the id makes the double one.
  const QString ideasName = "Ide-as--" + ids[2];
  QStringList names;
  ASSERT_TRUE(transfer::readEntryNames(r.path, &names, nullptr));
  EXPECT_TRUE(names.contains(ideasName + ".md")) << names.join(' ').toStdString();
  EXPECT_EQ(entryText(r.path, ideasName + "/odd-name-.png"), "ODD");
  EXPECT_EQ(entryText(r.path, ideasName + ".md"), "![o](" + ideasName.toUtf8() + "/odd-name-.png)\n\n");
}

TEST_F(ExportTest, TheOpenNotesTextInMemoryIsExported) {
  auto m = tree();
  // tree() saved "idea" for this note and the new text is set without saving, so an export that
  // read the saved text would fail the comparison below.
  ConstEntityPtr ideas = m->getEntityDetailById(ids[2]);
  NoteMachineTesting::inMemory(ideas).content = QStringLiteral("not yet written\n\n");  // as the open note holds it
  BatchExport e(m.get());
  const BatchExport::Result r = run(e, "md", out + "/a.zip");
  ASSERT_EQ(r.kind, BatchExport::Result::Kind::done);
  EXPECT_EQ(entryText(r.path, "Ideas-" + ids[2] + ".md"), "not yet written\n\n");
}

TEST_F(ExportTest, FailuresSayWhyAndLeaveNothingBehind) {
  auto m = tree();
  // The dialog cancelled.
  dialog.answer = std::nullopt;
  {
    BatchExport e(m.get());
    const BatchExport::Result r = run(e, "md");
    // A dismissed dialog ends as failed with a message; the kind `cancelled` belongs to cancel().
    EXPECT_EQ(r.kind, BatchExport::Result::Kind::failed);
    EXPECT_EQ(r.error, QStringLiteral("您没有选择文件夹"));
  }
  EXPECT_TRUE(leftovers().isEmpty());
  // A target that cannot be written (a folder that does not exist).
  {
    BatchExport e(m.get());
    // The target is given, so the dialog's empty answer plays no part and the error comes from the
    // path.
    const BatchExport::Result r = run(e, "md", out + "/missing/x.zip");
    EXPECT_EQ(r.kind, BatchExport::Result::Kind::failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out + "/missing/x.zip"));
  }
  EXPECT_TRUE(leftovers().isEmpty());
  // leftovers() searches only the data folder, so the target folder is listed separately, with
  // hidden files, to catch a partial archive there.
  EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExportTest, OneRunAtATimeAndNothingWithoutLiveNotes) {
  auto m = tree();
  dialog.answer = out + "/x.zip";
  BatchExport first(m.get()), second(m.get());
  std::optional<BatchExport::Result> result;
  QObject::connect(&first, &BatchExport::finished, [&](const BatchExport::Result &r) { result = r; });
  ASSERT_TRUE(first.start("md"));
  EXPECT_TRUE(transfer::isRunning());
  // The refusal comes from a different object, so the running state is shared between exports and
  // not kept in each one.
  EXPECT_FALSE(second.start("md"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
  EXPECT_FALSE(transfer::isRunning());

  // Binning the top-level notes is enough: Week 1 hangs below Plan, and what lies below a binned
  // note is not exported.
  for (const QString &id : QStringList(m->state().foldList)) m->deleteEntity(m->getEntityById(id), true);
  BatchExport empty(m.get());
  // The first run has already asked once. The zero expected below means that an empty export is
  // noticed before the user is asked for a path.
  dialog.asked = 0;
  EXPECT_EQ(run(empty, "md").kind, BatchExport::Result::Kind::empty);
  EXPECT_EQ(dialog.asked, 0);
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ExportTest, LeavingCancelsTheRunAndRemovesItsFiles) {
  auto m = tree();
  dialog.answer = out + "/x.zip";
  {
    BatchExport e(m.get());
    // The block ends while the run is going, so the destructor has to stop it without the event
    // loop turning again.
    ASSERT_TRUE(e.start("md"));
  }
  EXPECT_FALSE(transfer::isRunning());
  // The run counts as over at once, but its files may go a little later, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return leftovers().isEmpty(); }, 30000));
  EXPECT_FALSE(QFileInfo::exists(out + "/x.zip"));
}

// Many notes with long and unusual names, stored files and a note long enough to be read on
// several threads, exported again and again, with runs cancelled between them: every run that
// ends writes the same entries, and a cancelled one leaves nothing.
TEST_F(ExportTest, RepeatedRunsAndCancelsWriteTheSameArchive) {
  QDir().mkpath(data + "/file");
  // Sizes run from 2000 to 2005 bytes and each file has its own letter. Notes pick them by i % 6,
  // so every file is used by ten notes.
  for (int f = 0; f < 6; ++f) write(QStringLiteral("file/f%1.png").arg(f), QByteArray(2000 + f, char('a' + f)));
  auto m = load();
  for (const QString &id : QStringList(m->state().allNoteList)) m->deleteEntityForever(id, false, false);
  QString parent;
  for (int i = 0; i < 60; ++i) {
    // Every third title has a slash and a backslash, which an entry name cannot take as they are,
    // and grows with i: at 57 the repeated character alone takes 171 bytes in UTF-8. The others
    // carry Markdown signs.
    const QString title = i % 3 == 0 ? QStringLiteral("笔记/第%1篇\\").arg(i) + QString(i, u'长')
                                     : QStringLiteral("note %1 *[x]*").arg(i);
    // Every fourth note is top-level and the next three are its children: 0 holds 1 to 3, 4 holds
    // 5 to 7. That makes 15 groups of four.
    ConstEntityPtr e = m->addEntity(i % 4 == 0 ? -1 : 0, {.parentId = i % 4 == 0 ? QString() : parent, .title = title});
    if (i % 4 == 0) parent = e->id;
    QString content = QStringLiteral("![p::300x200::]({FILE}/f%1.png)\n\n- [x] done\n\n```\ncode\n```\n\n").arg(i % 6);
    // One note long enough for its reading to be shared out over threads.
    if (i == 7) content += QStringLiteral("**word** [link](https://example.com/a) 中文\n\n").repeated(15000);
    m->saveEditedEntity(e, {.content = content});
  }
  QStringList first;
  // Even rounds run to the end and odd ones are cancelled after 50, 150, 250 and 350 passes of the
  // event loop. The store is not changed between rounds, so the names must stay equal.
  for (int round = 0; round < 8; ++round) {
    if (round % 2 == 1) {
      BatchExport cancelled(m.get());
      std::optional<BatchExport::Result> result;
      QObject::connect(&cancelled, &BatchExport::finished, [&](const BatchExport::Result &r) { result = r; });
      ASSERT_TRUE(cancelled.start("md", out + "/cancelled.zip"));
      // Cancelled at another point of the run each time.
      for (int k = 0; k < round * 50; ++k) QCoreApplication::processEvents();
      cancelled.cancel();
      // No events are processed after cancel(), so the result must have arrived by the time it
      // returns. `done` is accepted because the run may have ended during the passes.
      ASSERT_TRUE(result.has_value());
      EXPECT_TRUE(result->kind == BatchExport::Result::Kind::cancelled || result->kind == BatchExport::Result::Kind::done);
      continue;
    }
    BatchExport e(m.get());
    const BatchExport::Result r = run(e, "md", out + "/repeat.zip");
    ASSERT_EQ(r.kind, BatchExport::Result::Kind::done) << r.error.toStdString();
    QStringList names;
    QString why;
    ASSERT_TRUE(transfer::readEntryNames(r.path, &names, &why)) << why.toStdString();
    EXPECT_EQ(r.notes, 60);
    // Round 0 sets the list that rounds 2, 4 and 6 are compared with, order included.
    if (first.isEmpty()) first = names;
    EXPECT_EQ(names, first) << "round " << round;
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return leftovers().isEmpty(); }, 30000));
}
