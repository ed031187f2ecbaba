// AppBarSearch: the one-line search input over a caller's TextController.
// The field keeps no text of its own: its line edit and the controller are
// bound both ways, and every change of the controller's value (text, caret or
// selection, from the field or from elsewhere) calls the change callback once
// with the whole text. Creating the field empties the controller before it
// listens; removing it stops listening, then empties it. The controller must
// outlive the field. Remove a field with deleteLater() from inside its callback.
#pragma once
#include "base/notifier.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

class TextController;
class FocusNode;
class QLineEdit;
class QToolButton;
class QLabel;

class AppBarSearch : public QWidget {
  Q_OBJECT
public:
  using Callback = std::function<void(const QString &)>;
  struct Options {
    bool autoFocus = false;
    int height = 40;
    QIcon icon;  // null: a magnifier
    Callback onSearch;
  };

  // focus may be null (the field then has only its own focus).
  AppBarSearch(TextController &controller, FocusNode *focus, const QString &hint, Callback onChange,
                const Options &options, QWidget *parent = nullptr);
  AppBarSearch(TextController &controller, FocusNode *focus, const QString &hint, Callback onChange,
                QWidget *parent = nullptr);
  ~AppBarSearch() override;

  // The caller's latest parameters; read at each use.
  void setHint(const QString &hint);
  void setOnChange(Callback onChange) { onChange_ = std::move(onChange); }
  void setFieldHeight(int height);
  void setIcon(const QIcon &icon);

  bool isTextEmpty() const;
  QLineEdit *lineEdit() const { return edit_; }
  QToolButton *clearButton() const { return clear_; }
  TextController &controller() const { return *controller_; }

  // The grey cancel mark of the clear button and the default magnifier.
  static QIcon cancelIcon(const QColor &color);
  static QIcon magnifierIcon(const QColor &color);

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void onSearchChange();
  void onClearInput();
  void pushToController();
  void pullFromController();
  void updateSuffix();
  void applyIcon();
  void applyTextColors();

  TextController *controller_;
  Notifier::Handle listener_ = 0;
  QPointer<FocusNode> focus_;
  Callback onChange_;
  Options options_;
  QLabel *iconBox_ = nullptr;
  QLineEdit *edit_ = nullptr;
  QToolButton *clear_ = nullptr;
  bool syncing_ = false;
  bool shownOnce_ = false;
};
