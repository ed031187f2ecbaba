// The settings page over a real store: the rows by theme mode and sign-in,
// updated in place; the choice and colour dialogs and what they set; the font
// fetch; the data-folder move; the contact, deletion and log-out dialogs; the
// site's pages and the routes the rows open.
#include "settings_fixture.h"
#include "dataMachine/note_services.h"

#include "base/storage.h"
#include "settings/appearance_choices.h"
#include "support/fake_service.h"
#include "ui_kit/file_open_dialog.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>

namespace {
using Row = SettingsPage::Row;

// Answers every directory request with a fixed answer (none: cancelled).
class FakeDirectoryDialog : public file::OpenDialog {
public:
  std::optional<QString> answer;
  // Counts directory requests only, so a test can tell that a declined confirmation did not get as
  // far as the folder dialog.
  int asked = 0;
  void askOpenFileName(const QString &, const QStringList &, const QObject *, Done done) override { done(std::nullopt); }
  void askDirectory(const QObject *, Done done) override {
    ++asked;
    // The answer arrives before askDirectory returns, so what the page does with it at once can be
    // checked right after answerConfirm.
    done(answer);
  }
};

// Records the addresses handed to the URL opener.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public slots:
  // Has to be a slot: QDesktopServices finds its handler by name through the meta-object, which is
  // also why the class needs Q_OBJECT and the moc include at the end.
  void open(const QUrl &url) { opened << url; }
};

class SettingsPageTest : public SettingsFixture {
protected:
  FakeDirectoryDialog directories;
  void SetUp() override {
    SettingsFixture::SetUp();
    file::setOpenDialog(&directories);
  }
  void TearDown() override {
    // The dialog is registered by address outside the fixture, so it is withdrawn before the
    // directories member goes away with the test.
    file::setOpenDialog(nullptr);
    SettingsFixture::TearDown();
  }
  // Plays the user's answer by calling the callback kept in the newest request; no value means the
  // dialog was closed without submitting. A failed ASSERT leaves only this helper, and the calling
  // test goes on.
  void answerChoice(std::optional<int> index) {
    ASSERT_FALSE(dialogs.requests.isEmpty());
    ASSERT_TRUE(last().contextAlive());
    last().onChoose(index);
  }
  void answerConfirm(bool ok) {
    ASSERT_FALSE(dialogs.requests.isEmpty());
    last().onConfirm(ok);
  }
  QStringList toastTexts() const {
    QStringList out;
    for (const auto &t : toasts.shown) out << t.text;
    return out;
  }
};
}  // namespace

TEST_F(SettingsPageTest, RowsFollowTheThemeModeAndTheSignInInPlace) {
  open();
  // Kept to compare the pointers at the end: a page that rebuilt its rows on a change would show
  // the right titles and still fail.
  const QList<SettingsRow *> made = page()->rows();
  EXPECT_EQ(page()->about()->text(), SettingsPage::aboutText());
  EXPECT_EQ(row(Row::account)->action(), "前往");
  EXPECT_EQ(row(Row::version)->action(), "v2.7.0");
  EXPECT_FALSE(row(Row::version)->isEditable());
  struct Case {
    ThemeMode mode;
    bool signedIn;
    QStringList absent;
  } cases[] = {
      {ThemeMode::system, false, {"账号注销", "退出登录"}},
      {ThemeMode::dark, false, {"主题风格", "账号注销", "退出登录"}},
      {ThemeMode::light, true, {}},
      {ThemeMode::dark, true, {"主题风格"}},
  };
  // The cases share one page and a sign-in lasts, so the signed-out cases have to come first.
  for (const Case &c : cases) {
    if (c.signedIn) signIn();
    NoteServices::of(*store).settings().setThemeMode(c.mode);
    // The page gathers changes into one queued refresh; without this the checks would see the rows
    // of the previous case.
    settle();
    const QStringList shown = shownTitles();
    // The absent list leaves out the colour rows, so one more is taken off outside system mode,
    // which shows both. Dark and signed out, for example, gives rowCount - 3 - 1.
    EXPECT_EQ(shown.size(), SettingsPage::rowCount - c.absent.size() - (c.mode == ThemeMode::system ? 0 : 1))
        << shown.join(",").toStdString();
    for (const QString &t : c.absent) EXPECT_FALSE(shown.contains(t)) << t.toStdString();
    EXPECT_EQ(row(Row::lightColor)->isVisibleTo(page()), c.mode != ThemeMode::dark);
    EXPECT_EQ(row(Row::darkColor)->isVisibleTo(page()), c.mode != ThemeMode::light);
  }
  // The same row widgets throughout.
  EXPECT_EQ(page()->rows(), made);
}

TEST_F(SettingsPageTest, TheDataFolderRowShowsTheBaseDirectory) {
  open();
  EXPECT_EQ(row(Row::dataFolder)->subtitle(), QFileInfo(store->state().localPath).path() + "/");
  store->setLocalPath("/home/u/Documents/korvane");
  settle();
  EXPECT_EQ(row(Row::dataFolder)->subtitle(), "/home/u/Documents/");
}

TEST_F(SettingsPageTest, ChoiceDialogsOpenAtTheStoredValueAndApplyOnlyOnSubmit) {
  open();
  // None of the three stored values is in its table: 16.5 opens at index 4, the entry for 16,
  // while comic and neon open at 0.
  NoteServices::of(*store).settings().setFontSize(16.5);
  NoteServices::of(*store).settings().setFontFamily("comic");
  NoteServices::of(*store).settings().setTheme("neon");
  // Attached after the setters above, so that their own signals are not counted.
  QSignalSpy changes(&NoteServices::of(*store).settings(), &Settings::changed);
  struct Case {
    Row row;
    QString title;
    QStringList options;
    int current;
  };
  const Case cases[] = {
      {Row::themeMode, "请选择主题模式", appearance::themeModeNames(), 2},
      {Row::lightStyle, "请选择主题风格", appearance::styleNames(), 0},
      {Row::fontFamily, "请选择字体风格", appearance::fontNames(), 0},
      {Row::fontSize, "请选择字体大小", appearance::fontSizes(), 4},
  };
  // Taken before the dialogs open and compared after they are closed, to show that closing them
  // writes nothing to the index file.
  const QByteArray index = read("db.json");
  for (const Case &c : cases) {
    tap(c.row);
    ASSERT_EQ(dialogs.requests.size(), 1) << c.title.toStdString();
    EXPECT_EQ(last().kind, RecordingDialogs::Kind::choose);
    EXPECT_EQ(last().title, c.title);
    EXPECT_EQ(last().options, c.options);
    EXPECT_EQ(last().current, c.current) << c.title.toStdString();
    EXPECT_EQ(last().confirmCaption, "提交");
    answerChoice(std::nullopt);  // the close mark
    dialogs.requests.clear();
  }
  // Lets queued work run first; otherwise a late signal or write could slip past the checks below.
  settle();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(read("db.json"), index);
  // Still 16.5: opening the dialog at 16 must not round the stored size.
  EXPECT_EQ(NoteServices::of(*store).settings().fontSize(), 16.5);

  // Index 6 stands for 12 + 6 = 18. This choice and the theme mode after it each add one change,
  // which makes the count 2.
  tap(Row::fontSize);
  answerChoice(6);
  EXPECT_EQ(NoteServices::of(*store).settings().fontSize(), 18.0);
  tap(Row::themeMode);
  answerChoice(1);
  EXPECT_EQ(NoteServices::of(*store).settings().themeMode(), ThemeMode::dark);
  EXPECT_EQ(changes.count(), 2);
  // The value already set changes nothing.
  tap(Row::themeMode);
  answerChoice(1);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(SettingsPageTest, StyleSetsTheLightColourOnlyWhenTheLightThemeIsInUse) {
  open();
  NoteServices::of(*store).settings().setThemeMode(ThemeMode::light);
  tap(Row::lightStyle);
  answerChoice(2);
  EXPECT_EQ(NoteServices::of(*store).settings().theme(), "eyes");
  EXPECT_EQ(NoteServices::of(*store).settings().themeColor().rgba(), 0xFFF5ECD8u);

  // System mode with a dark desktop: only the style changes.
  const QPalette desktop = QGuiApplication::palette();
  // A dark window colour with light text stands in for a dark desktop.
  QPalette dark = desktop;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, Qt::white);
  QGuiApplication::setPalette(dark);
  NoteServices::of(*store).settings().setThemeMode(ThemeMode::system);
  settle();
  tap(Row::lightStyle);
  QGuiApplication::setPalette(desktop);  // noted when the dialog opened
  answerChoice(1);
  EXPECT_EQ(NoteServices::of(*store).settings().theme(), "light");
  // Still the colour of the eyes style from the first part; style 1 would have brought 0xFFFAFAFA.
  EXPECT_EQ(NoteServices::of(*store).settings().themeColor().rgba(), 0xFFF5ECD8u);

  // Light mode again: re-choosing the current style still brings its colour.
  NoteServices::of(*store).settings().setThemeMode(ThemeMode::light);
  // The style is already light, so red makes the effect visible: a page that skipped an unchanged
  // style would leave it in place.
  NoteServices::of(*store).settings().setThemeColor(QColor(Qt::red));
  tap(Row::lightStyle);
  answerChoice(1);
  EXPECT_EQ(NoteServices::of(*store).settings().themeColor().rgba(), 0xFFFAFAFAu);
}

TEST_F(SettingsPageTest, ColourRowsStartAtTheThemeColourInEffectAndAlwaysConfirm) {
  open();
  apptheme::AppTheme t = theme.current();
  // Gives the theme in use a colour that differs from the stored 0xFF212121, so the check shows
  // which of the two the dialog starts from.
  t.colorScheme.onPrimary = QColor(0x12, 0x34, 0x56);
  theme.setTheme(t);
  tap(Row::lightColor);
  ASSERT_EQ(last().kind, RecordingDialogs::Kind::color);
  EXPECT_EQ(last().startColor, QColor(0x12, 0x34, 0x56));
  // Closing the colour dialog leaves the stored colour alone and shows no toast.
  last().onColor(std::nullopt);
  EXPECT_TRUE(toasts.shown.isEmpty());
  EXPECT_EQ(NoteServices::of(*store).settings().themeColor().rgba(), 0xFF212121u);

  tap(Row::lightColor);
  last().onColor(QColor(Qt::blue));
  EXPECT_EQ(NoteServices::of(*store).settings().themeColor(), QColor(Qt::blue));
  tap(Row::darkColor);
  // Choosing the colour already stored still counts as a confirmation, hence the second success
  // toast below.
  last().onColor(QColor(0xFF212121));  // the stored colour
  EXPECT_EQ(NoteServices::of(*store).settings().themeColorDark().rgba(), 0xFF212121u);
  EXPECT_EQ(toastTexts(), QStringList({"设置成功", "设置成功"}));
  EXPECT_EQ(toasts.shown.last().kind, ToastKind::success);
}

TEST_F(SettingsPageTest, ADoubleClickOpensOneDialog) {
  open();
  // The second press lands while the first dialog is still unanswered, and so does the tap on
  // another row; neither may add a request.
  QTest::mouseDClick(row(Row::themeMode)->actionArea(), Qt::LeftButton);
  tap(Row::fontSize);
  EXPECT_EQ(dialogs.requests.size(), 1);
  // An answer frees the page for the next dialog, even when it carries no choice.
  answerChoice(std::nullopt);
  tap(Row::fontSize);
  EXPECT_EQ(dialogs.requests.size(), 2);
  // Only the right part of a row is a target.
  answerChoice(std::nullopt);
  // The point is in the row's top left corner, outside the action area.
  QTest::mouseClick(row(Row::fontSize), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(dialogs.requests.size(), 2);
}

TEST_F(SettingsPageTest, FontChoicesSetTheFamilyWhenTheFileIsThere) {
  open();
  // An empty deployment has no file host, so a font can only come from the fonts folder.
  NoteServices::of(*store).setDeployment(Deployment());
  QDir().mkpath(data + "/fonts");
  // The content is no font at all: for a file already in the folder, being there is enough.
  file::writeAbsolute(data + "/fonts/simkai.ttf", "present");

  tap(Row::fontFamily);
  answerChoice(0);
  // Checked without waiting and without a file in the fonts folder: the first family needs no
  // fetch.
  EXPECT_EQ(NoteServices::of(*store).settings().fontFamily(), "msyh");
  tap(Row::fontFamily);
  answerChoice(3);
  // A family with a file is set later than the answer, so the test has to wait for it.
  ASSERT_TRUE(waitFor([&] { return NoteServices::of(*store).settings().fontFamily() == "simkai"; }));

  // Not present and no host: the error toast, the family stays.
  tap(Row::fontFamily);
  answerChoice(2);
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }));
  EXPECT_EQ(toasts.shown.last().kind, ToastKind::error);
  EXPECT_EQ(toasts.shown.last().text, "下载字体失败，请检查联网状态并稍后重试");
  EXPECT_EQ(NoteServices::of(*store).settings().fontFamily(), "simkai");
  EXPECT_FALSE(QFile::exists(data + "/fonts/simfang.ttf"));
}

TEST_F(SettingsPageTest, AFetchEndingAfterALaterChoiceDoesNotSetItsFamily) {
  const QByteArray font = testenv::someFontFile();
  if (font.isEmpty()) GTEST_SKIP() << "no TrueType file on this machine to serve";
  open();
  FakeService host;
  ASSERT_TRUE(host.listen());
  // Only simhei is scripted on the host; simkai comes from the folder below.
  host.script("/static/fonts/simhei.ttf", {FakeService::Fault::none, 200, font});
  Deployment d;
  d.setFileHostUrl(host.url());
  NoteServices::of(*store).setDeployment(d);
  QDir().mkpath(data + "/fonts");
  file::writeAbsolute(data + "/fonts/simkai.ttf", "present");
  // The fetch of the first choice ends after the second choice, already present, was set.
  tap(Row::fontFamily);
  // Nothing waits between this answer and the next choice, so the fetch is still open when simkai
  // is chosen.
  answerChoice(1);
  tap(Row::fontFamily);
  answerChoice(3);
  // The file's arrival shows that the first fetch did succeed. Settling afterwards gives its late
  // answer the chance to set simhei before the family is checked.
  ASSERT_TRUE(waitFor([&] { return QFile::exists(data + "/fonts/simhei.ttf"); }));
  settle();
  EXPECT_EQ(NoteServices::of(*store).settings().fontFamily(), "simkai");
  EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(SettingsPageTest, AFontHostAnsweringNotFoundLeavesTheFamily) {
  open();
  FakeService host;
  ASSERT_TRUE(host.listen());
  host.script("/static/fonts/simhei.ttf", {FakeService::Fault::html, 404, {}});
  Deployment d;
  d.setFileHostUrl(host.url());
  NoteServices::of(*store).setDeployment(d);
  tap(Row::fontFamily);
  answerChoice(1);
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }));
  EXPECT_EQ(toasts.shown.last().text, "下载字体失败，请检查联网状态并稍后重试");
  EXPECT_EQ(NoteServices::of(*store).settings().fontFamily(), "msyh");
  // The list is also empty when the folder was not created, so this holds either way; what matters
  // is that no part of the answer is left as a font.
  EXPECT_TRUE(QDir(data + "/fonts").entryList(QDir::Files).isEmpty());
}

TEST_F(SettingsPageTest, TheMoveAsksConfirmsAndRefusesBeforeCopying) {
  open();
  const QString before = store->state().localPath;
  tap(Row::dataFolder);
  EXPECT_EQ(last().title, "修改提醒");
  EXPECT_TRUE(last().text.startsWith("注意：请不要选择与其他云服务应用相关的文件夹"));
  answerConfirm(false);
  // Declining the reminder ends the move before a folder is asked for.
  EXPECT_EQ(directories.asked, 0);

  struct Case {
    std::optional<QString> answer;
    QString toast;
  };
  // No folder, the base that already holds the data, and a folder inside the data. The expected
  // refusals come from moveRefusal itself, so the test follows its wording.
  const Case cases[] = {
      {std::nullopt, "获取路径失败"},
      {QFileInfo(before).path(), appearance::moveRefusal(QFileInfo(before).path(), before, false)},
      {before + "/entity", appearance::moveRefusal(before + "/entity", before, false)},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so that the size check below counts this case's toast only.
    toasts.shown.clear();
    directories.answer = c.answer;
    tap(Row::dataFolder);
    answerConfirm(true);
    ASSERT_EQ(toasts.shown.size(), 1);
    EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
    EXPECT_EQ(toasts.shown[0].text, c.toast);
    // A refusal has to come before the move starts, so neither the moving flag nor the path may
    // have changed.
    EXPECT_FALSE(file::isMovingStorage());
    EXPECT_EQ(store->state().localPath, before);
  }
}

TEST_F(SettingsPageTest, AMoveShowsItsProgressAndThenTheNewFolder) {
  open();
  const QString target = testenv::freshDir("moved");
  directories.answer = target;
  tap(Row::dataFolder);
  answerConfirm(true);
  // Checked with no waiting in between: the progress has to show as soon as the move is confirmed.
  EXPECT_TRUE(row(Row::dataFolder)->subtitle().startsWith("移动中"));
  // The new path and the end of the move are awaited separately, and the row's text follows only
  // with the queued refresh.
  ASSERT_TRUE(waitFor([&] { return store->state().localPath == target + "/korvane"; }));
  ASSERT_TRUE(waitFor([&] { return !file::isMovingStorage(); }));
  settle();
  EXPECT_EQ(row(Row::dataFolder)->subtitle(), target + "/");
  EXPECT_TRUE(toasts.shown.isEmpty());
  EXPECT_TRUE(QFile::exists(target + "/korvane/db.json"));
}

TEST_F(SettingsPageTest, AFailedMoveReportsWhyAndKeepsTheOldFolder) {
  open();
  const QString before = store->state().localPath;
  // No folder can be made below a plain file, so this target passes the refusal checks and fails
  // in the move itself. That is why the toast is an error and not a warning.
  const QString blocker = testenv::freshDir("blocker") + "/plain-file";
  file::writeAbsolute(blocker, "not a folder");
  directories.answer = blocker + "/below";
  tap(Row::dataFolder);
  answerConfirm(true);
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }));
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
  EXPECT_TRUE(toasts.shown[0].text.startsWith("移动失败：")) << toasts.shown[0].text.toStdString();
  // The prefix has five characters, so a longer text means that a reason follows it.
  EXPECT_GT(toasts.shown[0].text.size(), 5);
  ASSERT_TRUE(waitFor([&] { return !file::isMovingStorage(); }));
  // The store and the file layer each report the data path, and after a failure both must still
  // give the old one.
  EXPECT_EQ(store->state().localPath, before);
  EXPECT_EQ(file::localPath(), before);
  settle();
  EXPECT_EQ(row(Row::dataFolder)->subtitle(), appearance::shownDataPath(before));
}

TEST_F(SettingsPageTest, ContactDialogShowsTheSupportMailAndOneCloseButton) {
  open();
  // Set after the page was made, so the dialog has to read the address when it opens.
  Deployment d;
  d.setSupportMail("help@k.example");
  NoteServices::of(*store).setDeployment(d);
  tap(Row::contact);
  EXPECT_EQ(last().title, "添加客服QQ，反馈问题或建议");
  EXPECT_TRUE(last().options.isEmpty());
  EXPECT_EQ(last().confirmCaption, "关闭");
  ASSERT_TRUE(last().content);
  QStringList texts;
  for (QLabel *l : last().content->findChildren<QLabel *>()) texts << l->text();
  EXPECT_TRUE(texts.contains("您也可以邮件至:help@k.example"));
  auto *picture = last().content->findChild<QLabel *>("supportPicture");
  ASSERT_TRUE(picture);
  EXPECT_FALSE(picture->pixmap().isNull());
}

TEST_F(SettingsPageTest, FailedAccountDeletionClosesThePageAndKeepsTheSignIn) {
  open();
  // The deletion and log-out rows are shown only to a signed-in user, so the rows are refreshed
  // before the tap.
  signIn();
  settle();
  tap(Row::deleteAccount);
  EXPECT_EQ(last().title, "注销确认");
  answerConfirm(false);
  EXPECT_EQ(router->currentRoute(), "/settings");
  tap(Row::deleteAccount);
  answerConfirm(true);
  // The test sets up no service to answer the deletion, so it fails; the page closes all the same,
  // with one error toast and the user still signed in.
  ASSERT_TRUE(waitFor([&] { return router->currentRoute() == "/"; }));
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
  EXPECT_FALSE(toasts.shown[0].text.isEmpty());
  EXPECT_EQ(NoteServices::of(*store).account().userInfo().value("id").toString(), "u1");
}

TEST_F(SettingsPageTest, LogOutHidesTheAccountRowsAndKeepsThePage) {
  open();
  signIn();
  settle();
  ASSERT_TRUE(row(Row::logout)->isVisibleTo(page()));
  tap(Row::logout);
  EXPECT_EQ(last().title, "是否退出");
  answerConfirm(true);
  // The sign-in is cleared some time after the answer, and the rows follow with the next refresh,
  // so both are waited for in this order.
  ASSERT_TRUE(waitFor([&] { return NoteServices::of(*store).account().userInfo().value("id").toString().isEmpty(); }));
  settle();
  EXPECT_EQ(router->currentRoute(), "/settings");
  EXPECT_FALSE(row(Row::logout)->isVisibleTo(page()));
  EXPECT_FALSE(row(Row::deleteAccount)->isVisibleTo(page()));
}

TEST_F(SettingsPageTest, SitePagesOpenOnlyWithAnAbsoluteSiteAddress) {
  open();
  UrlRecorder recorder;
  // URL handlers hold for the whole process, so they are removed at the end, while the recorder
  // still exists.
  QDesktopServices::setUrlHandler("https", &recorder, "open");
  QDesktopServices::setUrlHandler("http", &recorder, "open");
  Deployment d;
  d.setSiteUrl("https://k.example");
  NoteServices::of(*store).setDeployment(d);
  for (Row r : {Row::download, Row::help, Row::agreement, Row::privacy}) tap(r);
  // The addresses come in the order of the taps; the download row opens the site address itself,
  // with no page added.
  EXPECT_EQ(recorder.opened, QList<QUrl>({QUrl("https://k.example"), QUrl("https://k.example/help/"),
                                          QUrl("https://k.example/userdoc.html"), QUrl("https://k.example/private.html")}));
  recorder.opened.clear();
  NoteServices::of(*store).setDeployment(Deployment());
  for (Row r : {Row::download, Row::help, Row::agreement, Row::privacy}) tap(r);
  EXPECT_TRUE(recorder.opened.isEmpty());
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("http");
}

TEST_F(SettingsPageTest, RowsOpenTheirRoutes) {
  open();
  const QList<QPair<Row, QString>> table = {
      {Row::account, "/account"}, {Row::keymap, "/keymap"}, {Row::importNotes, "/import"}, {Row::exportNotes, "/export"}};
  for (const auto &[r, route] : table) {
    // The row is looked up on the router's current page, so each pass has to pop back to the
    // settings before the next tap.
    tap(r);
    EXPECT_EQ(router->currentRoute(), route);
    router->pop();
  }
  tap(Row::version);
  EXPECT_EQ(router->currentRoute(), "/settings");
  EXPECT_TRUE(dialogs.requests.isEmpty());
}

#include "settings_page_test.moc"
