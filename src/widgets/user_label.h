// The user label at the top of the left column: "登录" (signed out) or a menu
// button with the user name (account page, user information, sign-out, sign-out
// with clearing the local notes), and at the right the sync button, whose
// picture and tooltip say whether sync is ready and running.
#pragma once
#include "ui_kit/app_context.h"
#include "widgets/nav_model.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class HomeActions;
class QLabel;
class QMovie;
class QToolButton;

class UserLabel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 40;
  UserLabel(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);

  // The home page's sync run.
  void setSyncRun(std::function<void()> run) { syncRun_ = std::move(run); }
  void refresh();
  void applyTheme();

  // What the label shows: "登录" or the user name.
  QString text() const;
  QToolButton *accountButton() const { return account_; }
  QToolButton *syncButton() const { return sync_; }
  // The sync button was pressed.
  void pressSync();
  void runUserMenu(const QString &value);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void showUserMenu();

  AppContext context_;
  QPointer<HomeActions> actions_;
  QToolButton *account_ = nullptr;
  QToolButton *sync_ = nullptr;
  QLabel *arrow_ = nullptr;
  QMovie *movie_ = nullptr;
  QString picture_;
  std::function<void()> syncRun_;
};
