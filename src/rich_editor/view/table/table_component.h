// TableComponent: the block widget of a table in the text layer, hosted by the
// layout inside its BoxComponent. A frame that carries the selection tint and,
// while the block is selected and no cell has the focus, a block caret that
// blinks every 600 ms at the table's left or right edge; inside it the table
// editor (Editable), whose cells are sized from the width the page gives the
// table, and the shadows that tell that columns are scrolled out of view.
// A press on the frame itself goes on to the document (it selects the block);
// a tap on a cell of an unselected table selects the block 100 ms later. The
// timers belong to the widget and die with it.
#pragma once
#include "rich_editor/view/table/editable.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class TableBlocks;
class QTimer;

struct TableInputs {
  std::shared_ptr<TableNode> node;
  bool selected = false;
  QColor selectionColor = Qt::transparent;
  QColor caretColor = Qt::black;
  QPointer<TableBlocks> blocks;  // the page's width and callbacks; may be absent
};

// The measures of a table for a width and a column count.
struct TableSizes {
  qreal available = 0;  // A: room for the grid
  qreal cellWidth = 0;
  qreal gridWidth = 0;  // G
  bool overflow = false;
  static TableSizes of(qreal width, int columns, bool selected);
  // Shadows for a scroll offset: columns hidden to the left, to the right.
  bool leftShadow(qreal offset) const { return overflow && offset != 0; }
  bool rightShadow(qreal offset, bool selected) const;
};

class TableComponent : public QWidget {
  Q_OBJECT
public:
  static constexpr int kBlinkMs = 600;
  static constexpr int kSelectDelayMs = 100;
  static constexpr qreal kInsetX = 8;
  // The block's height for a row count.
  static qreal heightFor(int rows);

  TableComponent(const TableInputs &inputs, QWidget *parent);
  // A block that goes while a cell has the focus gives the focus flag back.
  ~TableComponent() override;

  void setInputs(const TableInputs &inputs);
  const TableInputs &inputs() const { return inputs_; }
  const QString &nodeId() const;
  Editable *editor() const { return editor_; }
  const TableSizes &sizes() const { return sizes_; }
  bool isBlinking() const;
  bool caretShown() const { return inputs_.selected && blink_; }
  bool cellFocused() const { return cellFocused_; }
  bool leftShadow() const { return leftShadow_; }
  bool rightShadow() const { return rightShadow_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void refresh();
  void onCellFocus(bool focused);
  void onCellTapped();
  qreal tableWidth() const;

  TableInputs inputs_;
  Editable *editor_;
  TableSizes sizes_;
  QTimer *blinkTimer_ = nullptr;
  QTimer *selectTimer_;
  bool blink_ = false;
  bool cellFocused_ = false;
  bool leftShadow_ = false;
  bool rightShadow_ = false;
  qreal scrollOffset_ = 0;
};
