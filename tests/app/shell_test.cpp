/*
 * Runs the whole application object against a scratch data folder and checks what the shell makes
 * of it: routes, themes, keyboard focus, dialogs, toasts and damaged files. The usual path is to
 * change the store, let the queued notifications run, then look at the shell, the current page or
 * the overlays. Setting a value is not enough by itself; the shell is checked after the notify
 * that follows. Tests that need notes start the store themselves with init(), and those that need
 * real focus or pixels show the window first.
 */
#include "dataMachine/machine_testing.h"
#include "app/app_shell.h"
#include "dataMachine/note_services.h"
#include "app/app_root.h"
#include "app/startup.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "pages/export_pdf_page.h"
#include "pages/home_page.h"
#include "pages/export_page.h"
#include "pages/import_page.h"
#include "note_page/note_page.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/dialog_service.h"
#include "support/test_env.h"
#include "ui_kit/router.h"
#include "ui_kit/router_ctrl.h"
#include "ui_kit/toast.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include "widgets/note_list.h"
#include "web/token_store.h"

#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {
// A new application for each test, 1000 by 700 and not shown, so tests may change settings and
// routes without undoing them.
struct Shell : ::testing::Test {
  std::unique_ptr<AppRoot> app;
  void SetUp() override {
    // The folder must be chosen before AppRoot is built, so that nothing is read from the folder
    // of an earlier test.
    file::useDataFolder(testenv::freshDir("shell-data"));
    app = std::make_unique<AppRoot>(AppRoot::Options{false});
    app->resize(1000, 700);
  }
  AppLifecycleReactor &shell() { return *app->shell(); }
  NoteMachine &store() { return *app->noteMachine(); }
  Router &router() { return *shell().context().router; }
  // Changes settings the way the store does: fields, then a notify; then
  // runs the event loop until what the notify queued has run.
  void notifyAndSettle() {
    store().refresh();
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
    // carries on.
    ASSERT_TRUE(testenv::runQueued());
  }
  QRgb background() { return shell().palette().color(QPalette::Window).rgba(); }
};
}  // namespace

// The shell, the home page and the PDF page must all hold the same EditorMachine, and a notify of
// the store must not replace it.
TEST_F(Shell, StartsAtHomeWithTheRouteTableAndOneEditorMachine) {
  EXPECT_EQ(app->windowTitle(), "Korvane");
  EXPECT_EQ(router().routeStack(), QStringList({"/"}));
  // The comparison is ordered, so a new route has to be added here at its own place in the table.
  EXPECT_EQ(router().routeNames(), QStringList({"/", "/keymap", "/login", "/import", "/export", "/account",
                                                "/info", "/settings", "/pdf"}));
  EXPECT_EQ(RouterCtrl::navigatorKey().currentState(), &router());
  EditorMachine *em = shell().context().editorMachine;
  ASSERT_TRUE(em);
  auto *home = qobject_cast<HomePage *>(router().currentPage());
  ASSERT_TRUE(home);
  EXPECT_EQ(home->editorMachine(), em);
  notifyAndSettle();
  EXPECT_EQ(shell().context().editorMachine, em);
  router().pushNamed("/pdf");
  auto *pdf = qobject_cast<ExportPdfPage *>(router().currentPage());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->editorMachine(), em);
  EXPECT_EQ(shell().context().noteMachine, &store());
}

// The home page is built inside the window at its size: the note area's first
// measure is the one it shows at, not a stray page's default size.
TEST(ShellStart, TheNoteAreaIsFirstMeasuredAtTheWindowsSize) {
  file::useDataFolder(testenv::freshDir("shell-start"));
  for (const QSize size : {QSize(1000, 700), QSize(1400, 900)}) {
    // Each size gets an application of its own, because only the first measure after construction
    // is of interest and resizing an existing window would not show it.
    AppRoot app({.startStore = false, .size = size});
    EditorMachine *em = app.shell()->context().editorMachine;
    ASSERT_TRUE(em);
    const NoteMachine &store = *app.noteMachine();
    EXPECT_EQ(em->geometry().contentWidth,
              HomePage::editorWidth(size.width(), NoteServices::of(store).settings().showMenu(), NoteServices::of(store).settings().bar()))
        << size.width();
    // The note area is 44 pixels lower than the window: 700 gives 656 and 900 gives 856.
    EXPECT_EQ(em->geometry().contentHeight, size.height() - 44) << size.width();
  }
}

TEST_F(Shell, EveryRouteBuildsItsPage) {
  for (const QString &name : router().routeNames()) {
    // Home is already at the bottom of the stack.
    if (name == "/") continue;
    ASSERT_TRUE(router().pushNamed(name)) << name.toStdString();
    auto *page = qobject_cast<PageScaffold *>(router().currentPage());
    ASSERT_TRUE(page) << name.toStdString();
    EXPECT_FALSE(page->titleLabel()->text().isEmpty());
    // The window is never shown in this test, so isVisible() would be false; this asks whether the
    // page would show along with it.
    EXPECT_TRUE(page->isVisibleTo(app.get()));
    EXPECT_EQ(store().state().mainPage, name);
    // Taking each page off again means every route is pushed straight onto home, and the stack
    // ends as it began.
    router().pop();
  }
  EXPECT_EQ(router().routeStack(), QStringList({"/"}));
}

TEST_F(Shell, ThemesFollowTheStoreSettings) {
  NoteServices::of(store()).settings().setThemeMode(ThemeMode::light);
  NoteServices::of(store()).settings().setTheme("eyes");
  notifyAndSettle();
  EXPECT_FALSE(shell().isDark());
  EXPECT_EQ(background(), 0xFFFAF3E2u);
  EXPECT_EQ(shell().themeLight().colorScheme.outline.rgba(), 0xFFDADADAu);

  NoteServices::of(store()).settings().setThemeMode(ThemeMode::dark);
  NoteServices::of(store()).settings().setThemeColorDark(QColor::fromRgba(0xFF336699));
  NoteServices::of(store()).settings().setFontSize(20);
  notifyAndSettle();
  EXPECT_TRUE(shell().isDark());
  // The theme name is still "eyes" from the first half, yet dark mode shows its own background.
  EXPECT_EQ(background(), 0xFF1E1E1Eu);
  // The colour chosen for dark mode comes out as onPrimary of the current scheme.
  EXPECT_EQ(shell().context().theme->current().colorScheme.onPrimary.rgba(), 0xFF336699u);
  // The home window's note rows restyle: their title is the display-large style (size - 3).
  auto *list = router().currentPage()->findChild<ListDrawer *>();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->rowDelegate()->look().titleFont.pixelSize(), 17);
  EXPECT_EQ(shell().font().pixelSize(), 20);
}

namespace {
// Undoes the gamma curve of each channel and weighs the three by how bright they look. The weights
// add up to 1, so white gives 1 and black 0.
double luminance(const QColor &c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The order of the arguments does not matter. Equal colours give 1, black and white give 1.05 /
// 0.05 = 21.
double contrast(const QColor &a, const QColor &b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// Flattens a translucent colour onto an opaque one, since luminance() ignores alpha. Black at half
// alpha over white gives 0 * 0.5 + 1 * 0.5 = 0.5 in each channel.
QColor over(const QColor &top, const QColor &below) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                          float(top.blueF() * a + below.blueF() * (1 - a)));
}
}  // namespace

TEST_F(Shell, TheSearchHintReadsInEveryTheme) {
  app->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  const struct {
    ThemeMode mode;
    const char *style;
  } cases[] = {{ThemeMode::light, "def"}, {ThemeMode::light, "eyes"}, {ThemeMode::dark, "def"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.style);
    NoteServices::of(store()).settings().setThemeMode(c.mode);
    NoteServices::of(store()).settings().setTheme(c.style);
    notifyAndSettle();
    auto *band = router().currentPage()->findChild<SearchBarController *>();
    ASSERT_TRUE(band);
    QLineEdit *edit = band->field()->lineEdit();
    // The hint shows only while the field is empty.
    ASSERT_TRUE(edit->text().isEmpty());
    // The band's own colour, where nothing is drawn over it.
    const QColor under = band->grab().toImage().pixelColor(2, band->height() - 2);
    // The ink is taken from the palette, not from pixels, so the smoothing of glyph edges does not
    // lower the result.
    const QColor hint = edit->palette().color(QPalette::PlaceholderText);
    EXPECT_GE(contrast(over(hint, under), under), 4.5) << hint.name(QColor::HexArgb).toStdString() << " on "
                                                        << under.name().toStdString();
  }
}

TEST_F(Shell, ChosenFontFamilyLoadsFromTheFontsFolder) {
  NoteServices::of(store()).settings().setFontFamily("simkai");
  notifyAndSettle();
  // Until a file for the chosen family exists, the shell stays on its fallback font.
  EXPECT_EQ(shell().fontFamily(), "msyh");
  EXPECT_EQ(shell().themeDark().fontFamily, "msyh");

  const char *sample = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  // The skip comes after the fallback checks, so those run on machines without the sample too.
  if (!QFile::exists(sample)) GTEST_SKIP() << "no sample font installed";
  QDir().mkpath(file::localPath() + "/fonts");
  // The file name has to match the chosen family. QFile::copy creates no folders and does not
  // overwrite, which the mkpath above and the fresh data folder take care of.
  ASSERT_TRUE(QFile::copy(sample, file::localPath() + "/fonts/simkai.ttf"));
  // The file's arrival (a download) is noticed without a notify of the store.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shell().fontFamily() == "simkai"; }, 30000));
  EXPECT_EQ(shell().themeLight().textTheme.bodyMedium.family, "simkai");
  EXPECT_EQ(shell().themeDark().fontFamily, "simkai");
}

TEST_F(Shell, ObserverRecordsTheShownRoute) {
  router().pushNamed("/settings");
  EXPECT_EQ(store().state().mainPage, "/settings");
  router().pop();
  EXPECT_EQ(store().state().mainPage, "/");
  router().pushNamed("/login");
  // A replacement must be recorded like a push: the route that is now on top counts, not the one
  // it replaced.
  router().pushReplacementNamed("/info");
  EXPECT_EQ(store().state().mainPage, "/info");
}

TEST_F(Shell, TabActivatesTheFocusedButtonInsteadOfMovingFocus) {
  app->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  // Focus is given out only in an active window, so this has to come before setFocus.
  app->activateWindow();
  router().pushNamed("/settings");
  auto *page = qobject_cast<PageScaffold *>(router().currentPage());
  ASSERT_TRUE(page);
  page->backButton()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), page->backButton());
  // Tab acts as a press of the back button, which takes the settings route off. The page is not
  // used after this line for that reason.
  QTest::keyClick(page->backButton(), Qt::Key_Tab);
  EXPECT_EQ(router().currentRoute(), "/");
  EXPECT_EQ(store().state().mainPage, "/");
}

// The two labels accept focus by Tab and are neighbours, so Qt's own handling would move from one
// to the other. Both directions are tried, since Shift+Tab arrives as a separate key, Backtab.
TEST_F(Shell, TabNeverMovesFocusBetweenFields) {
  app->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  app->activateWindow();
  auto *home = router().currentPage();
  auto *a = new QLabel("a", home);  // focusable siblings inside the window
  a->setFocusPolicy(Qt::StrongFocus);
  auto *b = new QLabel("b", home);
  b->setFocusPolicy(Qt::StrongFocus);
  a->show();
  b->show();
  a->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), a);
  QTest::keyClick(a, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), a);
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), b);
}

TEST_F(Shell, DialogsOverTheOpenNoteKeepTheKeyboard) {
  store().init();  // the guide notes, the first one open
  app->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  app->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  EditorMachine *em = shell().context().editorMachine;
  // Waits until the note's page exists and has finished its first set-up; its later focus steps
  // are what the dialogs are tested against.
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<NotePage *>(em->note().pageObject.data()) && !em->note().isInit; }, 30000));
  auto *page = qobject_cast<NotePage *>(em->note().pageObject.data());
  int steps = 0;
  QObject::connect(page, &NotePage::requestsDone, page, [&] { ++steps; });
  // The page runs its focus step while the dialog is open.
  auto pageStep = [&] {
    // The count is taken before the refresh, so a step that ended earlier cannot be mistaken for
    // the one asked for here.
    const int before = steps;
    em->refresh();
    return QTest::qWaitFor([&] { return steps > before; }, 30000);
  };
  DialogService *dialogs = shell().context().dialogs;
  struct Case {
    const char *name;
    QString typed;
    std::function<void(std::function<void(QString)>)> open;
  };
  const QList<Case> cases = {
      {"secret", "abc123",
       [&](auto done) { dialogs->secret(page, [done](std::optional<QString> t) { done(t.value_or("<none>")); }); }},
      {"input", "abc123",
       [&](auto done) {
         dialogs->input("t", "h", "", page, [done](std::optional<QString> t) { done(t.value_or("<none>")); });
       }},
      // Without a text field the dialog keeps the keys too: Enter answers it.
      {"confirm", "",
       [&](auto done) { dialogs->confirm("t", "m", page, [done](bool ok) { done(ok ? "yes" : "no"); }); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<QString> answer;
    c.open([&](QString a) { answer = a; });
    // One page step runs before the first key and one after each letter, so focus taken back at
    // any point between them is noticed.
    ASSERT_TRUE(pageStep());
    for (const QChar ch : c.typed) {
      // Keys go to whatever holds the focus, not to the dialog by name. Had the page taken the
      // focus back, the letters would end up in the note and the answer would lack them.
      QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
      ASSERT_TRUE(pageStep());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    // The case without typed text is the confirmation, which Enter answers with "yes".
    EXPECT_EQ(*answer, c.typed.isEmpty() ? QString("yes") : c.typed);
  }
}

TEST_F(Shell, OnlyARealSettingsChangeRebuildsTheThemes) {
  // Lets any build still pending from start-up finish, so it is not counted against the first
  // case.
  notifyAndSettle();
  const int builds = shell().themeBuilds();
  // The cases build on one another. "def" counts as the same theme only because a fresh store
  // starts with it and "eyes" comes later; the last two each add one build, so the count ends at
  // builds + 2.
  const struct {
    const char *name;
    std::function<void(NoteMachine &)> change;
    int rebuilds;
  } cases[] = {
      {"notify without a change", [](NoteMachine &) {}, 0},
      {"a note's record", [](NoteMachine &m) { m.onToggleFold("none"); }, 0},
      {"a view switch", [](NoteMachine &m) { NoteServices::of(m).settings().switchMenu(); }, 0},
      {"the same theme again", [](NoteMachine &m) { NoteServices::of(m).settings().setTheme("def"); }, 0},
      {"another theme", [](NoteMachine &m) { NoteServices::of(m).settings().setTheme("eyes"); }, 1},
      {"another font size", [](NoteMachine &m) { NoteServices::of(m).settings().setFontSize(18); }, 1},
  };
  int expected = builds;
  for (const auto &c : cases) {
    c.change(store());
    notifyAndSettle();
    expected += c.rebuilds;
    EXPECT_EQ(shell().themeBuilds(), expected) << c.name;
  }
}

TEST_F(Shell, AFailedWriteOfTheStoreShowsAnErrorToast) {
  auto *toasts = shell().findChild<ToastOverlay *>();
  ASSERT_TRUE(toasts);
  // Counted against the number before, so cards already on show do not matter.
  const size_t before = toasts->cards().size();
  // The signal is sent by hand; only the way from the store to the toast is under test, and no
  // write has to fail.
  emit store().writeFailed(QStringLiteral("保存失败"));
  QCoreApplication::processEvents();
  EXPECT_EQ(toasts->cards().size(), before + 1);
}

TEST_F(Shell, KeyringTroubleShowsAWarningToast) {
  auto *toasts = shell().findChild<ToastOverlay *>();
  ASSERT_TRUE(toasts);
  const size_t before = toasts->cards().size();
  emit NoteServices::of(store()).account().tokenStore().keyringTrouble(TokenStore::Trouble::noAnswer);
  QCoreApplication::processEvents();
  EXPECT_EQ(toasts->cards().size(), before + 1);
}

// A note whose strokes cannot be read opens with its text, and the user is
// told once.
TEST_F(Shell, UnreadableStrokesAreReportedOnceWhenTheNoteOpens) {
  EditorMachine *em = shell().context().editorMachine;
  auto *toasts = shell().findChild<ToastOverlay *>();
  ASSERT_TRUE(em && toasts);
  store().init();
  // The note's file must be on disk before it is read below, and no write still queued may later
  // replace the damaged one.
  store().waitForWrites();
  const QString id = store().state().curEntityId;
  const QString path = file::localFile(Entity::filePathFor(id));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  OJson stored = OJson::parse(f.readAll().toStdString());
  f.close();
  // Only this entry is spoiled. The file stays valid JSON, so the rest of the note can still be
  // read.
  stored["paint"] = "garbage";
  file::writeAbsolute(path, QByteArray::fromStdString(stored.dump()));
  // Without this the store could go on with the content it already holds and not read the damaged
  // file.
  NoteMachineTesting::record(store(), id)->clearContent();
  const size_t before = toasts->cards().size();

  em->setIsInit(true);
  store().switchEntity(id);
  ASSERT_TRUE(store().state().currentEntity);
  em->reInit(store().state().currentEntity);
  QCoreApplication::processEvents();
  EXPECT_EQ(em->damagedLayers(), (QList<EditorLayer>{EditorLayer::paint}));
  // Has to stop the test on failure, because the next line takes the last card.
  ASSERT_EQ(toasts->cards().size(), before + 1);
  EXPECT_TRUE(toasts->cards().back()->accessibleName().startsWith(QStringLiteral("手绘内容无法读取")));
}

// An index that cannot be read is put to the user with the data folder named;
// "确定" keeps it aside and saves the index again, "取消" keeps it untouched.
TEST_F(Shell, AnUnreadableIndexAsksTheUserUntilAnswered) {
  app->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
  // Both answers run in the same application, so the second round also shows that asking again
  // works after a cancel.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keep aside" : "cancel");
    const QString data = file::localPath();
    // Starting each round from an empty folder also keeps files put aside earlier out of the count
    // at the end.
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    const QByteArray damaged = "{ damaged";
    file::writeAbsolute(data + "/db.json", damaged);
    Entity note(QStringLiteral("2.7.0"), {.id = "n-1", .title = "笔记"});
    note.update({.content = QStringLiteral("正文")});
    QDir().mkpath(data + "/entity");
    // With the index damaged, this file is the only place the note list can come from; "n-1" is
    // expected in it below.
    file::writeAbsolute(data + "/entity/n-1.json", QByteArray::fromStdString(note.fileText()));
    store().init();
    auto *dialogs = static_cast<DialogOverlay *>(shell().context().dialogs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->topLayer() != nullptr; }, 30000));
    QWidget *layer = dialogs->topLayer();
    bool namesFolder = false;
    for (QLabel *label : layer->findChildren<QLabel *>())
      namesFolder = namesFolder || label->text().contains(QDir::toNativeSeparators(data));
    EXPECT_TRUE(namesFolder);
    // Opening a note does not take the question away.
    ASSERT_EQ(store().state().allNoteList, QStringList{"n-1"});
    store().switchEntity("n-1");
    QCoreApplication::processEvents();
    // Compares the layer itself: a dialog closed and opened again would not pass.
    ASSERT_EQ(dialogs->topLayer(), layer);
    QPushButton *button = nullptr;
    for (QPushButton *b : layer->findChildren<QPushButton *>())
      if (b->text() == (keep ? QStringLiteral("确定") : QStringLiteral("取消"))) button = b;
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->topLayer() == nullptr; }, 30000));
    // Cancelling leaves saving of the index blocked, which is what protects the damaged file;
    // agreeing lifts the block.
    EXPECT_EQ(store().state().indexSaveBlocked, !keep);
    // Needed in both rounds: for the new index to arrive after "确定", and after "取消" to give an
    // unwanted write the time to show up.
    store().waitForWrites();
    QFile index(data + "/db.json");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray now = index.readAll();
    if (keep) {
      EXPECT_NE(now, damaged);
      // Exactly one copy was put aside, next to the new index.
      EXPECT_EQ(QDir(data).entryList({"db.json.damaged-*"}, QDir::Files).size(), 1);
    } else {
      EXPECT_EQ(now, damaged);
    }
  }
}
