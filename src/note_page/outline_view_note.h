// OutlineViewNote: the outline at the bottom of the note page's side column,
// under the find bar. A header (the outline picture and "大纲"), a gap of 2,
// then one row 207 × 26 per heading of the controller's outline list, or
// "没有找到标题" when it holds none. A row is indented 8 × level and shows the
// heading's text on one line, cut with an ellipsis, at the size 18 − level,
// in the surface colour for levels 1 to 3 and the onSurface colour below.
//
// The rows are a list view over OutlineModel: a long outline costs the rows in
// view, never a widget per heading. A tap on a row's box puts the caret at
// the start of its heading and scrolls the page to it (outline::selectTitle);
// a heading deleted since the panel opened is left alone. The list is the one
// taken when the panel opened; refresh() reads it from the controller again
// and resets the rows only when it is another list.
#pragma once
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

class EditorMachine;
class OutlineModel;
class QListView;

class OutlineViewNote : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRowWidth = 207, kRowHeight = 26;

  struct Colors {
    QColor secondary, surface, onSurface;
    bool operator==(const Colors &) const = default;
  };

  // Colours and fonts of the rows, shared with the row painter.
  struct Look;

  explicit OutlineViewNote(EditorMachine *editor, QWidget *parent = nullptr);
  ~OutlineViewNote() override;

  // Brings the rows up to date with the controller's outline list.
  void refresh();
  void setColors(const Colors &colors);

  OutlineModel *model() const { return model_; }
  QListView *list() const { return list_; }
  // "没有找到标题" is shown (the list holds no heading).
  bool showsEmptyText() const;
  // The row's tappable box in this widget's coordinates (the part in view);
  // empty when the row is scrolled out of view or does not exist.
  QRect rowRect(int row) const;
  // The row's text as drawn: cut with an ellipsis to fit its box.
  QString shownText(int row) const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void placeList();
  // The row whose box holds `pos` (list viewport coordinates), or -1.
  int rowAt(QPoint pos) const;

  QPointer<EditorMachine> em_;
  OutlineModel *model_ = nullptr;
  QListView *list_ = nullptr;
  std::unique_ptr<Look> look_;
  int pressedRow_ = -1;
};
