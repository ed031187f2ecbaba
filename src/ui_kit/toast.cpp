/*
 * Shows short messages as cards stacked from the top of a host widget and removes each after a
 * delay. show() builds a card, appends it to cards_, lays out the stack and starts the card's
 * timer; when that fires, the card leaves the list and the rest move up. An event filter on the
 * host repeats the layout when it is resized or gains a child. The file also holds a throttled
 * progress reporter that works through the ToastService interface.
 */
#include "ui_kit/toast.h"

#include "base/guarded.h"
#include "ui_kit/theme.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <memory>

Q_LOGGING_CATEGORY(lcToast, "ui.toast", QtWarningMsg)

namespace {
constexpr int kTop = 48, kGap = 8, kPadX = 16, kPadY = 10, kIcon = 20;

// One toast: a rounded card of the kind's colour with a round icon and text
// in the foreground colour (white but for the information toast).
class ToastCard : public QWidget {
public:
  ToastCard(ToastKind kind, const QString &text, QColor background, QColor foreground, QWidget *parent)
      : QWidget(parent), kind_(kind), text_(text), background_(background), foreground_(foreground) {
    // Clicks go through the card to whatever lies below, so a toast does not block the window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("toast"));
    setAccessibleName(text);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    const QFontMetrics fm(f);
    const int maxText = 520;
    // Wraps at 520 pixels, so a long message grows in height instead of width.
    const QRect textRect = fm.boundingRect(QRect(0, 0, maxText, 1000), Qt::TextWordWrap, text_);
    // A plain text measured at 100 x 17 gives a card of 134 x 40; an icon adds 30 to the width.
    // The height does not fall below that of the icon plus padding.
    resize(kPadX * 2 + iconSpace() + textRect.width() + 2, std::max(kIcon, textRect.height()) + kPadY * 2);
  }
  ToastKind kind() const { return kind_; }
  const QString &text() const { return text_; }
  // The icon and the gap after it; none on a plain toast.
  int iconSpace() const { return kind_ == ToastKind::plain ? 0 : kIcon + 10; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background_);
    p.drawRoundedRect(rect(), 8, 8);

    // A little wider than the measured text (104 for 100), so rounding does not make the last word
    // wrap onto a line the card has no room for.
    const QRect textRect(kPadX + iconSpace(), kPadY, width() - kPadX * 2 - iconSpace() + 2, height() - kPadY * 2);
    if (kind_ == ToastKind::plain) {
      p.setPen(foreground_);
      p.drawText(textRect, Qt::AlignVCenter | Qt::TextWordWrap, text_);
      return;
    }
    const QRectF icon(kPadX, (height() - kIcon) / 2.0, kIcon, kIcon);
    p.setBrush(foreground_);
    p.drawEllipse(icon);
    // The symbol is drawn in the card's background colour, so it looks cut out of the disc. The
    // round caps also turn drawPoint() into a visible dot.
    QPen pen(background_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = icon.center();
    switch (kind_) {
    case ToastKind::success: {
      QPainterPath tick;
      tick.moveTo(c + QPointF(-5, 0));
      tick.lineTo(c + QPointF(-1.5, 3.5));
      tick.lineTo(c + QPointF(5, -3.5));
      p.drawPath(tick);
      break;
    }
    case ToastKind::warning:
      p.drawLine(c + QPointF(0, -5), c + QPointF(0, 1.5));
      p.drawPoint(c + QPointF(0, 5));
      break;
    case ToastKind::info:
      p.drawPoint(c + QPointF(0, -5));
      p.drawLine(c + QPointF(0, -1.5), c + QPointF(0, 5));
      break;
    case ToastKind::error:
      p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
      p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
      break;
    case ToastKind::plain: break;
    }
    p.setPen(foreground_);
    p.drawText(textRect, Qt::AlignVCenter | Qt::TextWordWrap, text_);
  }

private:
  ToastKind kind_;
  QString text_;
  QColor background_, foreground_;
};
}  // namespace

// Returns a reference to one value shared by all overlays. A change applies to toasts shown
// afterwards; timers already running keep their delay.
int &ToastOverlay::durationMs() {
  static int ms = 3000;
  return ms;
}

QRgb ToastOverlay::colorOf(ToastKind kind) {
  switch (kind) {
  case ToastKind::success: return 0xFF4CAF50;
  case ToastKind::warning: return 0xFFFF9800;
  case ToastKind::error: return 0xFFF44336;
  case ToastKind::info: return 0xFF2196F3;
  // The alpha 0xE6 lets about 10 % of the window show through.
  case ToastKind::plain: return 0xE6333333;
  }
  return 0xFF4CAF50;
}

// The host becomes the QObject parent and so owns the overlay. With a null host nothing is
// filtered and show() returns at once.
ToastOverlay::ToastOverlay(QWidget *host) : QObject(host), host_(host) {
  if (host) host->installEventFilter(this);
}

void ToastOverlay::setTheme(const ThemeHolder *theme) { theme_ = theme; }

void ToastOverlay::show(ToastKind kind, const QString &text) {
  if (!host_) return;
  QColor background = QColor::fromRgba(colorOf(kind)), foreground = Qt::white;
  // The theme colours are read once, so a toast already on screen keeps its look when the theme
  // changes.
  if (kind == ToastKind::info && theme_) {
    background = theme_->current().colorScheme.surface;
    foreground = theme_->current().colorScheme.secondary;
  }
  auto *card = new ToastCard(kind, text, background, foreground, host_);
  // The card must be in the list before the layout, which gives it its place before it becomes
  // visible.
  cards_.emplace_back(card);
  layoutCards();
  card->show();
  card->raise();
  emit shown(kind, text);
  // The card is the timer's context object: if it is destroyed earlier, for instance with the
  // host, the callback does not run on a dangling pointer.
  QTimer::singleShot(durationMs(), card, guard(lcToast, "toast timeout", [this, card] {
    // Leaving the list first lets the layout below close the gap, although deleteLater() keeps the
    // card alive until control returns to the event loop.
    cards_.erase(std::remove(cards_.begin(), cards_.end(), card), cards_.end());
    card->deleteLater();
    layoutCards();
  }));
}

std::vector<QWidget *> ToastOverlay::cards() const {
  std::vector<QWidget *> out;
  for (const auto &c : cards_)
    if (c) out.push_back(c.data());
  return out;
}

// Watches without consuming, so the host still handles its events. A resize is answered at once;
// for a new child the layout waits one turn of the event loop, because ChildAdded arrives while
// the child is still being constructed.
bool ToastOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == host_ && event->type() == QEvent::Resize) layoutCards();
  // Toasts stay above layers opened after them (dialogs).
  if (watched == host_ && event->type() == QEvent::ChildAdded && !cards().empty())
    QTimer::singleShot(0, this, guard(lcToast, "toast layout", [this] { layoutCards(); }));
  return QObject::eventFilter(watched, event);
}

void ToastOverlay::layoutCards() {
  if (!host_) return;
  int y = kTop;
  for (const auto &c : cards_) {
    // A card destroyed from outside leaves a null QPointer, which takes no space in the stack.
    if (!c) continue;
    // Centres the card: 300 wide in a host of 800 sits at x = 250. With cards 40 high, the first
    // is at y = 48 and the second at 96.
    c->move((host_->width() - c->width()) / 2, y);
    c->raise();
    y += c->height() + kGap;
  }
}

// The returned callback keeps the raw service pointer, so the service must outlive it.
std::function<void(qint64, qint64)> copyProgressToast(ToastService *toasts, const QString &name) {
  // Shared, so copies of the std::function throttle together on one timer.
  auto since = std::make_shared<QElapsedTimer>();
  return [toasts, name, since](qint64 copied, qint64 total) {
    // The timer is invalid until its first start, which lets the first news through at once. Later
    // news within 2 seconds is dropped, not queued, so the final 100 % may not appear.
    if (!toasts || (since->isValid() && since->elapsed() < 2000)) return;
    since->start();
    // Multiplies before dividing, or the integer division would give 0 until the end: 5 of 20
    // gives 25. An unknown or zero total counts as 100.
    const qint64 percent = total > 0 ? copied * 100 / total : 100;
    toasts->info(QStringLiteral("正在复制“%1”… %2%").arg(name).arg(percent));
  };
}

const char *toastKindName(ToastKind kind) {
  switch (kind) {
  case ToastKind::success: return "success";
  case ToastKind::warning: return "warning";
  case ToastKind::error: return "error";
  case ToastKind::info: return "info";
  case ToastKind::plain: return "plain";
  }
  return "error";
}
