// The navigation panel of the left column (MenuDrawer): the scrolling list
// FoldList (favourites, tags, the header "所有笔记" and the note tree) over the
// recycle-bin entry and the settings entry. The panel owns its FoldMachine;
// the left column builds the panel while it is shown, so hiding the column
// and showing it again opens both sections.
//
// FoldList paints its rows itself (nav::NavRow, one painted line each:
// MenuItem, TagItemLine, FoldItemLine with its FoldItemIcon and ItemIcon); a
// refresh rebuilds the row data and repaints only when a row changed, a hover
// repaints the rows it leaves and enters. A note is dragged by a 300 ms long
// press: a card follows the pointer at (+20, +10), rows are hit-tested on
// every move and the drop asks through the dialog service.
#pragma once
#include "ui_kit/app_context.h"
#include "widgets/nav_model.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class HomeActions;

// The panel's state object: whether the notes and the tags are listed.
class FoldMachine : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  bool notesOpen() const { return sections_.notesOpen; }
  bool tagsOpen() const { return sections_.tagsOpen; }
  nav::Sections sections() const { return sections_; }
  void onToggleOpen(std::optional<bool> flag = std::nullopt);
  void onToggleTagOpen(std::optional<bool> flag = std::nullopt);
  // Only notifies (drag start and end).
  void notify() { emit changed(); }

signals:
  void changed();

private:
  nav::Sections sections_;
};

// Colours and fonts of the panel, from the theme.
struct NavLook {
  QColor panel, hover, selected, text, icon;
  QFont entryFont, tagFont, titleFont, smallFont;
  static NavLook from(const AppContext &context);
};

// Painting of a generic entry row (favourites, tag header, "所有笔记", settings):
// 36 px high, inner left margin 6, content box of width - 46, a 40 px trailing slot.
struct MenuItem {
  static constexpr int kHeight = 36;
  static QColor background(const NavLook &look, bool hovered, bool selected);
};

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
  // After only entityChanged() notifications the shown rows of those notes
  // are rebuilt alone; anything else rebuilds every row. Answers whether a
  // row changed.
  bool refresh();
  // What the store said changed since the last refresh.
  void markAll() { dirtyAll_ = true; }
  void markEntity(const QString &id) { dirtyIds_.insert(id); }
  void scheduleRefresh();
  void applyTheme();

  const std::vector<nav::NavRow> &rows() const { return rows_; }
  int rowTop(int row) const { return tops_[size_t(row)]; }
  int rowHeight(int row) const;
  int contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }
  // The row of a note, -1 when it is not shown.
  int rowOfNote(const QString &id) const;
  int rowOfKind(nav::RowKind kind) const;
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
  bool queued_ = false;
  bool dirtyAll_ = true;
  QSet<QString> dirtyIds_;
};

// The recycle-bin entry pinned near the bottom of the panel.
class RecycleItem : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 36;
  RecycleItem(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);
  void setLook(const NavLook &look);
  void refresh();
  bool hoveredFlag() const { return hovered_; }
  QRect clearButtonRect() const;
  QRect recycleButtonRect() const;
  // Tapping the entry: the bin's list, its newest note opened.
  void open();
  // The clear button: asks, then empties the bin.
  void askClear();

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  AppContext context_;
  QPointer<HomeActions> actions_;
  NavLook look_;
  bool hovered_ = false;
};

// The settings entry: a MenuItem that opens "/settings".
class SettingsItem : public QWidget {
  Q_OBJECT
public:
  SettingsItem(const AppContext &context, QWidget *parent = nullptr);
  void setLook(const NavLook &look);

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  AppContext context_;
  NavLook look_;
  bool hovered_ = false;
};

class MenuDrawer : public QWidget {
  Q_OBJECT
public:
  MenuDrawer(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);
  FoldMachine *foldMachine() const { return fold_; }
  FoldList *list() const { return list_; }
  RecycleItem *recycleItem() const { return recycle_; }
  SettingsItem *settingsItem() const { return settings_; }
  void refresh();
  void applyTheme();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void layoutParts();

  AppContext context_;
  FoldMachine *fold_ = nullptr;
  FoldList *list_ = nullptr;
  RecycleItem *recycle_ = nullptr;
  SettingsItem *settings_ = nullptr;
  NavLook look_;
};

// Pictures of the column (":/assets/images/<name>"), tinted when a colour is
// given, at the screen's pixel ratio.
QPixmap navPicture(const QString &name, const QColor &tint, int size, qreal dpr = 2.0);
