/*
 * Checks toasts, modal dialogs and file dialogs, mostly on a host window that is really shown. The
 * tests reach the widgets through cards(), topLayer() or a search among the host's children, drive
 * them with synthetic keys and clicks, and record what the callbacks deliver, so a missing or
 * doubled answer shows up. The toast duration and the installed folder dialog are settings of the
 * whole process, so the tests that change them set them back at the end.
 */
#include "ui_kit/dialog_service.h"
#include "support/test_env.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/file_save_dialog.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Gives each test a fresh 900 by 600 host that is already exposed, since the tests depend on
// geometry, visibility and keyboard focus. As a member of the fixture, the host outlives the
// overlays a test body builds on it.
struct Window : ::testing::Test {
  QWidget host;
  void SetUp() override {
    host.resize(900, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
};
}  // namespace

TEST_F(Window, ToastsShowTheirColourAndVanishAfterTheirTime) {
  // durationMs() returns a reference to a shared setting. The old value is kept and written back
  // at the end, so the 150 ms used here do not carry over to later tests.
  const int saved = ToastOverlay::durationMs();
  ToastOverlay::durationMs() = 150;
  ToastOverlay toasts(&host);
  toasts.success("已保存");
  toasts.error("同步数据失败");
  ASSERT_EQ(toasts.cards().size(), 2u);
  QWidget *first = toasts.cards()[0];
  QWidget *second = toasts.cards()[1];
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->accessibleName(), "已保存");
  // Cards are listed oldest first and stacked downwards; the first may touch the top of the second
  // but not reach into it.
  EXPECT_LT(first->y() + first->height(), second->y() + 1);  // stacked, not overlapping
  // Sampled 4 pixels in from the right edge at half height, where the card shows its plain fill
  // and neither icon nor text.
  EXPECT_EQ(first->grab().toImage().pixel(first->width() - 4, first->height() / 2), ToastOverlay::colorOf(ToastKind::success));
  EXPECT_EQ(second->grab().toImage().pixel(second->width() - 4, second->height() / 2), ToastOverlay::colorOf(ToastKind::error));
  // The value reads as alpha, red, green, blue: FF for opaque, then FF, 98 and 00, an orange.
  EXPECT_EQ(ToastOverlay::colorOf(ToastKind::warning), 0xFFFF9800u);
  // A dialog opened later does not cover the toasts.
  DialogOverlay dialogs(&host);
  dialogs.confirm("t", "x", nullptr, {});
  QCoreApplication::processEvents();
  // Qt moves a raised widget to the end of its parent's child list, so among siblings a higher
  // index means drawn further on top.
  const QObjectList order = host.children();
  EXPECT_GT(order.indexOf(second), order.indexOf(dialogs.topLayer()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return toasts.cards().empty(); }, 30000));
  ToastOverlay::durationMs() = saved;
}

TEST_F(Window, TheInformationToastTakesTheThemesColours) {
  ToastOverlay toasts(&host);
  ThemeHolder theme;
  apptheme::AppTheme dark = apptheme::themeDark(QColor::fromRgba(0xFF212121), "msyh", 16);
  // Distinctive values take the place of the theme's own, so a matching pixel points to the theme
  // and not to a built-in colour. They are set before the theme is handed to the holder.
  dark.colorScheme.surface = QColor(0x12, 0x34, 0x56);
  dark.colorScheme.secondary = QColor(0xFE, 0xDC, 0xBA);
  theme.setTheme(dark);
  toasts.setTheme(&theme);
  toasts.info(QStringLiteral("导出中，请稍后。。。"));
  toasts.success(QStringLiteral("导出成功"));
  ASSERT_EQ(toasts.cards().size(), 2u);
  const QImage info = toasts.cards()[0]->grab().toImage();
  EXPECT_EQ(info.pixel(info.width() - 4, info.height() / 2), QColor(0x12, 0x34, 0x56).rgba());
  // The icon's disc takes the secondary colour.
  EXPECT_EQ(info.pixel(16 + 10, info.height() / 2 + 7), QColor(0xFE, 0xDC, 0xBA).rgba());
  // Under the same theme the success toast keeps its fixed colour.
  const QImage success = toasts.cards()[1]->grab().toImage();
  EXPECT_EQ(success.pixel(success.width() - 4, success.height() / 2), ToastOverlay::colorOf(ToastKind::success));
}

TEST_F(Window, ToastsAreAnnouncedAsTheyShow) {
  ToastOverlay toasts(&host);
  QList<std::pair<ToastKind, QString>> shown;
  // The slot runs during the call that shows the toast, so the list is filled when warning()
  // returns and no wait is needed.
  QObject::connect(&toasts, &ToastOverlay::shown, [&](ToastKind kind, const QString &text) { shown.append({kind, text}); });
  toasts.warning("获取路径失败");
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].first, ToastKind::warning);
  EXPECT_EQ(shown[0].second, "获取路径失败");
}

TEST_F(Window, TheDirectoryDialogAsksForAFolderAndAnswersOnce) {
  // Without an installed dialog the request counts as cancelled at once.
  file::setOpenDialog(nullptr);
  int answers = 0;
  // Starts with a value, so finding it empty afterwards shows that the callback really ran and
  // passed none.
  std::optional<QString> last = QString("unset");
  file::askDirectory(&host, [&](std::optional<QString> dir) {
    ++answers;
    last = dir;
  });
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(last);

  FileOpenDialog desktop(&host);
  file::setOpenDialog(&desktop);
  answers = 0;
  file::askDirectory(&host, [&](std::optional<QString> dir) {
    ++answers;
    last = dir;
  });
  // askDirectory() returns while its dialog is still open, which lets the test find the dialog
  // among the host's children. The answer count stays 0 until reject() closes it.
  auto *dialog = host.findChild<QFileDialog *>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_EQ(answers, 0);
  dialog->reject();
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(last);
  // The installed pointer refers to a local object, so it is cleared before that object goes out
  // of scope.
  file::setOpenDialog(nullptr);
}

TEST_F(Window, ConfirmAnswersOnceByKeyOrButton) {
  DialogOverlay dialogs(&host);
  QList<bool> answers;
  dialogs.confirm("删除", "确定删除？", &host, [&](bool ok) { answers << ok; });
  QWidget *layer = dialogs.topLayer();
  ASSERT_TRUE(layer);
  // The layer spans the whole host, so a click beside the card lands on it; the click at (5, 5)
  // below relies on this.
  EXPECT_EQ(layer->geometry(), host.rect());
  // Sent to whichever widget has the focus, as a real key press would be, so it works only if the
  // dialog took the focus when it opened.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(answers, QList<bool>({true}));
  EXPECT_EQ(dialogs.topLayer(), nullptr);

  dialogs.confirm("删除", "确定删除？", &host, [&](bool ok) { answers << ok; });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  dialogs.confirm("删除", "确定删除？", &host, [&](bool ok) { answers << ok; });
  QTest::mouseClick(dialogs.topLayer()->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
  dialogs.confirm("删除", "确定删除？", &host, [&](bool ok) { answers << ok; });
  QTest::mouseClick(dialogs.topLayer(), Qt::LeftButton, {}, QPoint(5, 5));  // the backdrop
  // Four dialogs give four answers: true for Return, then false for Escape, the cancel button and
  // the backdrop. A further entry would mean that a dialog answered twice.
  EXPECT_EQ(answers, QList<bool>({true, false, false, false}));
}

TEST_F(Window, ANoticeHasTheOneButtonOk) {
  DialogOverlay dialogs(&host);
  QList<bool> answers;
  dialogs.notice("举报", "请发邮件", &host, [&](bool ok) { answers << ok; });
  ASSERT_TRUE(dialogs.topLayer());
  QStringList captions;
  // The search goes through the whole layer at any depth, so a second button anywhere in it would
  // add a caption and fail the comparison.
  for (const QPushButton *b : dialogs.topLayer()->findChildren<QPushButton *>()) captions << b->text();
  EXPECT_EQ(captions, QStringList{"确定"});
  QTest::mouseClick(dialogs.topLayer()->findChild<QPushButton *>("okButton"), Qt::LeftButton);
  EXPECT_EQ(answers, QList<bool>({true}));
  EXPECT_EQ(dialogs.topLayer(), nullptr);
}

TEST_F(Window, AnAnswerThatThrowsStaysInsideTheDialog) {
  DialogOverlay dialogs(&host);
  dialogs.confirm("删除", "确定删除？", &host, [](bool) { throw std::runtime_error("answer failed"); });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // must not reach the event loop
  EXPECT_EQ(dialogs.topLayer(), nullptr);
  // A second dialog on the same overlay shows that the failed answer left it in working order.
  QList<bool> answers;
  dialogs.confirm("删除", "确定删除？", &host, [&](bool ok) { answers << ok; });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(answers, QList<bool>({false}));
}

TEST_F(Window, ADialogWhoseAskerIsGoneClosesWithoutAnAnswer) {
  DialogOverlay dialogs(&host);
  int answers = 0;
  struct Case {
    const char *kind;
    std::function<void(const QObject *)> open;
  };
  // Wrapping the three kinds in one signature lets a single loop check that each of them watches
  // its context object.
  const Case cases[] = {
      {"confirm", [&](const QObject *c) { dialogs.confirm("删除", "确定删除？", c, [&](bool) { ++answers; }); }},
      {"input", [&](const QObject *c) { dialogs.input("新标签", "", "", c, [&](std::optional<QString>) { ++answers; }); }},
      {"choose", [&](const QObject *c) { dialogs.choose("主题", {"浅色"}, 0, c, [&](std::optional<int>) { ++answers; }); }},
  };
  for (const Case &c : cases) {
    // Held by a unique_ptr so that the asker can be destroyed at a chosen moment while its dialog
    // is open.
    auto page = std::make_unique<QObject>();
    c.open(page.get());
    ASSERT_TRUE(dialogs.topLayer()) << c.kind;
    // The dialog closes during this call, with no events processed in between. Its callback must
    // not run, since it could refer to things that went away with the asker.
    page.reset();
    EXPECT_EQ(dialogs.topLayer(), nullptr) << c.kind;
  }
  EXPECT_EQ(answers, 0);
}

TEST_F(Window, InputGivesTheTypedTextOrNone) {
  DialogOverlay dialogs(&host);
  QList<std::optional<QString>> answers;
  dialogs.input("新标签", "标签名", "旧", &host, [&](std::optional<QString> t) { answers << t; });
  auto *edit = dialogs.topLayer()->findChild<QLineEdit *>("dialogInput");
  ASSERT_TRUE(edit);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  QTest::keyClicks(edit, "abc");  // replaces the selected initial text
  QTest::keyClick(edit, Qt::Key_Return);
  dialogs.input("新标签", "", "", &host, [&](std::optional<QString> t) { answers << t; });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // The answers are read by index below, so a wrong count has to end the test here.
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers[0], QString("abc"));
  // Cancelling gives no value at all, not an empty string, even though the field was empty.
  EXPECT_EQ(answers[1], std::nullopt);
}

TEST(Services, OverlaysWithoutAHostStillAnswer) {
  DialogOverlay orphan(nullptr);
  bool answered = false;
  // With no window to show in, the callback runs before confirm() returns. The flag turns true
  // only if it ran and was given false, so a missing answer and a wrong yes both fail.
  orphan.confirm("t", "x", nullptr, [&](bool ok) { answered = !ok; });
  EXPECT_TRUE(answered);
}

// The open and save dialogs start in the documents folder, then where the
// last answer of either lay; a cancelled dialog changes nothing.
TEST_F(Window, FileDialogsStartInTheLastFolderUsed) {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_TRUE(QDir().mkpath(documents));
  const QString pictures = testenv::freshDir("pictures"), exports = testenv::freshDir("exports");
  // Gives the open dialog an existing file to choose.
  QFile picture(pictures + "/a.png");
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.close();
  FileOpenDialog opener(&host);
  FileSaveDialog saver(&host);
  // Asks through one of the dialogs; answers with `path` (cancels when empty).
  // Gives the folder the dialog started in.
  auto ask = [&](bool open, const QString &path) {
    // The callbacks do nothing because only the starting folder is of interest here.
    if (open) opener.askOpenFileName("t", {"png"}, &host, [](std::optional<QString>) {});
    else saver.askSaveFileName("t", "note.md", {"md"}, &host, [](std::optional<QString>) {});
    auto *dialog = host.findChild<QFileDialog *>();
    if (!dialog) return QString("no dialog");
    // Read before the dialog is answered, since selecting a file may change its directory.
    const QString start = QDir(dialog->directory()).absolutePath();
    if (path.isEmpty()) {
      dialog->reject();
    } else {
      dialog->selectFile(path);
      // accept() is protected in QFileDialog but is a slot, so it is invoked by name through the
      // meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    }
    // Deleted at once, so that the next findChild() cannot come upon this finished dialog.
    delete dialog;
    return start;
  };
  // The two cancels leave the start at the documents folder, so the third dialog begins there too.
  // Its answer in pictures moves the start of the save dialog, whose answer in exports moves the
  // next open dialog; the cancel after that leaves exports in place for the last one.
  EXPECT_EQ(ask(true, {}), QDir(documents).absolutePath());
  EXPECT_EQ(ask(false, {}), QDir(documents).absolutePath());
  EXPECT_EQ(ask(true, pictures + "/a.png"), QDir(documents).absolutePath());
  EXPECT_EQ(ask(false, exports + "/note.md"), pictures);
  EXPECT_EQ(ask(true, {}), exports);
  EXPECT_EQ(ask(false, {}), exports);
}

// A message names a data folder whose path has no place to break: the card
// keeps within the window at the default size and at the least the window
// allows, its text wraps inside it, and a path of thousands of characters
// scrolls inside the card rather than pushing it off the window.
TEST(DialogSizes, AMessageWithALongPathFitsTheWindow) {
  // Appends whole pieces and then cuts to the exact length. For 200, the 9 leading characters and
  // eight pieces of 27 make 225, which left() trims to 200.
  const auto path = [](int length) {
    QString p = QStringLiteral("/home/用户/");
    while (p.size() < length) p += QStringLiteral("folder_name_without_breaks_");
    return p.left(length);
  };
  const struct {
    QSize window;
    int pathLength;
  } cases[] = {{{1160, 720}, 200}, {{800, 600}, 200}, {{1160, 720}, 6000}, {{800, 600}, 6000}};
  for (const auto &c : cases) {
    // Names the window size and path length in a failure message, since the four cases share the
    // same checks.
    SCOPED_TRACE(QStringLiteral("%1x%2, %3").arg(c.window.width()).arg(c.window.height()).arg(c.pathLength).toStdString());
    QWidget host;
    host.resize(c.window);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    DialogOverlay dialogs(&host);
    const QString text = QStringLiteral("数据文件夹“%1”中的索引文件“index.json”无法读取。\n\n确定：损坏的索引改名留在原处。").arg(path(c.pathLength));
    dialogs.confirm(QStringLiteral("索引文件无法读取"), text, &host, [](bool) {});
    QWidget *layer = dialogs.topLayer();
    ASSERT_TRUE(layer);
    auto *card = layer->findChild<QWidget *>(QStringLiteral("dialogCard"));
    auto *label = layer->findChild<QLabel *>(QStringLiteral("dialogText"));
    auto *ok = layer->findChild<QPushButton *>(QStringLiteral("okButton"));
    ASSERT_TRUE(card && label && ok);
    EXPECT_EQ(label->text(), text);
    // Leaves a margin of 16 pixels on each side; in the 800 by 600 window the card has 768 by 568
    // to fit into.
    const QRect inWindow = host.rect().adjusted(16, 16, -16, -16);
    EXPECT_TRUE(inWindow.contains(card->geometry())) << card->geometry().width() << "x" << card->geometry().height();
    EXPECT_GE(card->width(), 360);
    // The caption of the main button shows whole, and every line of the text lies within the card.
    EXPECT_TRUE(card->rect().contains(QRect(ok->mapTo(card, QPoint()), ok->size())));
    // A button narrower than its size hint would cut its caption off.
    EXPECT_GE(ok->width(), ok->sizeHint().width());
    EXPECT_LE(label->mapTo(card, QPoint()).x() + label->width(), card->width());
    // heightForWidth() gives the height the wrapped text needs at the label's present width, so a
    // lower label would lose lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    auto *area = layer->findChild<QScrollArea *>(QStringLiteral("dialogTextArea"));
    ASSERT_TRUE(area);
    // A text too long for the window scrolls; a short one shows whole.
    EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, c.pathLength > 1000);
    dialogs.topLayer()->close();
  }
}
