// The top bar of the right column (42 high): the left group of column and
// panel toggles and new-note buttons, the path of the open note, the place of
// the drawing pen bar (draw_tool.h), the note tool bar (tool_bar.h). The caption buttons
// and the drag area around it are the strip's (TopBarStrip). The bar keeps no
// state of its own: it is brought up to date in place on every notification
// of the store and the page controller (coalesced); buttons are never re-made.
#pragma once
#include "ui_kit/app_context.h"
#include "widgets/tool_bar.h"

#include <QDate>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class DrawTool;
class HomeActions;

// A button of the left group: 30 x 30, a 24-pixel picture, no padding.
class BarButton : public BarToolButton {
  Q_OBJECT
public:
  static constexpr int kSize = 30;
  BarButton(const AppContext &context, HomeActions *actions, QWidget *parent);
  virtual void refresh() = 0;
  virtual void press() = 0;

protected:
  QColor surface() const;
  AppContext context_;
  QPointer<HomeActions> actions_;
};

// Shows or hides the left column.
class BarController : public BarButton {
  Q_OBJECT
public:
  using BarButton::BarButton;
  void refresh() override;
  void press() override;
};

// Shows or hides the note list.
class CenterBar : public BarButton {
  Q_OBJECT
public:
  using BarButton::BarButton;
  void refresh() override;
  void press() override;
};

// A new quick note titled with today's date and tagged "速记".
class CreateTodayController : public BarButton {
  Q_OBJECT
public:
  using BarButton::BarButton;
  void refresh() override;
  void press() override;
  static QString titleFor(const QDate &day);
};

// A new top-level note.
class CreateController : public BarButton {
  Q_OBJECT
public:
  using BarButton::BarButton;
  void refresh() override;
  void press() override;
};

// Asks the note page to open or close its outline and search panel.
class RightBar : public BarButton {
  Q_OBJECT
public:
  using BarButton::BarButton;
  void refresh() override;
  void press() override;
};

// The ancestors of the open note, root first; a press opens one.
class NotePath : public QWidget {
  Q_OBJECT
public:
  static constexpr int kItemWidth = 100, kItemHeight = 26;
  NotePath(HomeActions *actions, QWidget *parent);
  // Re-made only when the ancestors or their titles changed.
  void setPath(const QList<QVariantMap> &path, const QColor &color);
  QStringList texts() const;
  QList<QWidget *> items() const { return items_; }

private:
  QPointer<HomeActions> actions_;
  QList<QVariantMap> path_;
  QColor color_;
  QList<QWidget *> items_;
};

class TopBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 42;
  static constexpr int kPathLeft = 186, kToolBarRight = 130;
  TopBar(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);

  // The layout flags of the right column.
  void setFlags(bool narrow, bool veryNarrow, bool portrait);
  bool veryNarrow() const { return veryNarrow_; }
  void refresh();
  void scheduleRefresh();

  // Whether a note is open (an open id without a record counts as none).
  bool hasNote() const;
  // Whether the note is the open one or one of its ancestors.
  bool inOpenPath(const QString &id) const;
  QList<BarButton *> leftGroup() const { return left_; }
  NotePath *path() const { return path_; }
  // Where the drawing pen bar goes; shown only while the drawing layer is on top.
  QWidget *penBarPlace() const { return penBar_; }
  DrawTool *drawTool() const { return drawTool_; }
  ToolBar *toolBar() const { return toolBar_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void place();
  // What the bar shows of the open note's records: the path's titles and
  // whether the note is in the recycle bin.
  struct Shown {
    QList<QVariantMap> path;
    bool recycled = false;
    bool operator==(const Shown &) const = default;
  };
  Shown shownNow() const;

  AppContext context_;
  QPointer<HomeActions> actions_;
  QWidget *leftBox_ = nullptr;
  QList<BarButton *> left_;
  NotePath *path_ = nullptr;
  QWidget *penBar_ = nullptr;
  DrawTool *drawTool_ = nullptr;
  ToolBar *toolBar_ = nullptr;
  bool narrow_ = false, veryNarrow_ = false, portrait_ = false;
  bool queued_ = false;
  Shown shown_;
};
