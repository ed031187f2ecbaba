// Editable: the table editor inside a table block. A painted grid of cells
// (header row bold, column alignments, filler cells where a row is short)
// that scrolls sideways, with a row of column tools above it and a column of
// row tools at its right end while the block is selected; the tools open the
// popup menu of the row, column, alignment and header commands. A tapped cell
// is edited in one multi-line field laid over it, which takes the focus 300 ms
// after the tap; every keystroke writes the cell into the node. The editor owns
// no table data: it reads the node at every change and writes through the
// node's operations. Cells are known by their grid position: after an insert
// or a removal the field shows what now lies at its place.
#pragma once
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/view/table/contextual_menu.h"
#include "rich_editor/view/table/table_icons.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollBar;
class QTextEdit;
class QTimer;

struct EditableInputs {
  std::shared_ptr<TableNode> node;
  qreal cellWidth = 60;
  bool showTools = false;  // the block is selected
  bool leftShadow = false;
  bool rightShadow = false;
};

struct TableCell {
  int row = 0;
  int column = 0;
  bool operator==(const TableCell &) const = default;
};

class Editable : public QWidget {
  Q_OBJECT
public:
  static constexpr qreal kRowHeight = 36;
  static constexpr qreal kToolSize = 16;
  static constexpr qreal kGridTop = 18;
  static constexpr qreal kBorderWidth = 0.5;
  static constexpr int kFocusDelayMs = 300;
  static constexpr int kCellTextLimit = 400;  // characters painted of a cell's text

  explicit Editable(QWidget *parent = nullptr);
  ~Editable() override;

  void setInputs(const EditableInputs &inputs);
  const EditableInputs &inputs() const { return inputs_; }

  // Counted at the last change: rows, and the cells of the first row (an
  // empty first row keeps the count it had).
  int rowCount() const;
  int columnCount() const { return columns_; }
  // Grid and tools, tools included.
  qreal contentWidth() const;
  // In this widget's coordinates, the scroll applied.
  QRectF cellRect(int row, int column) const;
  QRectF columnToolRect(int index) const;  // index == columnCount(): the alignment tool
  QRectF rowToolRect(int row) const;
  qreal scrollOffset() const { return offset_; }
  void setScrollOffset(qreal offset);
  qreal maxScrollOffset() const;

  std::optional<TableCell> editingCell() const { return editing_; }
  QTextEdit *field() const;
  ContextualMenu *openMenu() const { return menu_; }
  // The entries of a tool's menu (index == columnCount(): the alignment tool).
  QList<ContextPopupMenuItem> columnMenu(int index) const;
  QList<ContextPopupMenuItem> rowMenu(int row) const;
  // The alignment a column shows: "left", "center" or "right".
  QString alignmentOf(int column) const;

signals:
  void cellTapped();
  void cellFocusChanged(bool focused);
  void scrolled(qreal offset);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  enum class Hit { none, cell, filler, columnTool, rowTool };
  struct HitResult {
    Hit kind = Hit::none;
    int row = -1;
    int column = -1;
  };
  HitResult hitAt(QPointF pos) const;
  void tapCell(TableCell cell);
  ContextPopupMenuItem menuItem(const char *tooltip, table_icons::Icon icon, std::function<void(TableNode &)> op) const;
  void openToolMenu(QList<ContextPopupMenuItem> items, const QRectF &anchor);
  void ensureField();
  void placeField();
  void syncField();
  void stopEditing();
  void onFieldText();
  void updateScrollBar();
  void paintTools(QPainter &painter, const QRectF &clip) const;
  void paintCells(QPainter &painter, const QRectF &clip) const;
  QColor toolColor(bool hovered) const;

  EditableInputs inputs_;
  int columns_ = 0;
  qreal offset_ = 0;
  QScrollBar *scrollBar_;
  QTimer *focusTimer_;
  QPointer<QTextEdit> field_;
  QPointer<ContextualMenu> menu_;
  std::optional<TableCell> editing_;
  bool fieldFocused_ = false;
  bool settingText_ = false;
  quint64 ownEdit_ = 0;  // the node's edit count after this editor's last keystroke
  HitResult hover_;
};
