// The user-information page ("/info", "用户信息"): the nickname field, the
// read-only account field whose hint is the account text, and "保存", which
// saves the nickname on the web service and closes the page. The nickname is
// put in the field when the page opens and when its save has been answered,
// not on other store notifications (a sync ending while the user types keeps
// the typed text); the account hint follows every notification.
#pragma once
#include "pages/page_scaffold.h"

class QAction;
class QLineEdit;
class QPushButton;

class UserInfoPage : public PageScaffold {
  Q_OBJECT
public:
  explicit UserInfoPage(const AppContext &context, QWidget *parent = nullptr);

  QLineEdit *nicknameField() const { return nickname_; }
  QLineEdit *accountField() const { return account_; }
  QPushButton *saveButton() const { return save_; }

protected:
  void applyTheme() override;

private:
  void fillNickname();
  void refreshAccount();
  void save();

  QLineEdit *nickname_ = nullptr;
  QAction *person_ = nullptr;
  QAction *phoneMail_ = nullptr;
  QLineEdit *account_ = nullptr;
  QPushButton *save_ = nullptr;
  // A save was sent and its answer has not come back.
  bool saving_ = false;
};
