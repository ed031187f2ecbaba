// SecretDialog: the card that asks for the access password. It explains the
// password in four numbered notes and answers the typed text (hidden as "•" or
// shown) through answered(): "确认" with a non-empty text, Enter with any text,
// "取消" with none. Its state starts fresh at every opening and the text is
// wiped when it answers. DialogService::secret() shows it over the window.
#pragma once
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;
class QToolButton;
class SmallOutlineBtn;

class SecretDialog : public QWidget {
  Q_OBJECT
public:
  struct Colors {
    QColor background;  // the theme's onSecondary
    QColor surface;     // titles and texts
    QColor primary;     // outline of the field, the buttons
  };
  explicit SecretDialog(const Colors &colors, QWidget *parent = nullptr);

  static QString title() { return QStringLiteral("请输入访问密码"); }
  static QStringList notes();
  static QString hint() { return QStringLiteral("请输入6~13位任意字符"); }

  bool isObscured() const { return obscure_; }
  QLineEdit *field() const { return field_; }
  QToolButton *eyeButton() const { return eye_; }
  SmallOutlineBtn *cancelButton() const { return cancel_; }
  SmallOutlineBtn *okButton() const { return ok_; }

  void onLinkChanged(const QString &text);
  void applyLink();

signals:
  // Emitted once: the typed text, or none.
  void answered(std::optional<QString> text);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void answer(std::optional<QString> text);
  void setObscure(bool obscure);

  Colors colors_;
  QString text_;
  bool obscure_ = true;
  bool answered_ = false;
  QLineEdit *field_ = nullptr;
  QToolButton *eye_ = nullptr;
  SmallOutlineBtn *cancel_ = nullptr;
  SmallOutlineBtn *ok_ = nullptr;
};
