// The batch export and import pages: their texts, the buttons during a run,
// the dialogs' answers and the toasts that end a run.
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"

#include "base/storage.h"
#include "pages/batch_export_content.h"
#include "pages/export_page.h"
#include "pages/batch_import_content.h"
#include "pages/import_page.h"
#include "transfer/transfer_run.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"

#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <sys/stat.h>

namespace {
// Stands in for both dialogs and answers within the call. A value left unset counts as cancelled,
// which is also the starting state. Both bases have a type called Done, so the overrides must name
// the one they mean.
struct Answers : file::SaveDialog, file::OpenDialog {
  std::optional<QString> save, directory;
  std::optional<QStringList> files;
  void askSaveFileName(const QString &, const QString &, const QStringList &, const QObject *, SaveDialog::Done done) override {
    done(save);
  }
  void askOpenFileName(const QString &, const QStringList &, const QObject *, OpenDialog::Done done) override {
    done(std::nullopt);
  }
  void askDirectory(const QObject *, OpenDialog::Done done) override { done(directory); }
  void askOpenFileNames(const QStringList &extensions, const QObject *, FilesDone done) override {
    asked = extensions;
    done(files);
  }
  QStringList asked;
};

class TransferPages : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    m = load();
    context.noteMachine = m.get();
    context.router = &router;
    context.theme = &theme;
    context.toast = &toasts;
    file::setSaveDialog(&answers);
    file::setOpenDialog(&answers);
    router.addRoute("/", [] { return new QWidget; });
    router.addRoute("/export", [this] { return new ExportPage(context); });
    router.addRoute("/import", [this] { return new ImportPage(context); });
    router.pushNamed("/");
    out = testenv::freshDir("pages-out");
  }
  void TearDown() override {
    // The dialogs were installed as plain pointers to answers, so they are taken out before the
    // fixture and its members go.
    file::setSaveDialog(nullptr);
    file::setOpenDialog(nullptr);
  }
  // Labels are picked by object name and empty ones are skipped, so a label that has nothing to
  // say yet adds no entry to the list.
  QStringList texts(QWidget *w) {
    QStringList t;
    for (QLabel *l : w->findChildren<QLabel *>())
      if (!l->text().isEmpty() && l->objectName().startsWith("transfer")) t << l->text();
    return t;
  }
  QStringList toastTexts() const {
    QStringList t;
    for (const auto &e : toasts.shown) t << QString::fromLatin1(toastKindName(e.kind)) + ":" + e.text;
    return t;
  }

  // Declared before stack and so destroyed after it: pages still in the stack reach this store
  // through the context.
  NoteServices::Owned m;
  QStackedWidget stack;
  Router router{&stack};
  ThemeHolder theme;
  RecordingToasts toasts;
  AppContext context;
  Answers answers;
  QString out;
};
}  // namespace

TEST_F(TransferPages, ExportRunsFromItsButtonsAndSaysHowItEnded) {
  router.pushNamed("/export");
  auto *page = qobject_cast<ExportPage *>(router.currentPage());
  ASSERT_TRUE(page);
  batch_export::Content *c = page->content();
  EXPECT_EQ(texts(c), QStringList({"已支持 markdown、txt 两种文件格式", "仅文本编辑部分内容会被导出",
                                   "笔记中的引用的文件等会在同名同级的文件夹中",
                                   "画板、流程图、思维导图等内容为独有格式，无法导出"}));
  EXPECT_EQ(c->markdownButton()->text(), "导出为markdown格式");
  EXPECT_EQ(c->txtButton()->text(), "导出为txt格式");

  struct Case {
    QPushButton *button;
    std::optional<QString> save;
    QStringList toasts;
  } cases[] = {
      {c->markdownButton(), out + "/notes", {"info:导出中，请稍后。。。", "success:导出成功"}},
      {c->txtButton(), std::nullopt, {"info:导出中，请稍后。。。", "error:导出失败，请稍后重试, Error:您没有选择文件夹"}},
  };
  for (const Case &k : cases) {
    toasts.shown.clear();
    answers.save = k.save;
    QTest::mouseClick(k.button, Qt::LeftButton);
    // Both buttons go off whichever was clicked, in the cancelled row too: its run also ends only
    // after the click has returned, once the event loop turns.
    EXPECT_FALSE(c->markdownButton()->isEnabled());
    EXPECT_FALSE(c->txtButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->run()->isRunning(); }, 30000));
    EXPECT_TRUE(c->markdownButton()->isEnabled());
    EXPECT_EQ(c->statusLine()->text(), "");
    EXPECT_EQ(toastTexts(), k.toasts);
  }
  // The chosen name was "notes" without a suffix, so the run has added ".zip".
  EXPECT_TRUE(QFileInfo(out + "/notes.zip").isFile());
}

TEST_F(TransferPages, LeavingTheExportPageCancelsTheRun) {
  router.pushNamed("/export");
  auto *page = qobject_cast<ExportPage *>(router.currentPage());
  answers.save = out + "/never.zip";
  QTest::mouseClick(page->content()->markdownButton(), Qt::LeftButton);
  router.pop();
  // The popped page is deleted through a posted event, and no event loop is running here to
  // deliver it, so the deletion is pushed through by hand. The run must be over right after it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(transfer::isRunning());
  // Builds a new iterator on each call, so that every look sees the folder as it is then. The
  // names begin with a dot, so QDir::Hidden is needed to find them.
  const auto leftovers = [&] {
    QDirIterator it(data, {".export-*"}, QDir::Files | QDir::Hidden);
    return it.hasNext();
  };
  // Cleaning up may take longer than the cancel itself, so the removal of the temporary file is
  // waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !leftovers(); }, 30000));
  EXPECT_FALSE(QFileInfo::exists(out + "/never.zip"));
}

TEST_F(TransferPages, ImportMakesNotesThenClosesThePage) {
  const QString in = testenv::freshDir("pages-in");
  file::writeAbsolute(in + "/a.md", "a");
  file::writeAbsolute(in + "/b.txt", "b");
  QDir().mkpath(in + "/x");
  // A named pipe is no regular file, and reading one could wait for a writer without end. The
  // folder import has to pass it over and count it as the one file not imported.
  ASSERT_EQ(::mkfifo(QFile::encodeName(in + "/x/pipe").constData(), 0600), 0);
  const qsizetype before = m->state().foldList.size();

  router.pushNamed("/import");
  auto *page = qobject_cast<ImportPage *>(router.currentPage());
  ASSERT_TRUE(page);
  batch_import::Content *c = page->content();
  EXPECT_EQ(texts(c), QStringList({"已支持 markdown、txt 两种文件格式", "您可以在其他软件批量导出文件",
                                   "或将需要导入的文件整理到一个文件夹中", "文件夹的嵌套结构会在导入时被保留",
                                   "资源文件需放在同级同名（或同级assets）文件夹下"}));
  EXPECT_FALSE(page->findChild<QLabel *>("importTip")->pixmap().isNull());

  // Cancelled dialogs: nothing happens.
  QTest::mouseClick(c->folderButton(), Qt::LeftButton);
  QTest::mouseClick(c->filesButton(), Qt::LeftButton);
  EXPECT_FALSE(c->run()->isRunning());
  EXPECT_TRUE(toasts.shown.isEmpty());
  EXPECT_EQ(answers.asked, QStringList({"md", "txt"}));

  answers.files = QStringList{in + "/a.md", in + "/b.txt"};
  QTest::mouseClick(c->filesButton(), Qt::LeftButton);
  EXPECT_FALSE(c->folderButton()->isEnabled());
  // The page closes itself when the import is done, so the route serves as the sign of the end.
  // From here on c belongs to a closed page, and the folder round takes its content from a newly
  // opened one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return router.currentRoute() == "/"; }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"success:导入完成"});
  EXPECT_EQ(m->state().foldList.size(), before + 2);

  toasts.shown.clear();
  answers.directory = in;
  router.pushNamed("/import");
  QTest::mouseClick(qobject_cast<ImportPage *>(router.currentPage())->content()->folderButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return router.currentRoute() == "/"; }, 30000));
  EXPECT_EQ(toastTexts(), QStringList{"warning:导入完成，1 个文件未导入"});
  // before is still the count from the start: two entries came from the chosen files and two more
  // from the folder.
  EXPECT_EQ(m->state().foldList.size(), before + 4);
}
