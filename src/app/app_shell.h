// AppLifecycleReactor: the shell below the root view. When the note store's
// settings change (and when the desktop palette changes, and while the chosen
// font's file is missing, when its folder changes) it rebuilds the themes from
// the appearance settings and registers the chosen font, and only then: a
// change of one note costs it nothing. A failed write of the store
// shows as an error toast; a stored data folder that could not be used is
// named in a dialog at start. On its first build it makes the one
// EditorMachine and sets up the routes ("/" first), the navigator observer,
// the key map and the toast and dialog layers.
#pragma once
#include "ui_kit/app_context.h"
#include "ui_kit/theme.h"

#include <QColor>
#include <QWidget>
#include <memory>

class QFileSystemWatcher;
class QStackedWidget;
class NoteServices;
class ChangeLoop;
class TextAutosave;
class SyncClient;
class ToastOverlay;
class DialogOverlay;
class ActivateKeysFilter;

// The appearance settings the themes are built from.
struct ShellSettings {
  apptheme::Mode themeMode = apptheme::Mode::system;
  QString theme = QStringLiteral("def");
  QColor themeColor = QColor::fromRgba(0xFF212121);
  QColor themeColorDark = QColor::fromRgba(0xFF212121);
  QString fontFamily = QStringLiteral("msyh");
  double fontSize = 16.0;
  bool operator==(const ShellSettings &) const = default;
};
ShellSettings settingsOf(const Settings &settings);

class AppLifecycleReactor : public QWidget {
  Q_OBJECT
public:
  // services may be null (the defaults then apply).
  explicit AppLifecycleReactor(NoteServices *services, QWidget *parent = nullptr);
  ~AppLifecycleReactor() override;

  // Rebuilds now (also runs, coalesced, after a settings change of the store).
  void build();

  const AppContext &context() const { return context_; }
  ChangeLoop *changeLoop() const { return changeLoop_; }
  // The family the themes use after the last build.
  const QString &fontFamily() const { return family_; }
  bool isDark() const { return dark_; }
  // How often the themes were built (the first build included).
  int themeBuilds() const { return themeBuilds_; }
  const apptheme::AppTheme &themeLight() const { return light_; }
  const apptheme::AppTheme &themeDark() const { return darkTheme_; }

protected:
  void changeEvent(QEvent *event) override;

private:
  void scheduleBuild();
  void buildRoutes();
  // Watches the folder the chosen font's file will appear in ("": none).
  void watchFontFolder(const QString &fontPath);
  // The index could not be read: asks whether to set it aside and save
  // again, or to keep nothing of the index this session (one question open).
  void askAboutDamagedIndex();
  bool indexQuestionOpen_ = false;

  AppContext context_;
  QStackedWidget *stack_ = nullptr;
  std::unique_ptr<Router> router_;
  std::unique_ptr<ThemeHolder> theme_;
  ToastOverlay *toast_ = nullptr;
  DialogOverlay *dialogs_ = nullptr;
  EditorMachine *editorMachine_ = nullptr;
  std::unique_ptr<SyncClient> syncClient_;
  ChangeLoop *changeLoop_ = nullptr;
  TextAutosave *textAutosave_ = nullptr;
  apptheme::AppTheme light_, darkTheme_;
  QString family_;
  bool dark_ = false;
  bool built_ = false;
  int themeBuilds_ = 0;
  ShellSettings builtSettings_;
  QString builtFontSetting_;
  bool buildQueued_ = false;
  QFileSystemWatcher *fontWatch_ = nullptr;
};
