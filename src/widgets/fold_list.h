// The scrolling list of the navigation panel (favourites, tags, the header
// "所有笔记" and the note tree). It paints its rows itself (nav::NavRow, one
// painted line each: MenuItem, TagItemLine, FoldItemLine with its
// FoldItemIcon and ItemIcon); a refresh rebuilds the row data and repaints
// only when a row changed, a hover repaints the rows it leaves and enters. A
// note is dragged by a 300 ms long press: a card follows the pointer at
// (+20, +10), rows are hit-tested on every move and the drop asks through the
// dialog service.
#pragma once
#include "ui_kit/app_context.h"
#include "widgets/fold_machine.h"
#include "widgets/nav_look.h"
#include "widgets/nav_model.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <vector>

class HomeActions;
class RefreshPacer;

class FoldList : public QAbstractScrollArea {
  Q_OBJECT
public:
  // Parts of a row that react to the pointer.
  enum class Part { none, body, arrow, add, menu, newNote };
  struct Hit {
    int row = -1;
    Part part = Part::none;
    bool operator==(const Hit &) const = default;
  };

  FoldList(const AppContext &context, HomeActions *actions, FoldMachine *fold, QWidget *parent = nullptr);
  ~FoldList() override;

  // Brings the rows up to date with the store; repaints only what changed.
  // After only notes marked (markEntity) the shown rows of those notes
  // are rebuilt alone; anything else rebuilds every row. Answers whether a
  // row changed.
  bool refresh();
  // What the store said changed since the last refresh.
  void markAll() { dirtyAll_ = true; }
  void markEntity(const QString &id) { dirtyIds_.insert(id); }
  // Paced by a RefreshPacer: the next turn, or a few times a second during a sync run.
  void scheduleRefresh();
  void applyTheme();

  const std::vector<nav::NavRow> &rows() const { return rows_; }
  int rowTop(int row) const { return tops_[size_t(row)]; }
  int rowHeight(int row) const;
  int contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }
  // The row of a note, -1 when it is not shown.
  int rowOfNote(const QString &id) const;
  int rowOfKind(nav::RowKind kind) const;
  // Whether the rows under an expanded note's row are its children as its
  // record lists them (those with a record), in order.
  bool childrenShown(int row, const Entity &note) const;
  // Where a part of a row is, in viewport coordinates (null when absent).
  QRect partRect(int row, Part part) const;
  Hit hitTest(const QPoint &viewportPos) const;
  void scrollToRow(int row);
  const Hit &hovered() const { return hover_; }

  // Actions of the rows, as a tap or press runs them.
  void activate(int row, Part part);
  void runRowMenu(const QString &id, const QString &value);
  void runTagMenu(const QString &tag, const QString &value);
  void toggleFold(const QString &id);
  void switchFav();
  void autoSwitch();

  // Drag state.
  bool dragging() const { return !dragId_.isEmpty(); }
  QString dragId() const { return dragId_; }
  int dropRow() const { return dropRow_; }
  bool dropAccepted() const { return dropAccepted_; }
  QWidget *dragCard() const { return card_; }
  // The last region handed to update() (for the hover check).
  QRect lastUpdateRect() const { return lastUpdate_; }

signals:
  // A drop opened a dialog (or was refused: accepted false).
  void dropped(bool accepted, const QString &draggedId, const QString &targetId);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool viewportEvent(QEvent *event) override;

private:
  void relayout();
  // Rebuilds noteRows_ from rows_.
  void indexRows();
  void updateScrollRange();
  void setHover(const Hit &hit);
  void updateRow(int row);
  void paintRow(QPainter &p, int row, const QRect &r) const;
  void paintNoteRow(QPainter &p, const nav::NavRow &row, const QRect &r, bool hovered) const;
  void popupMenu(const QList<nav::MenuEntry> &entries, const QPoint &globalPos, std::function<void(QString)> run);
  void startDrag();
  void moveDrag(const QPoint &viewportPos, const QPoint &globalPos);
  void endDrag(bool drop);
  void drop(const QString &draggedId, const QString &targetId);
  QPoint scroll() const;

  AppContext context_;
  QPointer<HomeActions> actions_;
  QPointer<FoldMachine> fold_;
  NavLook look_;
  std::vector<nav::NavRow> rows_;
  QHash<QString, int> noteRows_;  // note id -> row of rows_
  std::vector<int> tops_;  // row tops, plus the end
  Hit hover_;
  Hit pressed_;
  QPoint pressPos_;
  QTimer longPress_;
  QString dragId_;
  int dropRow_ = -1;
  bool dropAccepted_ = false;
  QPointer<QWidget> card_;
  QRect lastUpdate_;
  RefreshPacer *pacer_ = nullptr;
  bool dirtyAll_ = true;
  QSet<QString> dirtyIds_;
};
