// ContextualMenu: a one-row popup of 30 x 30 icon cells with tooltips, opened
// over or under an anchor (the table tools). A tap on a cell runs its action,
// then the menu closes; a tap elsewhere, or a drag that starts anywhere on it,
// closes it without running anything. It is a window of its own (a popup that
// bypasses graphics proxies), so a zoomed page does not scale it; it is placed
// in the coordinates of the real window that shows the anchor.
#pragma once
#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <functional>

struct ContextPopupMenuItem {
  QString tooltip;  // names the command
  QPixmap icon;
  std::function<void()> action;
};

struct ContextMenuColors {
  QColor background = QColor::fromRgba(0xFFF5F5F5);
  QColor highlight = QColor::fromRgba(0xFF2196F3);
  QColor line = QColor::fromRgba(0xFFDDDDDD);
};

class ContextualMenu : public QWidget {
  Q_OBJECT
public:
  static constexpr int kCell = 30;
  // Height of a standard top bar: the menu goes under an anchor closer to the top.
  static constexpr int kTopBar = 56;

  // The menu deletes itself when it closes.
  ContextualMenu(QList<ContextPopupMenuItem> items, ContextMenuColors colors, QWidget *parent);

  // Opens the menu for an anchor rectangle given in `anchor`'s coordinates.
  void showFor(QWidget *anchor, const QRect &anchorRect);
  // Where a menu of `count` cells opens for an anchor (window coordinates) in
  // a window `windowWidth` wide whose top inset is `topInset`.
  static QPoint placement(const QRect &anchor, int count, int windowWidth, int topInset = 0);
  // The anchor rectangle in the coordinates of the real window showing the
  // widget (through graphics proxies and their views), and that window.
  static QRect rectInWindow(QWidget *widget, const QRect &rect, QWidget **window = nullptr);

  int count() const { return int(items_.size()); }
  QString tooltipAt(int index) const { return items_.value(index).tooltip; }
  QRect cellRect(int index) const { return QRect(index * kCell, 0, kCell, kCell); }
  int pressedIndex() const { return pressed_; }
  void dismiss();

signals:
  void dismissed();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  int indexAt(const QPoint &pos) const;

  QList<ContextPopupMenuItem> items_;
  ContextMenuColors colors_;
  int pressed_ = -1;
  QPoint pressPos_;
  bool shown_ = false;
};
