// Dialogs as a service: confirmation, text input, single choice, the access
// password and the colour picker. Each call returns at once; the answer arrives through the callback,
// exactly once (cancel answers false / none). No nested event loops. Every
// request names a context object: when it is destroyed first, the dialog
// closes and its callback is dropped (a null context ties the dialog to nothing).
#pragma once
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;
class ThemeHolder;

// Extras of a single-choice dialog.
struct ChooseOptions {
  QString confirmCaption = QStringLiteral("提交");
  // Shown under the options (fields of the caller); the dialog takes ownership.
  QWidget *content = nullptr;
  // Told each option the user marks, while the dialog is open.
  std::function<void(int)> onMark;
};

// Extras of a text-input dialog.
struct InputOptions {
  // The most characters the field takes; 0: no limit.
  int maxLength = 0;
};

class DialogService {
public:
  using ConfirmDone = std::function<void(bool)>;
  using InputDone = std::function<void(std::optional<QString>)>;
  using ChoiceDone = std::function<void(std::optional<int>)>;
  using ColorDone = std::function<void(std::optional<QColor>)>;

  virtual ~DialogService() = default;
  virtual void confirm(const QString &title, const QString &text, const QObject *context, ConfirmDone done) = 0;
  // A message with the one button "确定" (done: true; dismissed: false). By
  // default a confirmation.
  virtual void notice(const QString &title, const QString &text, const QObject *context, ConfirmDone done) {
    confirm(title, text, context, std::move(done));
  }
  virtual void input(const QString &title, const QString &hint, const QString &initial, const QObject *context,
                     InputDone done, const InputOptions &extra = {}) = 0;
  // A tap marks an option (current is the one marked at first, -1 for none);
  // the confirm button closes the dialog and then hands over the marked index
  // (none when nothing is marked); the close mark or a tap outside answers none.
  virtual void choose(const QString &title, const QStringList &options, int current, const QObject *context,
                      ChoiceDone done, const ChooseOptions &extra = {}) = 0;
  // The access-password dialog: the typed text, or none when cancelled.
  virtual void secret(const QObject *context, InputDone done) = 0;
  // The colour dialog (color_dialog.h) opened at a colour (or none): the
  // confirmed colour, or none when cancelled or dismissed.
  virtual void color(std::optional<QColor> start, const QObject *context, ColorDone done) = 0;
  // The dialog of ten plain circles (circle_color_dialog.h), marked at
  // `themeColor`: the light tint of the circle clicked, or none.
  virtual void specificColor(QColor themeColor, const QObject *context, ColorDone done) = 0;
};

// Shows each dialog as a layer over the host window: a dimmed backdrop and a
// centred card that keeps within the window, down to its least size (a
// message's text breaks anywhere a line must and scrolls when too long).
// Enter accepts, Escape or a click on the backdrop cancels.
class DialogOverlay : public QObject, public DialogService {
  Q_OBJECT
public:
  explicit DialogOverlay(QWidget *host);

  void confirm(const QString &title, const QString &text, const QObject *context, ConfirmDone done) override;
  void notice(const QString &title, const QString &text, const QObject *context, ConfirmDone done) override;
  void input(const QString &title, const QString &hint, const QString &initial, const QObject *context,
             InputDone done, const InputOptions &extra = {}) override;
  void choose(const QString &title, const QStringList &options, int current, const QObject *context,
              ChoiceDone done, const ChooseOptions &extra = {}) override;
  void secret(const QObject *context, InputDone done) override;
  void color(std::optional<QColor> start, const QObject *context, ColorDone done) override;
  void specificColor(QColor themeColor, const QObject *context, ColorDone done) override;
  // Colours of the access-password and colour cards come from this theme (defaults without one).
  void setTheme(ThemeHolder *theme);

  // The dialog layer on top, or null when none is open.
  QWidget *topLayer() const;
  // Whether any dialog layer is open in the window of w.
  static bool isOpenOver(const QWidget *w);

private:
  // A text with "确定" (and "取消").
  void message(const QString &title, const QString &text, const QObject *context, ConfirmDone done, bool withCancel);

  QPointer<QWidget> host_;
  QPointer<ThemeHolder> theme_;
};
