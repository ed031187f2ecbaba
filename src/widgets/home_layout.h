// The desktop layout of the home window (HomeView): the left column (LeftSide),
// the centre column with the search band and the note list (CenterSide, in
// note_list.h) and the right column (RightSide) with its top strip over the
// note area. Resize strips sit on the top, right, bottom-right corner and
// bottom edges, raised over the content.
//
// The right column's head is a 42-pixel strip (TopBarStrip): a window-drag
// area with the caption buttons (WindowButtons) over its right end. The top
// bar of the note (TopBar: column switches, new-note buttons, path, tool bar)
// fills TopBarStrip::content() beneath the caption buttons.
#pragma once
#include "note_page/page_links.h"
#include "ui_kit/app_context.h"
#include "widgets/animated_column.h"

#include <QPointer>
#include <QWidget>

class CenterSide;
class NoteArea;
class HomeActions;
class MenuDrawer;
class UserLabel;
class ProgressCircle;
class QLabel;
class QHBoxLayout;
class QAbstractButton;
class ResizeStrip;
class RefreshPacer;
class TopBar;
class WindowButtons;

// The left column: 200 wide while "showMenu" is on, 0 while it is off. The
// drag row (user label) over the navigation panel.
class LeftSide : public AnimatedColumn {
  Q_OBJECT
public:
  static constexpr int kWidth = 200, kDragRowHeight = 40;
  explicit LeftSide(const AppContext &context, QWidget *parent = nullptr, HomeActions *actions = nullptr);
  void refresh();
  // The row that moves the window; the user label goes here.
  QWidget *dragRow() const { return dragRow_; }
  // The navigation panel below the drag row; it holds the MenuDrawer while
  // the column is shown (a new one each time the column shows again).
  QWidget *panel() const { return panel_; }
  MenuDrawer *drawer() const { return drawer_; }
  UserLabel *userLabel() const { return userLabel_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  AppContext context_;
  QPointer<HomeActions> actions_;
  QWidget *dragRow_ = nullptr;
  QWidget *panel_ = nullptr;
  MenuDrawer *drawer_ = nullptr;
  UserLabel *userLabel_ = nullptr;
};

// The 42-pixel head of the right column.
class TopBarStrip : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 42;
  explicit TopBarStrip(const AppContext &context, QWidget *parent = nullptr);
  // Where the top bar's controls go: the whole strip, beneath the caption buttons.
  QWidget *content() const { return content_; }
  WindowButtons *windowButtons() const { return buttons_; }
  void applyTheme();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  AppContext context_;
  QWidget *content_ = nullptr;
  WindowButtons *buttons_ = nullptr;
};

// The right column: the top strip over one of three bodies: the "新建笔记"
// view (no open note), a progress circle (the store holds no record at all) or
// the note area NoteArea.
// The note area answers the empty-note hint's window links (PageLinks): a
// new child note through the home actions, a background PDF through the top
// bar's tool bar.
class RightSide : public QWidget, private PageLinks {
  Q_OBJECT
public:
  enum class Body { newNote, progress, editor };
  RightSide(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);
  // What the store shows here: the body (new note, loading, editor) and the error.
  void refresh();
  // Fonts and colours of the theme.
  void applyTheme();
  Body body() const { return body_; }
  TopBarStrip *topBar() const { return top_; }
  TopBar *bar() const { return bar_; }
  NoteArea *editor() const { return editor_; }
  QAbstractButton *newNoteButton() const { return newNote_; }
  QLabel *errorLabel() const { return error_; }
  // Layout flags handed to the top bar.
  bool narrow() const { return narrow_; }
  bool veryNarrow() const { return veryNarrow_; }
  bool portrait() const { return portrait_; }
  void setEditorSize(double width, double height);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void layoutBody();
  void addChild(const QString &parentId) override;
  void insertPdf() override;

  AppContext context_;
  QPointer<HomeActions> actions_;
  TopBarStrip *top_ = nullptr;
  TopBar *bar_ = nullptr;
  QWidget *newNoteView_ = nullptr;
  QAbstractButton *newNote_ = nullptr;
  QLabel *error_ = nullptr;
  QString errorText_;  // the store's error text, whole
  ProgressCircle *progress_ = nullptr;
  NoteArea *editor_ = nullptr;
  Body body_ = Body::newNote;
  bool narrow_ = false, veryNarrow_ = false, portrait_ = false;
  bool loopStarted_ = false;
};

class HomeView : public QWidget {
  Q_OBJECT
public:
  HomeView(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);

  LeftSide *left() const { return left_; }
  CenterSide *centre() const { return centre_; }
  RightSide *right() const { return right_; }
  HomeActions *actions() const { return actions_; }
  const QList<ResizeStrip *> &resizeStrips() const { return strips_; }
  // Brings every column up to date with the store (scheduleRefresh: coalesced,
  // paced by a RefreshPacer during a sync run).
  void refresh();
  void scheduleRefresh();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  enum Column { leftColumn = 1, centreColumn = 2, rightColumn = 4, allColumns = 7 };
  // Brings the named columns up to date (now, or coalesced on the event loop).
  void refreshColumns(int columns);
  void queueRefresh(int columns);
  void layoutColumns();

  AppContext context_;
  QPointer<HomeActions> actions_;
  LeftSide *left_ = nullptr;
  CenterSide *centre_ = nullptr;
  RightSide *right_ = nullptr;
  QList<ResizeStrip *> strips_;
  int queued_ = 0;  // the columns of the queued refresh
  RefreshPacer *pacer_ = nullptr;
};
