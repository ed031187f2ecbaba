// The page's picture, file, print and information requests: dialogs, the
// capture, the save and what the page is left in; the word count, the print
// pages and the capture ratio as plain calls.
#include "base/job.h"
#include "base/storage.h"
#include "dataMachine/entity.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine_testing.h"
#include "note_page/note_page_fixture.h"
#include "note_page/page_capture.h"
#include "note_page/page_export.h"
#include "rich_editor/default_editor/paragraph.h"
#include "support/test_env.h"
#include "ui_kit/fake_services.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <cmath>

namespace {

// Answers every save dialog with a fixed path, or cancels.
class AnswerDialog : public file::SaveDialog {
public:
  // The answer comes back inside the call, so a test has to set `answer` before it answers the
  // options dialog. Each proposed name is kept, even when the save is then cancelled.
  void askSaveFileName(const QString &, const QString &proposed, const QStringList &, const QObject *,
                       Done done) override {
    proposals << proposed;
    done(answer);
  }
  // Empty stands for a cancelled dialog, and it starts empty, so a test that sets nothing gets a
  // cancelled save.
  std::optional<QString> answer;
  QStringList proposals;
};

DocumentNodePtr textNode(const QString &id) {
  // The text is empty because the pagination test gives each node's bottom by hand. The lists of
  // pages are then compared by pointer, so each node has to be made once and reused.
  return std::make_shared<ParagraphNode>(id, std::make_shared<AttributedText>(QString()));
}

}  // namespace

TEST(PageExportText, WordCount) {
  // Latin words between spaces count once each and each Chinese character counts as one, so the
  // first row gives 2 + 2 = 4. A run of letters and digits is different: abc123 gives 6, not 1.
  // Blank text gives 0.
  const struct {
    QString text;
    qint64 count;
  } cases[] = {
      {QStringLiteral("hello world 你 好"), 4},
      {QStringLiteral("abc123"), 6},
      {QStringLiteral(""), 0},
      {QStringLiteral("   "), 0},
      {QStringLiteral("中文abc，def\n"), 2 + 2 + 1 + 1},
      {QStringLiteral("a a a"), 3},
  };
  for (const auto &c : cases) EXPECT_EQ(page_export::wordCount(c.text), c.count) << c.text.toStdString();
  // A megabyte of text counts without trouble.
  EXPECT_EQ(page_export::wordCount(QString(1 << 20, QChar(0x4E2D))), 1 << 20);
}

TEST(PageExportText, PaginateByTheBottomOfTheFirstLine) {
  // The first page ends 40 short of the full page height. The later limit is not shifted by the
  // same 40: a bottom at twice the height minus 1 still belongs to page 2, where a limit of twice
  // the height minus 40 would have sent it to page 3.
  const double first = page_export::kPrintPageHeight - 40;
  const auto a = textNode("a"), b = textNode("b"), c = textNode("c"), d = textNode("d"), e = textNode("e");
  const auto pages = page_export::paginate({{a, 20.0},
                                            {b, std::nullopt},  // no rectangle: left out
                                            {c, first - 0.5},
                                            {d, first},  // exactly at the limit starts page 2
                                            {e, 2 * page_export::kPrintPageHeight - 1}});
  // The page count must stop the test when it is wrong, since the next lines index both pages.
  ASSERT_EQ(pages.size(), 2);
  EXPECT_EQ(pages[0], (QList<DocumentNodePtr>{a, c}));
  EXPECT_EQ(pages[1], (QList<DocumentNodePtr>{d, e}));
  EXPECT_TRUE(page_export::paginate({}).isEmpty());
}

TEST(PageExportText, InfoMessageOfTimeZero) {
  const QString text = page_export::infoMessage(0, 0, 12);
  // The expected time goes through the same local-time conversion instead of being a literal,
  // because time zero reads differently in each time zone, for example 08:00:00 in UTC+8.
  const QString zero = QDateTime::fromMSecsSinceEpoch(0).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  EXPECT_EQ(text, QStringLiteral("\n创建时间：") + zero + QStringLiteral(" \n\n最近修改：") + zero +
                      QStringLiteral(" \n\n字数统计：总计 12 字"));
}

TEST(PageCapture, RatioStaysWithinTheCaps) {
  // The caps are one shared object that the rows overwrite, so a copy is kept and put back after
  // the loop for the tests that follow.
  const page_capture::Limits kept = page_capture::limits();
  // At 900 x 1286 no cap binds: even ratio 5 gives 4500 x 6430, about 29 million pixels. For 8000
  // x 100 the long side decides, 16384 / 8000 = 2.048. For 4000 x 4000 the pixels do, the root of
  // 64e6 / 16e6 = 2. For 20000 x 20000 that root would be 0.4, which the floor lifts to 1.
  const struct {
    QSizeF size;
    double dpr, ratio;
    // A row without this field runs under the default caps. A row that names one cap lowers that
    // one and leaves the other at its default: 3.6e6 pixels over 900 x 1000 give the root of 4,
    // which is 2.
    page_capture::Limits limits = {};
  } cases[] = {
      {{900, 1286}, 1, 4},
      {{900, 1286}, 2.5, 5},
      {{8000, 100}, 1, 16384.0 / 8000},
      {{1200, 8000}, 1, 16384.0 / 8000},
      {{4000, 4000}, 2, 2},  // 64 Mpx
      {{20000, 20000}, 1, 1},  // never below 1
      // Lowered caps, as the tests draw their pictures.
      {{900, 1000}, 1, 2, {.maxPixels = 3.6e6}},
      {{2000, 100}, 1, 2048.0 / 2000, {.maxSide = 2048}},
      {{500, 100}, 1, 2, {.maxSide = 1000}},
  };
  for (const auto &c : cases) {
    page_capture::limits() = c.limits;
    EXPECT_DOUBLE_EQ(page_capture::captureRatio(c.size, c.dpr), c.ratio) << c.size.width();
  }
  page_capture::limits() = kept;
  // The copy taken at the start has to hold the defaults, so a test that lowered the caps and left
  // them so shows up here.
  EXPECT_EQ(page_capture::limits().maxSide, 16384);
  EXPECT_EQ(page_capture::limits().maxPixels, 64e6);
}

// The capture delay, the picture caps and the save dialog are shared by the whole program, not
// owned by the fixture. SetUp changes them and TearDown has to put back each one, or later tests
// run with them.
class PageExportTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    // A setting of the class, reached by reference. It shortens the wait before each capture from
    // the 600 ms that TearDown puts back.
    PageExport::captureDelayMs() = 20;
    // Pictures of a few megapixels, not the program's 64.
    page_capture::limits().maxPixels = 4e6;
    file::setSaveDialog(&saver);
  }
  void TearDown() override {
    // The dialog is a member of this fixture, so the pointer has to be cleared before the fixture
    // is destroyed.
    file::setSaveDialog(nullptr);
    page_capture::limits() = {};
    PageExport::captureDelayMs() = 600;
    NotePageTest::TearDown();
  }
  // The title holds a slash on purpose: a proposed file name has to replace it, while the exported
  // text keeps it.
  void openNote(const QString &content = QStringLiteral("hello world\n\n第二段")) {
    Entity e = entity(QStringLiteral("n1"), QStringLiteral("标题/斜线"), content);
    e.createTime = 0;
    open({e}, e.id);
    window->setDialogs(&dialogs);
    page()->setToastService(&toasts);
  }
  // The top bar's command with the layer the user is on.
  void requestPicture(const QString &kind, EditorLayer target) {
    page()->exportPicture(kind == QLatin1String("TEXT"));
    // On the target layer already, nothing would switch, so a refresh of the requests makes the
    // page look at the new one. Otherwise the present layer is noted first, because after
    // switchMode() the mode would already be the target and the way back would be lost.
    if (em->layers().mode == target) {
      em->refresh({.what = EditorChange::requests});
    } else {
      em->exports().comeBackAfterExport(em->layers().mode);
      em->switchMode(target, {.entity = em->note().entity});
    }
  }
  // The picture export's state on the controller.
  const ExportState &exported() const { return EditorMachineTesting::exported(*em); }
  RecordingDialogs::Request waitDialog() {
    // On a timeout the check fails but an empty request is returned, since taking from an empty
    // list is not allowed. A request that is found is also removed, so the next call waits for a
    // new dialog.
    EXPECT_TRUE(waitFor([&] { return !dialogs.requests.isEmpty(); }));
    return dialogs.requests.isEmpty() ? RecordingDialogs::Request{} : dialogs.requests.takeLast();
  }
  bool waitPictureDone() {
    // The spy counts only from here on, so this has to be called right after the choice, while the
    // capture is still to come. A signal sent earlier would be missed and the wait would run its
    // full two minutes.
    QSignalSpy done(page()->exporter(), &PageExport::pictureDone);
    // A full-page capture: slow on a loaded machine.
    return waitFor([&] { return done.count() >= 1; }, 120000);
  }
  QStringList toastTexts() const {
    // The texts are in the order shown and pile up over the whole test, so checks after a second
    // export look at the last one or at the count.
    QStringList out;
    for (const auto &t : toasts.shown) out << t.text;
    return out;
  }
  AnswerDialog saver;
  RecordingDialogs dialogs;
  RecordingToasts toasts;
};

TEST_F(PageExportTest, TextOnlyNoteCoversOnePageAndKindTextIgnoresStrokes) {
  openNote();
  const QSizeF area = em->exports().getTrueSquare();
  EXPECT_EQ(area, QSizeF(900, em->pageTileHeight()));
  // The calls go in a fixed order: begin the export, begin the capture, end it. The capture fixes
  // the canvas width and puts the view at the top, and the end releases the width again.
  em->exports().beginPictureExport(true);
  EXPECT_EQ(em->exports().getTrueSquare().width(), 900);
  em->exports().beginPictureCapture(QColor(Qt::transparent));
  ASSERT_TRUE(em->geometry().maxWidth);
  EXPECT_EQ(*em->geometry().maxWidth, 900);
  EXPECT_EQ(em->geometry().renderWidth, 900);
  EXPECT_EQ(em->geometry().position, 0);
  em->exports().endPictureExport();
  EXPECT_FALSE(em->geometry().maxWidth);
}

TEST_F(PageExportTest, PictureOfTheCanvasFromTheFlowchartComesBackToIt) {
  openNote();
  // The picture is asked for from a layer other than the one it is drawn on, so the way back to
  // the flowchart is put to the test too.
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  saver.answer = testenv::freshDir("pictures") + "/page";
  requestPicture(QStringLiteral("ALL"), EditorLayer::paint);
  RecordingDialogs::Request r = waitDialog();
  EXPECT_EQ(r.title, "请选择背景颜色");
  EXPECT_EQ(r.options, QStringList({"透明背景", "当前背景"}));
  EXPECT_EQ(r.current, 1);
  EXPECT_EQ(r.confirmCaption, "保存图片");
  ASSERT_TRUE(r.content);
  EXPECT_EQ(qobject_cast<QLabel *>(r.content)->text(), "最大导出尺寸: 8000x8000；超出部分建议使用截屏拼接");
  // The request is used up once the dialog is open, so another refresh does not ask again.
  EXPECT_FALSE(exported().pictureAsked);
  // No real dialog takes the content widget here, so the test deletes it once it has read the
  // label.
  delete r.content;
  r.onChoose(0);
  EXPECT_EQ(em->exported().bgColor, QColor(Qt::transparent));
  EXPECT_TRUE(em->geometry().maxWidth);
  ASSERT_TRUE(waitPictureDone());
  EXPECT_EQ(toastTexts(), QStringList({"正在导出，请稍等", "保存成功"}));
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::info);
  ASSERT_EQ(saver.proposals.size(), 1);
  EXPECT_TRUE(saver.proposals[0].endsWith(".png"));
  // The answered path has no suffix, and the save adds .png to it.
  QImage saved(*saver.answer + ".png");
  ASSERT_FALSE(saved.isNull());
  EXPECT_TRUE(saved.hasAlphaChannel());
  // Restored: the layer, the canvas, the kind; the choice is kept.
  EXPECT_EQ(em->layers().mode, EditorLayer::flow);
  EXPECT_FALSE(em->layers().needReset);
  EXPECT_FALSE(em->geometry().maxWidth);
  EXPECT_FALSE(exported().pictureTextOnly);
  // The whole area, at the largest ratio the caps allow.
  const QSizeF area = em->exports().getTrueSquare();
  EXPECT_EQ(area, QSizeF(900, em->pageTileHeight()));
  const double ratio = page_capture::captureRatio(area, page()->devicePixelRatioF());
  EXPECT_GT(ratio, 1);
  EXPECT_EQ(saved.size(), QSize(int(std::ceil(900 * ratio)), int(std::ceil(area.height() * ratio))));
  // Rounding both sides up can pass the pixel cap slightly, hence the one percent of room.
  EXPECT_LE(saved.width() * double(saved.height()), page_capture::limits().maxPixels * 1.01);
  EXPECT_EQ(page()->exporter()->backgroundChoice(), 0);
  requestPicture(QStringLiteral("ALL"), EditorLayer::paint);
  r = waitDialog();
  // The dialog now starts on the transparent background, the choice kept from the first picture,
  // instead of on 1 as before.
  EXPECT_EQ(r.current, 0);
  delete r.content;
  r.onChoose(std::nullopt);  // closed
  EXPECT_EQ(em->layers().mode, EditorLayer::flow);
  EXPECT_FALSE(exported().pictureTextOnly);
}

// The picture of all layers shows the flowchart's shapes as the page does.
TEST_F(PageExportTest, PictureOfAllLayersHoldsTheFlowchartShapes) {
  // The shape starts at y 1500, far below the short text, so it is in the picture only if the
  // capture covers more than the visible part. Its color is 0xFFFF0000 written in decimal, the
  // opaque red counted below.
  const QString flow = QStringLiteral(
      R"({"components":[{"id":"s1","position":[300.0,1500.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"leve":0,)"
      R"("isShow":1,"direction":"right","theme":"color","type":"rect","z_order":0,"parent_id":null,"children_ids":[],)"
      R"("connections":[],"dynamic_data":{"color":"4294901760","borderColor":"4278190080","textColor":"4278190080",)"
      R"("text":"开始"}}],"links":[]})");
  Entity e = entity(QStringLiteral("n1"), QStringLiteral("流程"), QStringLiteral("text\n\n"));
  e.update({.mode = QStringLiteral("FLOW"), .flowChartContent = flow.toUtf8()});
  open({e}, e.id);
  window->setDialogs(&dialogs);
  page()->setToastService(&toasts);
  saver.answer = testenv::freshDir("pictures") + "/all";
  requestPicture(QStringLiteral("ALL"), EditorLayer::paint);
  RecordingDialogs::Request r = waitDialog();
  delete r.content;
  r.onChoose(0);
  ASSERT_TRUE(waitPictureDone());
  const QImage saved(*saver.answer + ".png");
  ASSERT_FALSE(saved.isNull());
  // The red body of the shape, far below the first screen: 100 x 50 at the
  // picture's ratio, every other pixel counted.
  const double ratio = saved.width() / 900.0;
  ASSERT_GT(ratio, 1);
  qint64 red = 0;
  for (int y = 0; y < saved.height(); y += 2)
    for (int x = 0; x < saved.width(); x += 2)
      if (QColor(saved.pixel(x, y)) == QColor(Qt::red)) ++red;
  // The shape covers 100 x 50 x ratio² pixels, and a step of 2 both ways sees a quarter of them.
  // Half of that is enough, which leaves room for the border, the text and soft edges. At ratio 2
  // it is 20000 pixels, 5000 seen and more than 2500 asked for.
  EXPECT_GT(red, 100 * 50 * ratio * ratio / 4 / 2);
}

// A picture of every layer asked for while a long stroke list is still read
// waits for the strokes instead of leaving them out.
TEST_F(PageExportTest, PictureOfAllLayersWaitsForALongStrokeList) {
  QString path = QStringLiteral("[");
  // The points fill 100 rows of 600, with y from 20.5 to 119.5, which fits the bounds given in the
  // stroke. Their quotes are escaped because the list is itself a string inside the stroke's JSON.
  for (int i = 0; i < 60000; ++i)
    path += QStringLiteral("%1{\\\"x\\\":%2.25,\\\"y\\\":%3.5}").arg(i ? QStringLiteral(",") : QString()).arg(i % 600).arg(20 + i / 600);
  const QString stroke = QStringLiteral(R"({"paintType":"simpleLine","startPoint":{"x":0.0,"y":20.0},"endPoint":{"x":0.0,"y":20.0},"path":")") +
                         path + QStringLiteral(R"(]","color":"4278190080","thickness":4.0,"xLeft":0.0,"xRight":600.0,"yTop":20.0,"yBottom":120.0})");
  Entity e = entity(QStringLiteral("n1"), QStringLiteral("笔迹"), QStringLiteral("text\n\n"));
  e.update({.paint = QStringList{stroke}});
  open({e}, e.id);
  window->setDialogs(&dialogs);
  page()->setToastService(&toasts);
  DrawingController *drawing = em->note().drawingController.get();
  ASSERT_TRUE(drawing);
  // The first reading has to be over, so that the loading seen further down can only come from the
  // second one.
  ASSERT_TRUE(waitFor([&] { return !drawing->isLoading(); }, 30000));

  // The note-read threads held busy, so the list is read again only when let go.
  std::atomic<int> running = 0;
  std::atomic<bool> release = false;
  for (int i = 0; i < 2; ++i)
    jobs::start({.pool = jobs::Pool::noteRead}, [&](jobs::Job &) {
      ++running;
      while (!release) QThread::msleep(1);
    });
  // Both jobs must be running before the list is loaded again, or a free thread could read it at
  // once and there would be nothing to wait for.
  ASSERT_TRUE(waitFor([&] { return running == 2; }));
  drawing->loadRenderHistory(QPointF(0, 0), 3600, 3858, {stroke});
  ASSERT_TRUE(drawing->isLoading());

  saver.answer = testenv::freshDir("pictures") + "/strokes";
  requestPicture(QStringLiteral("ALL"), EditorLayer::paint);
  RecordingDialogs::Request r = waitDialog();
  delete r.content;
  r.onChoose(0);
  const bool waited = waitFor([&] { return page()->exporter()->isWaitingForStrokes(); });
  // The jobs are let go before the result is checked. They use local variables by reference, and a
  // failed ASSERT would return while they still spin on them.
  release = true;
  ASSERT_TRUE(waited);
  ASSERT_TRUE(waitPictureDone());
  const QImage saved(*saver.answer + ".png");
  ASSERT_FALSE(saved.isNull());
  qint64 dark = 0;
  // The stroke lies near the top, so a quarter of the height is searched. The alpha test is needed
  // because a fully transparent pixel also has a gray value of 0 and would count as dark.
  for (int y = 0; y < saved.height() / 4; y += 2)
    for (int x = 0; x < saved.width(); x += 2)
      if (qAlpha(saved.pixel(x, y)) > 128 && qGray(saved.pixel(x, y)) < 64) ++dark;
  EXPECT_GT(dark, 1000);
}

TEST_F(PageExportTest, PictureOfTheTextCancelledOrUnwritable) {
  openNote();
  // No path has been set on the save dialog, so this first save is a cancelled one.
  requestPicture(QStringLiteral("TEXT"), EditorLayer::text);
  RecordingDialogs::Request r = waitDialog();
  EXPECT_EQ(qobject_cast<QLabel *>(r.content)->text(), "最大导出尺寸: 1200x8000；超出部分建议使用截屏拼接");
  delete r.content;
  r.onChoose(1);
  // The page's own background.
  ASSERT_TRUE(em->exported().bgColor);
  EXPECT_EQ(em->exported().bgColor->alpha(), 255);
  ASSERT_TRUE(waitPictureDone());
  EXPECT_EQ(toastTexts().last(), "已取消或未保存");
  EXPECT_EQ(toasts.shown.last().kind, ToastKind::warning);

  // The folder does not exist, so the write itself fails after the dialog was answered. That is an
  // error toast, where the cancelled save gave a warning.
  saver.answer = QStringLiteral("/nonexistent-dir/x/out.png");
  requestPicture(QStringLiteral("TEXT"), EditorLayer::text);
  r = waitDialog();
  delete r.content;
  r.onChoose(1);
  ASSERT_TRUE(waitPictureDone());
  EXPECT_TRUE(toastTexts().last().startsWith("保存失败，")) << toastTexts().last().toStdString();
  EXPECT_EQ(toasts.shown.last().kind, ToastKind::error);
  EXPECT_FALSE(em->geometry().maxWidth);
  EXPECT_FALSE(exported().pictureTextOnly);
}

TEST_F(PageExportTest, FileExportAsTextOrFailing) {
  openNote();
  em->switchMode(EditorLayer::mind, {.entity = em->note().entity});
  // False asks for a file and leads to the format dialog; true, used by the print test, hands over
  // pages without any dialog.
  page()->exportFile(false);
  em->exports().comeBackAfterExport(EditorLayer::mind);
  em->switchMode(EditorLayer::text, {.entity = em->note().entity});
  RecordingDialogs::Request r = waitDialog();
  EXPECT_EQ(r.title, "请选择导出格式");
  EXPECT_EQ(r.options, QStringList({"markdown", "txt"}));
  EXPECT_EQ(r.current, 0);
  EXPECT_EQ(r.confirmCaption, "保存文件");
  saver.answer = testenv::freshDir("files") + "/note.txt";
  r.onChoose(1);
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }));
  // The slash of the title becomes a dash and the note's id follows it. The heading inside the
  // file keeps the slash.
  EXPECT_EQ(saver.proposals.last(), "标题-斜线-n1.txt");
  QFile f(*saver.answer);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("# 标题/斜线\n\n"));
  EXPECT_EQ(toastTexts(), QStringList({"导出成功"}));
  // The file export stays on the text layer.
  EXPECT_EQ(em->layers().mode, EditorLayer::text);

  // An empty answer cancels the save, and for a file export that is reported with the failure
  // toast.
  saver.answer.reset();
  page()->exportFile(false);
  em->refresh({.what = EditorChange::requests});
  r = waitDialog();
  r.onChoose(0);
  // The toast of the first export is still in the list, so the second one makes it two.
  ASSERT_TRUE(waitFor([&] { return toasts.shown.size() == 2; }));
  EXPECT_EQ(toastTexts().last(), "导出失败，请稍后重试");
}

TEST_F(PageExportTest, PrintHandsEveryNodeOverInPages) {
  QString content;
  for (int i = 0; i < 200; ++i) content += QStringLiteral("段落 %1\n\n").arg(i);
  openNote(content);
  const int nodes = em->note().documentEditor->document().nodeCount();
  page()->exportFile(true);
  em->refresh({.what = EditorChange::requests});
  ASSERT_TRUE(waitFor([&] { return !em->exported().pdfExport.isEmpty(); }));
  EXPECT_EQ(em->exported().pdfExportTitle, "标题/斜线");
  int handed = 0;
  for (const auto &p : em->exported().pdfExport) handed += p.size();
  // The sum over the pages equals the node count, so a node dropped or handed over twice at a page
  // break would show.
  EXPECT_EQ(handed, nodes);
  EXPECT_GT(em->exported().pdfExport.size(), 1);
  EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(PageExportTest, InformationDialog) {
  openNote();
  page()->showInfo();
  em->refresh({.what = EditorChange::requests});
  RecordingDialogs::Request r = waitDialog();
  EXPECT_EQ(r.title, "详细信息");
  EXPECT_TRUE(r.options.isEmpty());
  EXPECT_EQ(r.confirmCaption, "确定");
  // The dialog has a label and no options. Only the end of its text is compared, as the times
  // before it depend on the clock and the time zone.
  ASSERT_TRUE(r.content);
  // "hello world" and "第二段".
  EXPECT_TRUE(qobject_cast<QLabel *>(r.content)->text().endsWith("字数统计：总计 5 字"));
  delete r.content;
}
