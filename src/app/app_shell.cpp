/*
 * Assembles the page stack, router, overlays and shared context, then derives the themes from the
 * settings. Change signals and events lead through scheduleBuild() to build(), which compares the
 * new values with those of the last build and returns early when they match. The pages reach
 * everything through context_, so its pointers are filled in before the first build registers the
 * routes and opens the home page. On destruction the pages go first, since they use the rest.
 */
#include "app/app_shell.h"
#include "dataMachine/note_services.h"

#include "app/route_observer.h"
#include "app/startup.h"
#include "base/connect_guarded.h"
#include "base/device.h"
#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/change_loop.h"
#include "editor/editor_machine.h"
#include "editor/text_autosave.h"
#include "pages/export_pdf_page.h"
#include "pages/home_page.h"
#include "pages/export_page.h"
#include "pages/import_page.h"
#include "pages/account_sync_page.h"
#include "pages/user_info_page.h"
#include "pages/login_page.h"
#include "settings/key_map_page.h"
#include "settings/settings_page.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/fonts.h"
#include "ui_kit/router.h"
#include "ui_kit/router_ctrl.h"
#include "ui_kit/shortcut_map.h"
#include "ui_kit/toast.h"
#include "web/token_store.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcShell, "app.shell", QtWarningMsg)

ShellSettings settingsOf(const Settings &settings) {
  // build() compares this copy with the last one, so an appearance setting left out here would not
  // trigger a rebuild.
  ShellSettings s;
  switch (settings.themeMode()) {
  case ThemeMode::light: s.themeMode = apptheme::Mode::light; break;
  case ThemeMode::dark: s.themeMode = apptheme::Mode::dark; break;
  case ThemeMode::system: s.themeMode = apptheme::Mode::system; break;
  }
  s.theme = settings.theme();
  s.themeColor = settings.themeColor();
  s.themeColorDark = settings.themeColorDark();
  s.fontFamily = settings.fontFamily();
  s.fontSize = settings.fontSize();
  return s;
}

AppLifecycleReactor::AppLifecycleReactor(NoteServices *services, QWidget *parent) : QWidget(parent) {
  // Without services the store and the service pointers in context_ stay null, and build() works
  // from default ShellSettings.
  NoteMachine *store = services ? &services->store() : nullptr;
  setObjectName(QStringLiteral("shell"));
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  theme_ = std::make_unique<ThemeHolder>();
  router_ = std::make_unique<Router>(stack_);
  toast_ = new ToastOverlay(this);
  dialogs_ = new DialogOverlay(this);
  dialogs_->setTheme(theme_.get());
  toast_->setTheme(theme_.get());
  // context_ only borrows these pointers; the services and this shell keep the objects alive.
  context_.noteMachine = store;
  if (services) {
    context_.settings = &services->settings();
    context_.account = &services->account();
    context_.assistant = &services->assistant();
    context_.sync = &services->sync();
  }
  context_.router = router_.get();
  context_.toast = toast_;
  context_.dialogs = dialogs_;
  context_.theme = theme_.get();

  if (store) {
    connectGuarded(store, &NoteMachine::settingsChanged, this, lcShell, "settings change", [this] { scheduleBuild(); });
    connectGuarded(store, &NoteMachine::writeFailed, this, lcShell, "write failure",
                   [this](const QString &text) { toast_->error(text); });
    connectGuarded(store, &NoteMachine::readFailed, this, lcShell, "read failure",
                   [this](const QString &text) { toast_->show(ToastKind::warning, text); });
    // A keyring that missed its deadline or stays locked is said once.
    auto keyringNotice = [this](TokenStore::Trouble trouble) {
      toast_->show(ToastKind::warning, TokenStore::troubleText(trouble));
    };
    connectGuarded(&services->account().tokenStore(), &TokenStore::keyringTrouble, this, lcShell, "keyring trouble", keyringNotice);
    // The trouble may have been raised before the connection above existed, so the stored state is
    // checked too. The toast waits for the event loop, when this constructor has finished.
    if (const TokenStore::Trouble told = services->account().tokenStore().trouble(); told != TokenStore::Trouble::none)
      QTimer::singleShot(0, this, guard(lcShell, "keyring trouble", [keyringNotice, told] { keyringNotice(told); }));
    connectGuarded(store, &NoteMachine::indexUnreadable, this, lcShell, "unreadable index", [this] { askAboutDamagedIndex(); });
    // The same holds for the index: a store already loaded has sent its signal before anyone
    // listened.
    if (store->state().isLoaded && store->state().indexSaveBlocked)
      QTimer::singleShot(0, this, guard(lcShell, "unreadable index", [this] { askAboutDamagedIndex(); }));
  }
  guarded(lcShell, "first build", [this] { build(); });
  // The stored data folder could not be used: this session runs on the documents folder.
  if (const file::PathNotice notice = file::pathNotice(); notice.kind != file::PathNotice::Kind::none) {
    // The text is copied into the callback because notice ends with this block, before the timer
    // fires.
    QTimer::singleShot(0, this, guard(lcShell, "data folder notice", [this, text = notice.message()] {
      dialogs_->confirm(QStringLiteral("数据文件夹"), text, this, [](bool) {});
    }));
  }
}

void AppLifecycleReactor::askAboutDamagedIndex() {
  NoteMachine *store = context_.noteMachine;
  // The signal and the check at start can both lead here; the flag keeps a second dialog from
  // opening over the first.
  if (!store || !store->state().indexSaveBlocked || indexQuestionOpen_) return;
  indexQuestionOpen_ = true;
  const QString text =
      QStringLiteral("数据文件夹“%1”中的索引文件“%2”无法读取。笔记已从笔记文件找回，"
                     "只存在索引中的内容（主题、收藏、顶层顺序、标签）可能已丢失。\n\n"
                     "确定：损坏的索引改名为“%2.damaged-日期-时间”留在原处，索引从现在起照常保存，本次运行的更改都会保留。\n"
                     "取消：本次运行不写入索引，对主题、收藏、顶层顺序和标签的更改不会保留。")
          .arg(QDir::toNativeSeparators(file::localPath()), store->indexName());
  dialogs_->confirm(QStringLiteral("索引文件无法读取"), text, this, [this, store](bool keep) {
    // Cleared on either answer, so a later signal can ask again as long as saving is still
    // blocked.
    indexQuestionOpen_ = false;
    if (keep) store->setDamagedIndexAside();
  });
}

// Members are destroyed before the QWidget base deletes its children. Left to the base, the pages
// in stack_ would outlive router_ and theme_.
AppLifecycleReactor::~AppLifecycleReactor() {
  // Pages go before the router, the theme and the machine they observe.
  delete stack_;
  stack_ = nullptr;
}

void AppLifecycleReactor::scheduleBuild() {
  // Several changes in one pass of the event loop share one build: three settings changed in a row
  // queue a single timer.
  if (buildQueued_) return;
  buildQueued_ = true;
  QTimer::singleShot(0, this, guard(lcShell, "build", [this] {
    // Cleared before the build, so a change that arrives during it queues another one.
    buildQueued_ = false;
    build();
  }));
}

void AppLifecycleReactor::build() {
  const ShellSettings s = context_.settings ? settingsOf(*context_.settings) : ShellSettings{};

  // Runs once for the life of the shell; later builds keep these objects, so the pointers that
  // routes and pages hold stay valid. The order matters: the loop needs the machine and the
  // client, and the autosave is handed to the loop.
  if (!editorMachine_) {
    editorMachine_ = new EditorMachine(this);
    // Note files are written by the store, which reports failed writes.
    editorMachine_->setStore(context_.noteMachine);
    context_.editorMachine = editorMachine_;
    syncClient_ = std::make_unique<StoreSyncClient>(context_.noteMachine);
    changeLoop_ = new ChangeLoop(context_.noteMachine, editorMachine_, syncClient_.get(), this);
    context_.changeLoop = changeLoop_;
    connectGuarded(editorMachine_, &EditorMachine::layerUnreadable, this, lcShell, "unreadable layer",
                   [this](const QString &message) {
                     if (context_.toast) context_.toast->show(ToastKind::warning, message);
                   });
    // The open note is compared once more when the program ends in order.
    connect(qApp, &QCoreApplication::aboutToQuit, changeLoop_, &ChangeLoop::finalCheck);
    // Listens to the controller's text changes; the note area hands it to its pages.
    textAutosave_ = new TextAutosave(context_.noteMachine, editorMachine_, editorMachine_);
    context_.textAutosave = textAutosave_;
    // The loop writes the text the autosave holds before comparing it.
    changeLoop_->setTextAutosave(textAutosave_);
    // Text and title saves still pending are written when the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, textAutosave_, &TextAutosave::flush);
    // A note read for the web service goes with its last edits saved.
    connectGuarded(context_.sync, &SyncService::aboutToExchange, textAutosave_, lcShell, "save before exchange",
                   [this] { textAutosave_->flush(); });
  }

  // Device information without a width, or with a width of 0, is recorded anew from this window.
  const QVariant width = Device::info().value(QStringLiteral("width"));
  if (width.toString().isEmpty() || width.toDouble() == 0) startup::recordDevice(window());

  // The system mode depends on the palette as well as on the settings, so the result is kept in
  // dark_ and compared separately below.
  const bool dark = apptheme::isDark(s.themeMode, QGuiApplication::palette());
  bool fontChanged = false;
  // The last condition retries while the family in use differs from the chosen one. If the setting
  // is A and B was used instead, each build looks again, so A is picked up once it can be had.
  if (!built_ || s.fontFamily != builtFontSetting_ || family_ != s.fontFamily) {
    fonts::installSubstitutions();
    const QString family = fonts::chooseFamily(s.fontFamily, file::localPath());
    // Compared before family_ is overwritten; a new family forces a rebuild even when the settings
    // are equal.
    fontChanged = family != family_;
    family_ = family;
    builtFontSetting_ = s.fontFamily;
  }
  // An empty path, passed once the chosen family is in use, ends the watch.
  watchFontFolder(family_ != s.fontFamily ? fonts::fontFilePath(s.fontFamily, file::localPath()) : QString());
  // Nothing the themes are made of changed: nothing is rebuilt.
  if (built_ && !fontChanged && s == builtSettings_ && dark == dark_) return;

  // Routes, observer and key filter are added once; a second round would register them twice.
  if (!built_) {
    buildRoutes();
    router_->addObserver(&RouteObserver::getInstance(context_.noteMachine));
    qApp->installEventFilter(new ActivateKeysFilter(this));
    RouterCtrl::navigatorKey().attach(router_.get());
  }

  // Both themes are built, though only one is applied, so themeLight() and themeDark() are both
  // current after a build.
  light_ = apptheme::themeLight(s.theme, s.themeColor, family_, s.fontSize);
  darkTheme_ = apptheme::themeDark(s.themeColorDark, family_, s.fontSize);
  dark_ = dark;
  builtSettings_ = s;
  ++themeBuilds_;
  const apptheme::AppTheme &current = dark_ ? darkTheme_ : light_;
  // Child widgets inherit the palette and font from here; pages that paint with theme values get
  // them from theme_.
  setPalette(apptheme::toPalette(current));
  setFont(current.textTheme.bodyMedium.font());
  theme_->setTheme(current);

  if (!built_) {
    // Set before the push, so a build() reached while the home page is being made does not add the
    // routes again. The push comes last because the page needs the routes and the theme in place.
    built_ = true;
    router_->pushNamed(QStringLiteral("/"));
  }
}

void AppLifecycleReactor::watchFontFolder(const QString &fontPath) {
  if (fontPath.isEmpty()) {
    delete fontWatch_;
    fontWatch_ = nullptr;
    return;
  }
  if (!fontWatch_) {
    fontWatch_ = new QFileSystemWatcher(this);
    connect(fontWatch_, &QFileSystemWatcher::directoryChanged, this, &AppLifecycleReactor::scheduleBuild);
  }
  // The fonts folder, or the data folder until the first download makes it.
  const QString folder = QFileInfo(fontPath).absolutePath();
  // A folder that does not exist cannot be watched. For data/fonts/a.ttf without a fonts folder
  // the watch starts on data; creating fonts triggers a build, which comes back here and moves the
  // watch into it.
  const QString watched = QFileInfo(folder).isDir() ? folder : file::localPath();
  // Already on the right folder: the watch is left as it is.
  if (fontWatch_->directories() == QStringList{watched}) return;
  // removePaths warns when given an empty list, which is what a new watcher has.
  if (!fontWatch_->directories().isEmpty()) fontWatch_->removePaths(fontWatch_->directories());
  fontWatch_->addPath(watched);
}

void AppLifecycleReactor::buildRoutes() {
  Router &r = *router_;
  // The factories keep a reference to context_ itself, so a page sees its values at the time it is
  // opened. context_ is declared before router_ and therefore outlives it.
  const AppContext &c = context_;
  // Copied into the factories as a pointer, so the machine has to exist before this method runs.
  EditorMachine *em = editorMachine_;
  // Made inside the window, so its first measure of the note area is the window's.
  r.addRoute(QStringLiteral("/"), [&c, em, this] { return new HomePage(c, em, window()); });
  // Each factory makes a new page when called; nothing is built at registration.
  r.addRoute(QStringLiteral("/keymap"), [&c] { return new KeyMapPage(c, false); });
  r.addRoute(QStringLiteral("/login"), [&c] { return new LoginPage(c); });
  r.addRoute(QStringLiteral("/import"), [&c] { return new ImportPage(c); });
  r.addRoute(QStringLiteral("/export"), [&c] { return new ExportPage(c); });
  r.addRoute(QStringLiteral("/account"), [&c] { return new AccountSyncPage(c); });
  r.addRoute(QStringLiteral("/info"), [&c] { return new UserInfoPage(c); });
  r.addRoute(QStringLiteral("/settings"), [&c] { return new SettingsPage(c); });
  r.addRoute(QStringLiteral("/pdf"), [&c, em] { return new ExportPdfPage(c, em, false); });
}

// build() sets this widget's own palette, which sends PaletteChange and not the application-wide
// event tested here, so a build does not trigger the next one.
void AppLifecycleReactor::changeEvent(QEvent *event) {
  // The desktop's palette changed: the system theme mode may now mean the other theme.
  if (event->type() == QEvent::ApplicationPaletteChange) guarded(lcShell, "palette change", [this] { scheduleBuild(); });
  QWidget::changeEvent(event);
}
