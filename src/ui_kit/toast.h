// Toasts: short messages over the window, green for success, orange for a
// warning, red for an error, each with its icon; they vanish after 3 seconds.
// The information toast takes the theme's surface colour as its background
// and its secondary colour for icon and text (blue and white without a theme);
// the plain toast has no icon: white text on dark grey.
#pragma once
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <functional>
#include <vector>

class QWidget;
class ThemeHolder;

enum class ToastKind { success, warning, error, info, plain };
// "success", "warning", "error", "info" or "plain" (the tools' dumps).
const char *toastKindName(ToastKind kind);

class ToastService {
public:
  virtual ~ToastService() = default;
  virtual void show(ToastKind kind, const QString &text) = 0;
  void success(const QString &text) { show(ToastKind::success, text); }
  void warning(const QString &text) { show(ToastKind::warning, text); }
  void error(const QString &text) { show(ToastKind::error, text); }
  void info(const QString &text) { show(ToastKind::info, text); }
  void plain(const QString &text) { show(ToastKind::plain, text); }
};

// News of a long copy for the user: an information toast "正在复制“name”… n%"
// at the first news and then at most every 2 seconds. Null toasts: silent.
std::function<void(qint64 copied, qint64 total)> copyProgressToast(ToastService *toasts, const QString &name);

// Shows toasts as cards near the top of a host window, newest below the older ones.
class ToastOverlay : public QObject, public ToastService {
  Q_OBJECT
public:
  // How long a toast stays, in milliseconds (tests shorten it).
  static int &durationMs();
  static QRgb colorOf(ToastKind kind);

  explicit ToastOverlay(QWidget *host);
  // The theme whose colours the information toast takes (not owned).
  void setTheme(const ThemeHolder *theme);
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
  QPointer<const ThemeHolder> theme_;
  std::vector<QPointer<QWidget>> cards_;
};
