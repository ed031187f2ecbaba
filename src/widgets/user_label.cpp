/*
 * Shows the account button and the sync button side by side and turns their clicks into
 * navigation, a menu or a sync run. A non-empty user name is what counts as signed in, both for
 * the look and for the click. refresh() derives texts, pictures and positions from the account and
 * sync state, and runs on their signals and on each resize. applyTheme() sets the fonts, drops the
 * remembered sync picture and then calls refresh(), so a theme change redraws everything.
 */
#include "widgets/user_label.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/popup_menu.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "widgets/home_actions.h"
#include "widgets/nav_look.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMovie>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcUserLabel, "ui.userlabel", QtWarningMsg)

UserLabel::UserLabel(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QWidget(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("userLabel"));
  account_ = new QToolButton(this);
  account_->setObjectName(QStringLiteral("accountButton"));
  account_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  account_->setAutoRaise(true);
  account_->setCursor(Qt::PointingHandCursor);
  // The name is tested at the click, so the same connection serves before and after signing in.
  connectGuarded(account_, &QToolButton::clicked, this, lcUserLabel, "account", [this] {
    if (context_.account && !context_.account->userInfo().value(QStringLiteral("name")).toString().isEmpty())
      showUserMenu();
    else if (context_.router) context_.router->pushNamed(QStringLiteral("/login"));
  });
  arrow_ = new QLabel(this);
  arrow_->setObjectName(QStringLiteral("accountArrow"));
  arrow_->setAlignment(Qt::AlignCenter);
  // The arrow lies over the account button; letting mouse events through makes a click on it count
  // as a click on the button.
  arrow_->setAttribute(Qt::WA_TransparentForMouseEvents);
  sync_ = new QToolButton(this);
  sync_->setObjectName(QStringLiteral("syncButton"));
  sync_->setAutoRaise(true);
  sync_->setCursor(Qt::PointingHandCursor);
  connectGuarded(sync_, &QToolButton::clicked, this, lcUserLabel, "sync", [this] { pressSync(); });
  if (NoteMachine *store = context_.noteMachine) {
    connect(store, &NoteMachine::accountChanged, this, &UserLabel::refresh);
    connect(&NoteServices::of(*store).sync(), &SyncService::statusChanged, this, &UserLabel::refresh);
  }
  if (context_.theme) connect(context_.theme, &ThemeHolder::changed, this, &UserLabel::applyTheme);
  applyTheme();
}

QString UserLabel::text() const {
  const QString name =
      context_.account ? context_.account->userInfo().value(QStringLiteral("name")).toString() : QString();
  return name.isEmpty() ? QStringLiteral("登录") : name;
}

void UserLabel::applyTheme() {
  const NavLook look = NavLook::from(context_);
  QFont f = look.titleFont;
  f.setWeight(QFont::Normal);
  account_->setFont(f);
  sync_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
  // refresh() rebuilds the sync icon only when its picture differs from this one, so clearing it
  // forces a rebuild under the new theme.
  picture_.clear();
  refresh();
}

void UserLabel::refresh() {
  NoteMachine *store = context_.noteMachine;
  // Without a store or an account the buttons keep whatever they had, and they are not positioned
  // either.
  if (!store || !context_.account) return;
  const NavLook look = NavLook::from(context_);
  const bool signedIn = !context_.account->userInfo().value(QStringLiteral("name")).toString().isEmpty();
  const qreal dpr = devicePixelRatioF();
  account_->setText(QFontMetrics(account_->font()).elidedText(text(), Qt::ElideRight, 86));
  account_->setToolTip(signedIn ? QStringLiteral("更多操作") : QString());
  account_->setIcon(navPicture(QStringLiteral("user.png"), look.icon, 24, dpr));
  account_->setIconSize(QSize(24, 24));
  // Signed in, the face ends with the menu arrow in a 28 px box.
  account_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0 %2px 0 2px; }")
                              .arg(look.text.name())
                              .arg(signedIn ? 28 : 0));
  // Text, icon and padding are set before this because sizeHint() includes them. At a width of 240
  // the button gets at most 196 and ends at 204, just before the sync button at 206; below 44 it
  // shrinks to nothing.
  const int accountW = std::min(account_->sizeHint().width(), std::max(0, width() - 44));
  account_->setGeometry(8, 8, accountW, 28);
  arrow_->setVisible(signedIn);
  arrow_->setPixmap(navPicture(QStringLiteral("arrow-down.png"), look.icon, 16, dpr));
  // Covers the last 28 pixels of the button, the same 28 its padding keeps free of text: with a
  // width of 120 the arrow spans 100 to 128.
  arrow_->setGeometry(8 + accountW - 28, 8, 28, 28);

  const bool updating = (NoteServices::of(*store).sync().isUpdating() || NoteServices::of(*store).sync().isFileSyncing()) && nav::syncReady(*store);
  const QString picture = nav::syncPicture(*store);
  const int size = updating ? 20 : 26;
  // Status signals may repeat with the same picture; skipping those keeps a running animation from
  // starting again at its first frame.
  if (picture != picture_) {
    picture_ = picture;
    if (movie_) {
      // A movie left running would go on writing its frames over the new icon. It is deleted later
      // in case it is still emitting a signal.
      movie_->stop();
      movie_->deleteLater();
      movie_ = nullptr;
    }
    if (picture.endsWith(QLatin1String(".gif"))) {
      movie_ = new QMovie(picture, QByteArray(), this);
      movie_->setScaledSize(QSize(size, size));
      // A tool button cannot play a movie itself, so each frame is copied into its icon.
      connectGuarded(movie_, &QMovie::frameChanged, this, [this] { sync_->setIcon(QIcon(movie_->currentPixmap())); });
      movie_->start();
    } else {
      // navPicture() is given bare file names here, so only the part after the last slash is
      // passed.
      sync_->setIcon(QIcon(navPicture(picture.section(QLatin1Char('/'), -1), QColor(), size, dpr)));
    }
  }
  sync_->setIconSize(QSize(size, size));
  sync_->setToolTip(nav::syncTooltip(*store));
  sync_->setGeometry(width() - 30 - 4, 2, 30, 30);
}

void UserLabel::resizeEvent(QResizeEvent *event) {
  // The positions and the account button's width limit come from the widget's width, so a resize
  // needs the full refresh.
  QWidget::resizeEvent(event);
  refresh();
}

void UserLabel::pressSync() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  // Tested before the running check: when sync is not ready, a press leads to the account page and
  // no run is tried.
  if (!nav::syncReady(*store)) {
    if (context_.router) context_.router->pushNamed(QStringLiteral("/account"));
    return;
  }
  if (NoteServices::of(*store).sync().isUpdating()) return;  // one run at a time
  // The run itself is supplied from outside; while none is set, the press has no effect.
  if (syncRun_) syncRun_();
}

void UserLabel::showUserMenu() {
  auto *menu = new QMenu(this);
  // popup() returns at once, so nothing here can delete the menu afterwards; it has to delete
  // itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const apptheme::AppTheme theme = themeOf(context_.theme);
  popup_menu::style(menu, theme, QStringLiteral("min-height: 48px; padding: 0 16px 0 8px;"));
  QFont f = account_->font();
  f.setPixelSize(14);
  menu->setFont(f);
  // Matched to the menu entries by index, so a new entry in nav::userMenu() needs a picture at the
  // same place here.
  const QStringList icons{QStringLiteral("account.png"), QStringLiteral("user-info.png"), QStringLiteral("logout.png"),
                          QStringLiteral("logout.png")};
  const auto entries = nav::userMenu();
  for (int i = 0; i < entries.size(); ++i) {
    QAction *a = menu->addAction(QIcon(navPicture(icons[i], popup_menu::ink(theme), 24, devicePixelRatioF())), entries[i].caption);
    // Copied, because the entries are local and gone by the time an action is triggered.
    const QString value = entries[i].value;
    connectGuarded(a, &QAction::triggered, this, lcUserLabel, "user menu", [this, value] { runUserMenu(value); });
  }
  // Measured from the top of the account button, which is 28 high, so the menu opens 12 pixels
  // below it.
  menu->popup(account_->mapToGlobal(QPoint(0, 40)));
}

// The values are those of nav::userMenu(); an unknown one does nothing, as does one whose service
// is absent.
void UserLabel::runUserMenu(const QString &value) {
  if (value == QLatin1String("user")) {
    if (context_.router) context_.router->pushNamed(QStringLiteral("/account"));
  } else if (value == QLatin1String("info")) {
    if (context_.router) context_.router->pushNamed(QStringLiteral("/info"));
  } else if (value == QLatin1String("logout")) {
    if (actions_) actions_->signOut(false);
  } else if (value == QLatin1String("clean")) {
    // Without a dialog service there is no way to ask, so the data is not cleared at all.
    if (!context_.dialogs) return;
    // The answer may arrive after the actions object is gone, so the callback holds a guarded
    // pointer and checks it along with the answer.
    QPointer<HomeActions> actions(actions_);
    context_.dialogs->confirm(QStringLiteral("清空数据确认"),
                              QStringLiteral("本机数据清空后无法恢复（云端数据不受影响），您确认继续吗?"), actions_,
                              [actions](bool ok) {
                                if (ok && actions) actions->signOut(true);
                              });
  }
}
