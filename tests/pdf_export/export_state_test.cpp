// The export page's state: rendering, the save and print runs and what the
// user is told.
#include "pdf_export/export_content_state.h"
#include "pdf_export/pdf_print_dialog.h"

#include "base/file.h"
#include "base/storage.h"
#include "dataMachine/store_fixture.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/paragraph.h"

#include <QDir>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class AnswerSave : public file::SaveDialog {
public:
  std::optional<QString> answer;
  QString proposed;
  int asked = 0;
  void askSaveFileName(const QString &, const QString &name, const QStringList &, const QObject *, Done done) override {
    ++asked;
    proposed = name;
    done(answer);
  }
};

class PrintToFile : public PdfPrintDialog {
public:
  std::optional<QString> path;  // none: cancel
  void askPrint(const QString &, const QObject *, Done done) override {
    if (!path) {
      done(nullptr);
      return;
    }
    QPdfWriter writer(*path);
    writer.setResolution(72);
    done(&writer);
  }
};

struct Notice {
  bool success;
  QString text;
};

class ExportStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // A temporary folder of this test's own: tests of other processes write theirs elsewhere.
    QDir().mkpath(dir.path() + "/tmp");
    oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", (dir.path() + "/tmp").toUtf8());
    file::useDataFolder(dir.path() + "/data");
    QDir().mkpath(dir.path() + "/data/file");
    file::setSaveDialog(&save);
    pdf_print::setPrintDialog(&print);
    ExportContentState::refreshMs() = 10;
    state = std::make_unique<ExportContentState>(nullptr);
    QObject::connect(state.get(), &ExportContentState::notice,
                     [this](bool ok, const QString &text) { notices.append({ok, text}); });
    QObject::connect(state.get(), &ExportContentState::closeRequested, [this] { ++closes; });
  }
  void TearDown() override {
    state.reset();
    file::setSaveDialog(nullptr);
    pdf_print::setPrintDialog(nullptr);
    if (oldTmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTmp);
  }
  void openWith(int groups, const QString &title = QStringLiteral("a/b.c")) {
    QList<QList<DocumentNodePtr>> g;
    for (int i = 0; i < groups; ++i)
      g.append({ParagraphNode::create(QString::number(i), AttributedText::create(QStringLiteral("正文 %1").arg(i)))});
    state->open(g, title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->phase() == ExportContentState::Phase::shown; }, 30000));
  }
  bool waitIdle() {
    return QTest::qWaitFor([&] { return !state->isBusy() && (!notices.isEmpty() || closes > 0); }, 30000);
  }
  static int pageCount(const QString &path) {
    QPdfDocument doc;
    return doc.load(path) == QPdfDocument::Error::None ? doc.pageCount() : -1;
  }

  QTemporaryDir dir;
  QByteArray oldTmp;
  AnswerSave save;
  PrintToFile print;
  std::unique_ptr<ExportContentState> state;
  QList<Notice> notices;
  int closes = 0;
};

}  // namespace

TEST_F(ExportStateTest, OpensWithTheEditorSizeAndOneColumnPerGroup) {
  openWith(3);
  EXPECT_EQ(state->textSize(), 10);
  EXPECT_EQ(state->columns().size(), 3);
}

TEST_F(ExportStateTest, SaveWritesAFreshDocumentOnlyAtTheChosenPath) {
  openWith(2);
  const QString out = dir.path() + "/out.pdf";
  save.answer = out;
  for (int attempt = 0; attempt < 2; ++attempt) {
    notices.clear();
    state->saveFile();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].success);
    EXPECT_EQ(notices[0].text, "导出成功");
    EXPECT_EQ(pageCount(out), 2);  // a second save does not double the pages
  }
  EXPECT_EQ(save.proposed, "a-b-c.pdf");
  EXPECT_EQ(closes, 2);
  // Nothing was left in the data folder's file folder or the temporary folder.
  EXPECT_TRUE(QDir(dir.path() + "/data/file").isEmpty());
  ASSERT_EQ(QDir::tempPath(), dir.path() + "/tmp");
  EXPECT_TRUE(QDir(QDir::tempPath()).isEmpty());
}

TEST_F(ExportStateTest, SaveFailuresAreReported) {
  openWith(1, QString());
  // Cancelled: the error toast, and the page closes.
  save.answer = std::nullopt;
  state->saveFile();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(save.proposed, "未命名.pdf");
  ASSERT_EQ(notices.size(), 1);
  EXPECT_FALSE(notices[0].success);
  EXPECT_EQ(notices[0].text, "导出失败，您没有选择文件夹");
  EXPECT_EQ(closes, 1);
  // An unwritable place: the reason, the page stays open, no file appears.
  notices.clear();
  closes = 0;
  save.answer = dir.path() + "/missing/folder/out.pdf";
  state->saveFile();
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_FALSE(notices[0].success);
  EXPECT_TRUE(notices[0].text.startsWith("导出失败，")) << notices[0].text.toStdString();
  EXPECT_GT(notices[0].text.size(), 5);
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(QFile::exists(*save.answer));
}

TEST_F(ExportStateTest, PrintReportsSuccessOnlyWhenItPrinted) {
  openWith(2);
  print.path = std::nullopt;
  state->printFile();
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_EQ(closes, 1);
  print.path = dir.path() + "/printed.pdf";
  state->printFile();
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].text, "打印成功");
  EXPECT_EQ(pageCount(*print.path), 2);
}

TEST_F(ExportStateTest, DialogsClearThePagesAndRenderAgain) {
  openWith(3);
  QSignalSpy pages(state.get(), &ExportContentState::pagesChanged);
  state->applyNumbers(2, 3);
  EXPECT_TRUE(state->columns().isEmpty());
  EXPECT_NE(state->phase(), ExportContentState::Phase::shown);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->phase() == ExportContentState::Phase::shown; }, 30000));
  EXPECT_EQ(state->columns().size(), 3);
  EXPECT_EQ(state->settings().startPage, 3);
  state->setNumberStyle("- 1 -");
  EXPECT_EQ(state->phase(), ExportContentState::Phase::shown);  // the style waits for the next rendering
  state->setFace("simfang");
  ASSERT_TRUE(QTest::qWaitFor([&] { return state->phase() == ExportContentState::Phase::shown; }, 30000));
  EXPECT_EQ(state->face(), "simfang");
  // Without its files the face falls back to the msyh family.
  EXPECT_EQ(state->styles().pdfBase().family, state->styles().fonts().msyh);
}

// A PDF export opened right after a first start, while a guide picture it
// shows is still queued with the store's writer, lays the picture out once it
// is written (not the unreadable-picture line).
class ExportStateStoreTest : public StoreTest {};

TEST_F(ExportStateStoreTest, AGuidePictureStillQueuedIsLaidOutOnceWritten) {
  WriterHold held;
  auto store = load();
  ASSERT_TRUE(store->files().isWriting("file/windows.png"));
  ExportContentState state(store.get());
  state.open({{ImageNode::create("w", "{FILE}/windows.png", "placeholder::754x520::")}}, "guide");
  // The fonts are there: without the wait this turn would lay the page out.
  QCoreApplication::processEvents();
  EXPECT_EQ(state.phase(), ExportContentState::Phase::rendering);
  NoteWriter::shared().hold(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return state.phase() == ExportContentState::Phase::shown; }, 30000));
  ASSERT_EQ(state.columns().size(), 1);
  QStringList kinds;
  for (const pdf_pages::Item &item : state.columns().first()) kinds << item.element->kind();
  EXPECT_EQ(kinds, QStringList({"title", "image"}));
}
