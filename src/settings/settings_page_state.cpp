/*
 * Carries out what the settings rows ask for. The dialog actions share one pattern: beginAsking()
 * claims the single dialog slot and checks the services, the dialog answers later through a
 * callback, and that callback calls endAsking() before it acts. Choices are then written through
 * the settings object, whose owner notifies the page. Font downloads, folder moves and account
 * deletion can outlast the page, so their callbacks hold guarded pointers or longer-lived objects
 * instead of this one.
 */
#include "settings/settings_page_state.h"

#include "base/guarded.h"
#include "base/storage.h"
#include "dataMachine/machine.h"
#include "pages/support_contact.h"
#include "settings/appearance_choices.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSettings, "settings.page", QtWarningMsg)

namespace {
const QString kMoveWarning = QStringLiteral(
    "注意：请不要选择与其他云服务应用相关的文件夹(文件变动冲突）、系统或应用程序所在的文件夹（例如 "
    "C盘根目录、/Windows/、/Program Files/等，会有权限问题），避免造成笔记丢失\n\n"
    "备份：您可以拷贝和移动当前路径下的'korvane'文件夹以备份数据\n\n"
    "恢复：请确保选择'korvane'文件夹的上一级，然后关闭和重启应用");
const QString kDeleteWarning = QStringLiteral(
    "注意：账号注销并不是退出，而是永久删除，账号注销后,用户信息和所有云端笔记会被永久删除且无法恢复，"
    "所有相关后果由您本人承担，确认继续操作吗?");
const QString kFontFailed = QStringLiteral("下载字体失败，请检查联网状态并稍后重试");

// The font dialog's choices, counted over every settings page: a fetch that
// ends after a later choice does not set its family.
int &latestFontChoice() {
  static int choice = 0;
  return choice;
}

}  // namespace

SettingsPageState::SettingsPageState(const AppContext &context, QObject *parent)
    : QObject(parent), context_(context) {}

// Claims the dialog slot. A true result also promises that the dialogs, the store and the settings
// are not null, which the callers rely on when they use them unchecked; each true must be matched
// by one endAsking().
bool SettingsPageState::beginAsking() {
  if (asking_ || !context_.dialogs || !context_.noteMachine || !context_.settings) return false;
  asking_ = true;
  return true;
}

void SettingsPageState::showThemeDialog() {
  if (!beginAsking()) return;
  Settings *settings = context_.settings;
  // Read again at each opening, so the dialog preselects the present mode even if it was changed
  // elsewhere since.
  themeIndex_ = appearance::themeModeIndex(settings->themeMode());
  context_.dialogs->choose(QStringLiteral("请选择主题模式"), appearance::themeModeNames(), themeIndex_, this,
                           [this, settings](std::optional<int> chosen) {
                             // The slot is released before the answer is looked at, so a dismissed
                             // dialog frees it too; otherwise no further dialog could open.
                             endAsking();
                             if (!chosen) return;
                             themeIndex_ = *chosen;
                             settings->setThemeMode(appearance::themeModeAt(themeIndex_));
                           });
}

void SettingsPageState::showStyleDialog() {
  if (!beginAsking()) return;
  Settings *settings = context_.settings;
  styleIndex_ = appearance::styleIndex(settings->theme());
  // The mode and the desktop's brightness as they are now decide whether the light colour follows.
  const ThemeMode mode = settings->themeMode();
  const bool systemLight = !apptheme::systemPrefersDark(QGuiApplication::palette());
  // True in light mode, or in system mode on a light desktop. In system mode on a dark desktop it
  // is false, and choosing a style then leaves the light theme colour alone. The value is fixed
  // before the dialog opens, so a desktop change meanwhile does not alter it.
  const bool setsColor = mode == ThemeMode::light || (mode == ThemeMode::system && systemLight);
  context_.dialogs->choose(QStringLiteral("请选择主题风格"), appearance::styleNames(), styleIndex_, this,
                           [this, settings, setsColor](std::optional<int> chosen) {
                             endAsking();
                             if (!chosen) return;
                             styleIndex_ = *chosen;
                             settings->setTheme(appearance::styleAt(styleIndex_));
                             // The index is the same for both lookups, so the colour belongs to
                             // the style just set.
                             if (setsColor) settings->setThemeColor(appearance::styleLightColor(styleIndex_));
                           });
}

void SettingsPageState::showFontFamilyDialog() {
  if (!beginAsking()) return;
  fontIndex_ = appearance::fontIndex(context_.settings->fontFamily());
  context_.dialogs->choose(QStringLiteral("请选择字体风格"), appearance::fontNames(), fontIndex_, this,
                           [this](std::optional<int> chosen) {
                             endAsking();
                             if (!chosen) return;
                             fontIndex_ = *chosen;
                             chooseFont(appearance::fontAt(fontIndex_));
                           });
}

void SettingsPageState::chooseFont(const QString &family) {
  Settings *settings = context_.settings;
  // Counted for the first font as well, so that choice also outdates a running download. If a
  // download starts as choice 1 and the first font is then picked as choice 2, the late answer
  // finds 1 != 2 and is dropped.
  const int choice = ++latestFontChoice();
  // The first entry of the list is set directly, with no download.
  if (family == appearance::fontAt(0)) {
    settings->setFontFamily(family);
    return;
  }
  // The answer may come after this page is gone: it holds only the settings and the toasts.
  QPointer<Settings> alive(settings);
  ToastService *toast = context_.toast;
  settings->downloadFontFromUrl(family, [alive, toast, family, choice](bool ok, const QString &) {
    // An outdated answer ends here whether it succeeded or failed, so an abandoned download shows
    // no error either.
    if (!alive || choice != latestFontChoice()) return;
    if (ok) alive->setFontFamily(family);
    else if (toast) toast->error(kFontFailed);
  });
}

void SettingsPageState::showFontSizeDialog() {
  if (!beginAsking()) return;
  Settings *settings = context_.settings;
  sizeIndex_ = appearance::fontSizeIndex(settings->fontSize());
  context_.dialogs->choose(QStringLiteral("请选择字体大小"), appearance::fontSizes(), sizeIndex_, this,
                           [this, settings](std::optional<int> chosen) {
                             endAsking();
                             if (!chosen) return;
                             sizeIndex_ = *chosen;
                             settings->setFontSize(appearance::fontSizeAt(sizeIndex_));
                           });
}

void SettingsPageState::pickColor(bool dark) {
  if (!beginAsking()) return;
  Settings *settings = context_.settings;
  // Starts from the colour of the theme in effect, whichever of the two colours is being edited;
  // only without a theme does the stored light or dark colour serve as the start.
  const QColor start = context_.theme ? context_.theme->current().colorScheme.onPrimary
                                      : (dark ? settings->themeColorDark() : settings->themeColor());
  context_.dialogs->color(start, this, [this, settings, dark](std::optional<QColor> color) {
    endAsking();
    if (!color) return;
    if (dark) settings->setThemeColorDark(*color);
    else settings->setThemeColor(*color);
    if (context_.toast) context_.toast->success(QStringLiteral("设置成功"));
  });
}

void SettingsPageState::confirmMove() {
  if (!beginAsking()) return;
  context_.dialogs->confirm(QStringLiteral("修改提醒"), kMoveWarning, this, [this](bool ok) {
    // Must come before getDirectory(), which claims the slot itself and would return at once if it
    // were still taken.
    endAsking();
    if (ok) getDirectory();
  });
}

void SettingsPageState::getDirectory() {
  if (!beginAsking()) return;
  file::askDirectory(this, [this](std::optional<QString> chosen) {
    endAsking();
    NoteMachine *store = context_.noteMachine;
    ToastService *toast = context_.toast;
    // A dismissed dialog and an empty path are treated alike: a warning, and nothing is moved.
    if (!chosen || chosen->isEmpty()) {
      if (toast) toast->warning(QStringLiteral("获取路径失败"));
      return;
    }
    // Gives the reason not to move, or an empty string to go ahead. It is checked before any
    // progress is set, so a refused move leaves the row's text as it was.
    const QString refusal = appearance::moveRefusal(*chosen, store->state().localPath, file::isMovingStorage());
    if (!refusal.isEmpty()) {
      if (toast) toast->warning(refusal);
      return;
    }
    // Set before the first report arrives, so the row shows the move as soon as it is started.
    setMoveProgress(QStringLiteral("移动中 0/0"));
    // The move ends with the store as its context: the page may be closed meanwhile.
    QPointer<SettingsPageState> page(this);
    file::modifyStoragePathAsync(
        *chosen, store,
        [page](int copied, int total) {
          // With 3 of 10 copied the text is "移动中 3/10". Once the page is gone the reports are
          // ignored while the move goes on.
          if (page) page->setMoveProgress(QStringLiteral("移动中 %1/%2").arg(copied).arg(total));
        },
        [page, store, toast](const file::MoveResult &result) {
          // The new path first: the page shows it when its progress ends.
          if (!result.dataFolder.isEmpty()) {
            // Outside the page check below, so the store learns its new folder even when the page
            // was closed during the move.
            store->setLocalPath(result.dataFolder);
          } else if (!result.cancelled && toast) {
            // A cancelled move shows no message; only a real failure does.
            toast->error(QStringLiteral("移动失败：") + result.error);
          }
          if (page) page->setMoveProgress(QString());
        });
  });
}

void SettingsPageState::setMoveProgress(const QString &text) {
  if (moveProgress_ == text) return;
  // Stored before the signal, because the page's handler reads moveProgress() and not the signal's
  // argument. An unchanged text returns above and causes no refresh.
  moveProgress_ = text;
  emit moveProgressChanged(moveProgress_);
}

void SettingsPageState::openSitePage(const QString &page) {
  if (!context_.noteMachine) return;
  const QUrl url = appearance::sitePage(NoteServices::of(*context_.noteMachine).deployment().siteUrl(), page);
  if (!url.isValid()) return;
  // A browser that does not open leaves only a log line; the user sees no message.
  if (!QDesktopServices::openUrl(url)) qCWarning(lcSettings) << "Could not launch" << url.toString();
}

void SettingsPageState::showContact() {
  if (!beginAsking()) return;
  ChooseOptions extra;
  extra.confirmCaption = QStringLiteral("关闭");
  extra.content = support_contact::content(NoteServices::of(*context_.noteMachine).deployment().supportMail(), support_contact::Order::mailFirst);
  // There is nothing to pick here: the list is empty, -1 selects no entry, and the contact details
  // come in through the extra content. The answer only frees the dialog slot.
  context_.dialogs->choose(QStringLiteral("添加客服QQ，反馈问题或建议"), {}, -1, this,
                           [this](std::optional<int>) { endAsking(); }, extra);
}

void SettingsPageState::confirmDeleteAccount() {
  if (!beginAsking()) return;
  context_.dialogs->confirm(QStringLiteral("注销确认"), kDeleteWarning, this, [this](bool ok) {
    endAsking();
    if (!ok) return;
    // The answer is handled with the long-lived objects: the page closes at its end.
    Account *account = context_.account;
    QPointer<Router> router(context_.router);
    ToastService *toast = context_.toast;
    // Pops only while the settings route is still on top, so a late answer does not close another
    // page the user has gone to.
    auto closePage = [router] {
      if (router && router->currentRoute() == QLatin1String("/settings")) router->pop();
    };
    account->deleteUserApi([account, toast, closePage](const QVariantMap &answer) {
      if (answer.value(QStringLiteral("status")).toString() == QLatin1String("OK")) {
        if (toast) toast->success(QStringLiteral("注销成功"));
        // On success the closing is handed to logout() as a callback; on failure the message from
        // the answer is shown and the page is closed directly below.
        account->logout(false, false, closePage);
        return;
      }
      if (toast) toast->error(answer.value(QStringLiteral("msg")).toString());
      closePage();
    });
  });
}

void SettingsPageState::confirmLogout() {
  if (!beginAsking()) return;
  context_.dialogs->confirm(QStringLiteral("是否退出"), QString(), this, [this](bool ok) {
    endAsking();
    if (ok && context_.account) context_.account->logout();
  });
}

void SettingsPageState::openRoute(const QString &route) {
  if (context_.router) context_.router->pushNamed(route);
}
