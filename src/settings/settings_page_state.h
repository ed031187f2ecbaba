// What the settings page does: the four choice dialogs (theme mode, style,
// font, size) with their selected indexes, the two theme-colour picks, the
// data-folder move with its confirmation and progress, the site's pages, the
// contact dialog, account deletion and log-out. Every setting changes through
// the setters of Settings; the page only shows the outcome when it notifies.
// A dialog it opens is the only one until answered: a second tap (a double
// click) while one is open does nothing.
#pragma once
#include "ui_kit/app_context.h"

#include <QObject>
#include <QString>

class SettingsPageState : public QObject {
  Q_OBJECT
public:
  explicit SettingsPageState(const AppContext &context, QObject *parent = nullptr);

  // The selected indexes, set from the store each time their dialog opens.
  int themeIndex() const { return themeIndex_; }
  int styleIndex() const { return styleIndex_; }
  int fontIndex() const { return fontIndex_; }
  int sizeIndex() const { return sizeIndex_; }

  void showThemeDialog();
  void showStyleDialog();
  void showFontFamilyDialog();
  void showFontSizeDialog();
  // The colour dialog at the theme colour in effect; the answer goes to the
  // dark or the light theme colour, followed by "设置成功".
  void pickColor(bool dark);

  // The move of the data folder: the warning first, then getDirectory().
  void confirmMove();
  // Asks for a base directory and moves the data folder below it.
  void getDirectory();
  // "移动中 n/m" while a move this page started copies, else "".
  const QString &moveProgress() const { return moveProgress_; }

  // Opens a page of the site ("" the home page, "/help/", ...) in the browser;
  // nothing without an absolute site address.
  void openSitePage(const QString &page);
  void showContact();
  void confirmDeleteAccount();
  void confirmLogout();
  void openRoute(const QString &route);

  // Whether a dialog of this page is waiting for its answer.
  bool isAsking() const { return asking_; }

signals:
  void moveProgressChanged(const QString &text);

private:
  // Marks a dialog open; false (and nothing opens) while another is.
  bool beginAsking();
  void endAsking() { asking_ = false; }
  void setMoveProgress(const QString &text);
  void chooseFont(const QString &family);

  AppContext context_;
  int themeIndex_ = 0;
  int styleIndex_ = 0;
  int fontIndex_ = 0;
  int sizeIndex_ = 0;
  bool asking_ = false;
  QString moveProgress_;
};
