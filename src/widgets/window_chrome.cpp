/*
 * Lets widgets inside a frameless window move it, resize it and drive its caption buttons. The
 * drag filter and the strips both offer the gesture to the window system; when that declines, they
 * keep the press point and the window's starting place and work out every later position from
 * those two, until the release. The caption buttons look up their window at the time of the click.
 * They also watch it for state changes, so the maximise button's picture stays right when
 * something else maximises or restores the window.
 */
#include "widgets/window_chrome.h"

#include "base/connect_guarded.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

WindowDragArea *WindowDragArea::install(QWidget *area) { return new WindowDragArea(area); }

WindowDragArea::WindowDragArea(QWidget *area) : QObject(area) { area->installEventFilter(this); }

void WindowDragArea::toggleMaximized(QWidget *window) {
  if (!window) return;
  if (window->isMaximized()) window->showNormal();
  else window->showMaximized();
}

bool WindowDragArea::eventFilter(QObject *watched, QEvent *event) {
  auto *area = qobject_cast<QWidget *>(watched);
  if (!area) return false;
  QWidget *window = area->window();
  switch (event->type()) {
  case QEvent::MouseButtonDblClick: {
    auto *e = static_cast<QMouseEvent *>(event);
    if (e->button() != Qt::LeftButton) return false;
    // The second press of a double click arrives as this event, with the button still down.
    // Clearing the flag keeps a small movement after it from dragging the window that was just
    // maximised or restored.
    pressed_ = false;
    toggleMaximized(window);
    return true;
  }
  case QEvent::MouseButtonPress: {
    auto *e = static_cast<QMouseEvent *>(event);
    if (e->button() != Qt::LeftButton) return false;
    // The press is only noted here. The move starts once the pointer has travelled, so a plain
    // click or the first half of a double click never starts one.
    pressed_ = true;
    manual_ = false;
    pressGlobal_ = e->globalPosition().toPoint();
    windowStart_ = window->pos();
    return true;
  }
  case QEvent::MouseMove: {
    auto *e = static_cast<QMouseEvent *>(event);
    if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return false;
    const QPoint delta = e->globalPosition().toPoint() - pressGlobal_;
    if (!manual_) {
      // Movement below 3 is swallowed as jitter: (1, 1) adds up to 2 and does nothing, (2, 1) adds
      // up to 3 and starts the move.
      if (delta.manhattanLength() < 3) return true;
      QWindow *handle = window->windowHandle();
      if (handle && handle->startSystemMove()) {
        // From here the window system runs the drag and the release may not arrive here, so the
        // press is forgotten now.
        pressed_ = false;
        return true;
      }
      manual_ = true;  // the platform refused: move by hand
    }
    // Counted from the press, not from the last event, so no error builds up: a window at (100,
    // 50) whose pointer went from (400, 60) to (410, 65) lands at (110, 55).
    window->move(windowStart_ + delta);
    return true;
  }
  case QEvent::MouseButtonRelease:
    if (!pressed_) return false;
    pressed_ = false;
    manual_ = false;
    return true;
  default: return false;
  }
}

ResizeStrip::ResizeStrip(Qt::Edges edges, QWidget *parent) : QWidget(parent), edges_(edges) {
  setObjectName(QStringLiteral("resizeStrip"));
  setAttribute(Qt::WA_NoSystemBackground);
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    // The top-left and bottom-right corners share one diagonal cursor, the other two corners the
    // opposite one.
    const bool main = (edges & Qt::RightEdge && edges & Qt::BottomEdge) || (edges & Qt::LeftEdge && edges & Qt::TopEdge);
    setCursor(main ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else {
    setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  }
}

void ResizeStrip::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  QWidget *w = window();
  // When the platform takes over, manual_ stays false and mouseMoveEvent does nothing.
  if (QWindow *handle = w->windowHandle(); handle && handle->startSystemResize(edges_)) return;
  manual_ = true;
  pressGlobal_ = event->globalPosition().toPoint();
  startGeometry_ = w->geometry();
}

void ResizeStrip::mouseMoveEvent(QMouseEvent *event) {
  if (!manual_) return;
  QWidget *w = window();
  const QPoint d = event->globalPosition().toPoint() - pressGlobal_;
  QRect g = startGeometry_;
  // Sizes are clamped to the window's minimum: 800 wide, dragged 300 to the left with a minimum of
  // 600, gives 600 and not 500.
  if (edges_ & Qt::RightEdge) g.setWidth(std::max(w->minimumWidth(), startGeometry_.width() + d.x()));
  if (edges_ & Qt::BottomEdge) g.setHeight(std::max(w->minimumHeight(), startGeometry_.height() + d.y()));
  if (edges_ & Qt::TopEdge) {
    // Dragging the top edge down shrinks the window, hence the minus. The bottom edge must stay
    // put, and QRect::bottom() is top + height - 1, hence the + 1 below: top 100, height 400,
    // dragged by 50 gives height 350 and top 499 - 350 + 1 = 150. Clamping the height first stops
    // the edge at the minimum instead of pushing the window along.
    const int h = std::max(w->minimumHeight(), startGeometry_.height() - d.y());
    g.setTop(startGeometry_.bottom() - h + 1);
  }
  if (edges_ & Qt::LeftEdge) {
    const int wd = std::max(w->minimumWidth(), startGeometry_.width() - d.x());
    g.setLeft(startGeometry_.right() - wd + 1);
  }
  w->setGeometry(g);
}

void ResizeStrip::mouseReleaseEvent(QMouseEvent *) { manual_ = false; }

class WindowButtons::CaptionButton : public QAbstractButton {
public:
  enum Kind { minimise, maximise, close };
  CaptionButton(Kind kind, QWidget *parent) : QAbstractButton(parent), kind(kind) {
    setFixedSize(46, 32);
    setFocusPolicy(Qt::NoFocus);
    // The background depends on the mouse being over the button, so entering and leaving must
    // cause a repaint.
    setAttribute(Qt::WA_Hover);
    // Both tables are indexed by Kind and must keep the order of the enum.
    static const char *names[] = {"minimiseButton", "maximiseButton", "closeButton"};
    static const char *tips[] = {"最小化", "最大化", "关闭"};
    setObjectName(QLatin1String(names[kind]));
    setToolTip(QString::fromUtf8(tips[kind]));
  }
  Kind kind;
  bool dark = false;
  bool restore = false;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    if (underMouse() || isDown()) {
      QColor bg = kind == close ? QColor(0xE8, 0x11, 0x23) : (dark ? QColor(255, 255, 255, 0x22) : QColor(0, 0, 0, 0x14));
      p.fillRect(rect(), bg);
    }
    const QColor ink = (kind == close && underMouse()) ? QColor(Qt::white) : (dark ? QColor(Qt::white) : QColor(Qt::black));
    p.setPen(QPen(ink, 1));
    const QPointF c = QRectF(rect()).center();
    switch (kind) {
    case minimise: p.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5)); break;
    case maximise:
      if (restore) {
        // The front square sits low and to the left; the two lines after it show the top and right
        // sides of a second square, 2 pixels up and to the right.
        p.drawRect(QRectF(c.x() - 5, c.y() - 3, 8, 8));
        p.drawLine(c + QPointF(-3, -5), c + QPointF(5, -5));
        p.drawLine(c + QPointF(5, -5), c + QPointF(5, 3));
      } else {
        p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
      }
      break;
    case close:
      p.setRenderHint(QPainter::Antialiasing);
      p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
      p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
      break;
    }
  }
};

WindowButtons::WindowButtons(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("windowButtons"));
  // Exactly three buttons of 46 pixels, with no margins or spacing.
  setFixedWidth(kWidth);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  min_ = new CaptionButton(CaptionButton::minimise, this);
  max_ = new CaptionButton(CaptionButton::maximise, this);
  close_ = new CaptionButton(CaptionButton::close, this);
  for (auto *b : {min_, max_, close_}) row->addWidget(b, 0, Qt::AlignTop);
  connectGuarded(min_, &QAbstractButton::clicked, this, [this] {
    QWidget *w = window();
    if (w->isMinimized()) w->showNormal();
    else w->showMinimized();
  });
  connectGuarded(max_, &QAbstractButton::clicked, this, [this] { WindowDragArea::toggleMaximized(window()); });
  connectGuarded(close_, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

void WindowButtons::setDark(bool dark) {
  dark_ = dark;
  for (auto *b : {min_, max_, close_}) {
    b->dark = dark;
    b->update();
  }
}

void WindowButtons::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!watching_) {
    watching_ = true;
    // Done at the first show rather than in the constructor, where this widget may not yet sit in
    // its final window.
    window()->installEventFilter(this);
  }
  // The window may have been maximised before the filter was there to see it, so the state is read
  // at each show.
  max_->restore = window()->isMaximized();
  max_->update();
}

bool WindowButtons::eventFilter(QObject *watched, QEvent *event) {
  // The maximise button follows the window's maximise and restore.
  if (watched == window() && event->type() == QEvent::WindowStateChange) {
    max_->restore = window()->isMaximized();
    max_->setToolTip(max_->restore ? QStringLiteral("还原") : QStringLiteral("最大化"));
    max_->update();
  }
  // The event is only observed; the window still gets it.
  return QWidget::eventFilter(watched, event);
}
