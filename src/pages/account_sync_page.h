// The account and sync page ("/account", "账号与同步"): the explanation of the
// encrypted sync, then three rows: the sync switch ("是否开启云同步") with the
// storage line, the access password ("设置" or "修改") and the support
// contact. It follows the store: every notification brings the switch, the
// subtitle and the action word up to date. When sync is on and no password is
// set, the page asks for one a second after it opens (once per opening). The
// steps are account_steps'; answers arriving after the page closed do nothing.
#pragma once
#include "pages/page_scaffold.h"

class FormRow;
class QLabel;
class QPushButton;
class QScrollArea;
class SwitchButton;

class AccountSyncPage : public PageScaffold {
  Q_OBJECT
public:
  struct Delays {
    int passwordPrompt = 1000;  // from opening to the password prompt
  };
  static Delays &delays();

  explicit AccountSyncPage(const AppContext &context, QWidget *parent = nullptr);

  SwitchButton *syncSwitch() const { return switch_; }
  FormRow *syncRow() const { return syncRow_; }
  FormRow *passwordRow() const { return passwordRow_; }
  FormRow *supportRow() const { return supportRow_; }
  QPushButton *passwordButton() const { return passwordButton_; }
  QPushButton *supportButton() const { return supportButton_; }
  // Brings the rows up to date with the store now.
  void refresh();

protected:
  void applyTheme() override;

private:
  void scheduleRefresh();
  void promptForPassword();
  void showSupport();

  QScrollArea *scroll_ = nullptr;
  QLabel *explanation_ = nullptr;
  FormRow *syncRow_ = nullptr;
  FormRow *passwordRow_ = nullptr;
  FormRow *supportRow_ = nullptr;
  SwitchButton *switch_ = nullptr;
  QPushButton *passwordButton_ = nullptr;
  QPushButton *supportButton_ = nullptr;
  // "cloud" as the last refresh saw it: the switch and the prompt use it.
  bool cloudAsBuilt_ = false;
  bool refreshQueued_ = false;
};
