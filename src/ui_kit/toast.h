// Toasts: short messages over the window, green for success, orange for a
// warning, red for an error, blue for information, each with its icon; they vanish after 3 seconds.
#pragma once
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <vector>

class QWidget;

enum class ToastKind { success, warning, error, info };
// "success", "warning", "error" or "info" (the tools' dumps).
const char *toastKindName(ToastKind kind);

class ToastService {
public:
  virtual ~ToastService() = default;
  virtual void show(ToastKind kind, const QString &text) = 0;
  void success(const QString &text) { show(ToastKind::success, text); }
  void warning(const QString &text) { show(ToastKind::warning, text); }
  void error(const QString &text) { show(ToastKind::error, text); }
  void info(const QString &text) { show(ToastKind::info, text); }
};

// Shows toasts as cards near the top of a host window, newest below the older ones.
class ToastOverlay : public QObject, public ToastService {
  Q_OBJECT
public:
  // How long a toast stays, in milliseconds (tests shorten it).
  static int &durationMs();
  static QRgb colorOf(ToastKind kind);

  explicit ToastOverlay(QWidget *host);
  void show(ToastKind kind, const QString &text) override;
  // The cards now shown, oldest first.
  std::vector<QWidget *> cards() const;

signals:
  // A toast was shown.
  void shown(ToastKind kind, const QString &text);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void layoutCards();
  QPointer<QWidget> host_;
  std::vector<QPointer<QWidget>> cards_;
};
