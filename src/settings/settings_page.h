// The settings page of the route "/settings": the about text and one column of
// settings rows (appearance, the data folder, the shortcut list, import and
// export, the site's pages, contact, account deletion, the version, log-out).
// The rows are made once; every store notification shows, hides and re-texts
// them in place (rows by theme mode and sign-in, the data folder's path).
// What a row's tap does lives in SettingsPageState.
#pragma once
#include "pages/page_scaffold.h"

#include <QList>

class QLabel;
class QScrollArea;
class SettingsPageState;
class SettingsRow;

class SettingsPage : public PageScaffold {
  Q_OBJECT
public:
  // The rows, top to bottom.
  enum Row {
    account, dataFolder, themeMode, lightStyle, lightColor, darkColor, fontFamily, fontSize, keymap,
    importNotes, exportNotes, download, help, agreement, privacy, contact, deleteAccount, version, logout,
    rowCount
  };
  static const QString &aboutText();

  explicit SettingsPage(const AppContext &context, QWidget *parent = nullptr);

  SettingsRow *row(Row which) const { return rows_.value(which); }
  const QList<SettingsRow *> &rows() const { return rows_; }
  QLabel *about() const { return about_; }
  SettingsPageState *state() const { return state_; }
  // Brings the rows up to date with the store now.
  void refresh();

protected:
  void applyTheme() override;

private:
  void scheduleRefresh();
  void run(Row which);

  SettingsPageState *state_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  QWidget *column_ = nullptr;
  QLabel *about_ = nullptr;
  QList<SettingsRow *> rows_;
  bool refreshQueued_ = false;
};
