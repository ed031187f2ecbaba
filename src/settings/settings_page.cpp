/*
 * Lays out the about text and a fixed list of rows, then keeps them in step with the store. Each
 * row's tap goes through run() to the state object, which opens the dialogs and changes the
 * settings; the page itself writes no setting. Changes come back as store signals, which are
 * gathered into one queued refresh(), or as move progress, which refreshes at once. The Row enum
 * ties it together: its values index the text table, the widget list and the switch in run().
 */
#include "settings/settings_page.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "settings/appearance_choices.h"
#include "settings/settings_page_state.h"
#include "settings/scroll_column.h"
#include "settings/settings_row.h"
#include "ui_kit/theme.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSettingsPage, "settings.view", QtWarningMsg)

namespace {
// The texts of one row as UTF-8 literals. The table is indexed by SettingsPage::Row, so a new or
// moved enumerator needs its entry at the same position: version is 17, and kRows[17] holds the
// version text.
struct RowText {
  const char *title, *subtitle, *action;
};
// Titles, subtitles and action words in row order.
constexpr RowText kRows[SettingsPage::rowCount] = {
    {"账号与同步", "", "前往"},
    {"文件保存位置", "", "修改"},
    {"主题模式", "明亮/暗黑/跟随系统", "修改"},
    {"主题风格", "[明亮模式]下的主题风格", "修改"},
    {"主题颜色", "[明亮模式]下的主题颜色", "修改"},
    {"主题颜色", "[暗黑模式]下的主题颜色", "修改"},
    {"字体风格", "", "修改"},
    {"字体大小", "", "修改"},
    {"快捷键", "&Markdown语法说明", "查看"},
    {"导入", "已支持markdown、txt文件", "前往"},
    {"导出", "已支持markdown、txt文件", "前往"},
    {"更新 / 手机、平板 App下载", "", "前往"},
    {"帮助中心", "", "前往"},
    {"用户协议", "", "前往"},
    {"隐私协议", "", "前往"},
    {"联系我们", "", "前往"},
    {"账号注销", "", "注销"},
    {"当前版本", "", "v2.7.0"},
    {"退出登录", "", "退出"},
};
}  // namespace

const QString &SettingsPage::aboutText() {
  static const QString text = QStringLiteral(
      "      Korvane（柯凡文簿）是一款安全、隐私、高效的笔记软件。所有笔记以文件的形式保存在本地，"
      "您无需担心云服务器出现问题造成笔记丢失。云同步功能全程加密(AES加密算法，安全等级对标美国安全局)，"
      "除了您本人以外，任何人无法查看到您的笔记。");
  return text;
}

SettingsPage::SettingsPage(const AppContext &context, QWidget *parent)
    : PageScaffold(context, QStringLiteral("设置"), AdaptiveAppBar::Options{}, parent) {
  setObjectName(QStringLiteral("settingsPage"));
  state_ = new SettingsPageState(context, this);
  body()->setContentsMargins(0, 0, 0, 0);

  const scroll_column::Parts parts = scroll_column::make(this);
  scroll_ = parts.scroll;
  column_ = parts.column;
  // The fixed width lets the stretches beside the column centre it, and gives the word-wrapped
  // about text a definite width to break at.
  column_->setFixedWidth(SettingsRow::kWidth);
  QVBoxLayout *column = parts.lines;

  about_ = new QLabel(aboutText(), column_);
  about_->setObjectName(QStringLiteral("settingsAbout"));
  about_->setTextFormat(Qt::PlainText);
  about_->setWordWrap(true);
  QFont f = about_->font();
  f.setPixelSize(14);
  about_->setFont(f);
  about_->setContentsMargins(12, 6, 12, 10);
  column->addWidget(about_);

  for (int i = 0; i < rowCount; ++i) {
    const RowText &t = kRows[i];
    // Only the version row is made non-editable, so it never emits activated().
    auto *row = new SettingsRow(QString::fromUtf8(t.title), QString::fromUtf8(t.subtitle),
                                QString::fromUtf8(t.action), i != version, column_);
    rows_.append(row);
    column->addWidget(row);
    // The index is captured by value, so each row keeps its own number after the loop has moved
    // on.
    connectGuarded(row, &SettingsRow::activated, this, lcSettingsPage, "settings row",
                   [this, i] { run(Row(i)); });
  }
  column->addSpacing(40);
  // The stretch takes the spare height, so hiding rows does not spread the others apart.
  column->addStretch();
  body()->addWidget(scroll_);

  if (NoteMachine *store = context.noteMachine) {
    for (auto signal : {&NoteMachine::settingsChanged, &NoteMachine::accountChanged})
      connectGuarded(store, signal, this, lcSettingsPage, "store change", [this] { scheduleRefresh(); });
  }
  connectGuarded(state_, &SettingsPageState::moveProgressChanged, this, lcSettingsPage, "move progress",
                 [this] { refresh(); });
  refresh();
  // The qualified call names this class's version directly, as virtual dispatch in a constructor
  // would not reach a subclass anyway. It comes last because it colours the label and the rows
  // made above.
  SettingsPage::applyTheme();
}

void SettingsPage::scheduleRefresh() {
  // Several notifications in one pass of the event loop cost one refresh: with three in a row the
  // first queues the timer and the other two return here.
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, guard(lcSettingsPage, "settings refresh", [this] {
    // Cleared before refreshing, so a notification raised during refresh() can queue another pass
    // instead of being lost.
    refreshQueued_ = false;
    refresh();
  }));
}

void SettingsPage::refresh() {
  const NoteMachine *store = context().noteMachine;
  // Without a store, settings or account the rows stay as they are.
  if (!store || !context().settings || !context().account) return;
  const ThemeMode mode = context().settings->themeMode();
  const bool signedIn = !context().account->userInfo().value(QStringLiteral("id")).toString().isEmpty();
  // Light mode hides the dark colour row and dark mode hides the light style and light colour
  // rows; in system mode both conditions hold, so all three show.
  rows_[lightStyle]->setVisible(mode != ThemeMode::dark);
  rows_[lightColor]->setVisible(mode != ThemeMode::dark);
  rows_[darkColor]->setVisible(mode != ThemeMode::light);
  rows_[deleteAccount]->setVisible(signedIn);
  rows_[logout]->setVisible(signedIn);
  const QString &progress = state_->moveProgress();
  // While a move runs, its progress text takes the place of the path; an empty progress text
  // brings the path back.
  rows_[dataFolder]->setSubtitle(progress.isEmpty() ? appearance::shownDataPath(store->state().localPath) : progress);
}

void SettingsPage::applyTheme() {
  PageScaffold::applyTheme();
  const apptheme::AppTheme theme = themeOf(context().theme);
  scroll_column::applyTheme(this, scroll_, theme);
  QPalette text = about_->palette();
  text.setColor(QPalette::WindowText, theme.colorScheme.surface);
  about_->setPalette(text);
  for (SettingsRow *row : rows_) row->setColors(theme.colorScheme.surface, theme.hint);
}

void SettingsPage::run(Row which) {
  SettingsPageState &s = *state_;
  switch (which) {
  case account: s.openRoute(QStringLiteral("/account")); break;
  case dataFolder: s.confirmMove(); break;
  case themeMode: s.showThemeDialog(); break;
  case lightStyle: s.showStyleDialog(); break;
  case lightColor: s.pickColor(false); break;
  case darkColor: s.pickColor(true); break;
  case fontFamily: s.showFontFamilyDialog(); break;
  case fontSize: s.showFontSizeDialog(); break;
  case keymap: s.openRoute(QStringLiteral("/keymap")); break;
  case importNotes: s.openRoute(QStringLiteral("/import")); break;
  case exportNotes: s.openRoute(QStringLiteral("/export")); break;
  case download: s.openSitePage(QString()); break;
  case help: s.openSitePage(QStringLiteral("/help/")); break;
  case agreement: s.openSitePage(QStringLiteral("/userdoc.html")); break;
  case privacy: s.openSitePage(QStringLiteral("/private.html")); break;
  case contact: s.showContact(); break;
  case deleteAccount: s.confirmDeleteAccount(); break;
  case logout: s.confirmLogout(); break;
  case version:
  // These two do nothing. With no default case, a compiler can warn when a new Row value is not
  // handled.
  case rowCount: break;
  }
}
