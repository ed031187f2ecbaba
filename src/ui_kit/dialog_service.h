// Dialogs as a service: confirmation, text input and single choice. Each call
// returns at once; the answer arrives through the callback, exactly once
// (cancel answers false / none). No nested event loops.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

class DialogService {
public:
  using ConfirmDone = std::function<void(bool)>;
  using InputDone = std::function<void(std::optional<QString>)>;
  using ChoiceDone = std::function<void(std::optional<int>)>;

  virtual ~DialogService() = default;
  virtual void confirm(const QString &title, const QString &text, ConfirmDone done) = 0;
  virtual void input(const QString &title, const QString &hint, const QString &initial, InputDone done) = 0;
  // current is the index shown as chosen, -1 for none.
  virtual void choose(const QString &title, const QStringList &options, int current, ChoiceDone done) = 0;
};

// Shows each dialog as a layer over the host window: a dimmed backdrop and a
// centred card. Enter accepts, Escape or a click on the backdrop cancels.
class DialogOverlay : public QObject, public DialogService {
  Q_OBJECT
public:
  explicit DialogOverlay(QWidget *host);

  void confirm(const QString &title, const QString &text, ConfirmDone done) override;
  void input(const QString &title, const QString &hint, const QString &initial, InputDone done) override;
  void choose(const QString &title, const QStringList &options, int current, ChoiceDone done) override;

  // The dialog layer on top, or null when none is open.
  QWidget *topLayer() const;

private:
  QPointer<QWidget> host_;
};
