/*
 * Frames one table editor and decides its sizes, edge shadows, selection colour and blinking
 * caret. Everything meets in refresh: new inputs, a resize, a page width change, a scroll and a
 * cell's focus change all end there, and it hands the editor fresh inputs. In the other direction
 * the editor's signals become focus reports and a delayed selection request to the page.
 */
#include "rich_editor/view/table/table_component.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/view/table/table_block.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr qreal kDefaultWidth = 860;  // without a page: the widest table
}

// Shares the available width among the columns within 60 to 150. At width 860, 714 is available: 3
// columns stop at 150 each, while 13 would get 54.9 and are raised to 60, making a grid of 780
// that overflows.
TableSizes TableSizes::of(qreal width, int columns, bool selected) {
  TableSizes s;
  s.available = width - 146;
  const int c = std::max(1, columns);
  s.cellWidth = std::clamp<qreal>(s.available / c, 60, 150);
  s.gridWidth = s.cellWidth * c;
  s.overflow = selected ? s.gridWidth + 16 > s.available : s.gridWidth - 16 > s.available;
  return s;
}

// With that grid of 780 the hidden part is 66, so the shadow shows below an offset of 60, or of 81
// when selected, where the row tools add to the width.
bool TableSizes::rightShadow(qreal offset, bool selected) const {
  return overflow && offset + (selected ? -15 : 6) < gridWidth - available;
}

qreal TableComponent::heightFor(int rows) { return std::max<qreal>(74, rows * Editable::kRowHeight + 35); }

TableComponent::TableComponent(const TableInputs &inputs, QWidget *parent) : QWidget(parent), inputs_(inputs) {
  setObjectName(QStringLiteral("tableBlock"));
  editor_ = new Editable(this);
  selectTimer_ = new QTimer(this);
  selectTimer_->setSingleShot(true);
  selectTimer_->setInterval(kSelectDelayMs);
  connectGuarded(selectTimer_, &QTimer::timeout, this, lcEditorGestures, "table select", [this] {
    // Checked again at the timeout, as the block may have been selected during the delay.
    if (inputs_.blocks && inputs_.node && !inputs_.selected) inputs_.blocks->selectBlock(inputs_.node->id());
  });
  connectGuarded(editor_, &Editable::cellFocusChanged, this, lcEditorGestures, "table cell focus",
                 [this](bool focused) { onCellFocus(focused); });
  connectGuarded(editor_, &Editable::cellTapped, this, lcEditorGestures, "table cell tap", [this] { onCellTapped(); });
  // Both shadows depend on the offset, so a scroll recomputes them.
  connectGuarded(editor_, &Editable::scrolled, this, lcEditorGestures, "table scrolled", [this](qreal offset) {
    scrollOffset_ = offset;
    refresh();
  });
  if (inputs_.blocks)
    connectGuarded(inputs_.blocks.data(), &TableBlocks::widthChanged, this, lcEditorLayout, "table width",
                   [this] { refresh(); });
  refresh();
}

TableComponent::~TableComponent() {
  guarded(lcEditorLayout, "table leaves", [&] {
    // A table removed while a cell is focused still has to report the loss, or the page would go
    // on counting that cell as focused.
    if (cellFocused_ && inputs_.blocks) inputs_.blocks->setTableInputFocus(false);
  });
}

const QString &TableComponent::nodeId() const {
  static const QString none;
  return inputs_.node ? inputs_.node->id() : none;
}

qreal TableComponent::tableWidth() const { return inputs_.blocks ? inputs_.blocks->width() : kDefaultWidth; }

bool TableComponent::isBlinking() const { return blinkTimer_ && blinkTimer_->isActive(); }

void TableComponent::setInputs(const TableInputs &inputs) {
  // Compared before inputs_ is overwritten. refresh updates the editor only; the frame's own
  // colours need a repaint here.
  const bool look = inputs.selected != inputs_.selected || inputs.selectionColor != inputs_.selectionColor ||
                    inputs.caretColor != inputs_.caretColor;
  inputs_ = inputs;
  refresh();
  if (look) update();
}

void TableComponent::refresh() {
  if (!inputs_.node) return;
  // Comes first because rows.first() below needs a row to exist.
  inputs_.node->repairShape();
  const auto &rows = inputs_.node->rows();
  const bool selected = inputs_.selected;
  const int columns = rows.first().isEmpty() ? editor_->columnCount() : int(rows.first().size());
  sizes_ = TableSizes::of(tableWidth(), columns, selected);
  leftShadow_ = sizes_.leftShadow(scrollOffset_);
  rightShadow_ = sizes_.rightShadow(scrollOffset_, selected);
  // The blink runs only while the block is selected and no cell has the focus.
  if (selected && !cellFocused_) {
    if (!blinkTimer_) {
      blinkTimer_ = new QTimer(this);
      blinkTimer_->setInterval(kBlinkMs);
      connectGuarded(blinkTimer_, &QTimer::timeout, this, lcEditorLayout, "table blink", [this] {
        blink_ = !blink_;
        // The caret is 2 wide and sits at the left or right edge, so two narrow strips are enough
        // to repaint.
        update(QRect(0, 0, 3, height()));
        update(QRect(width() - 3, 0, 3, height()));
      });
      blinkTimer_->start();
    }
  } else if (blinkTimer_) {
    delete blinkTimer_;
    blinkTimer_ = nullptr;
  }
  // Leaves room for the row tools beside the available width, but stays inside the insets and
  // never goes negative.
  const qreal viewport = std::max<qreal>(0, std::min<qreal>(sizes_.available + Editable::kToolSize,
                                                             width() - 2 * kInsetX));
  editor_->setGeometry(int(kInsetX), 0, int(viewport), height());
  editor_->setInputs({inputs_.node, sizes_.cellWidth, selected, leftShadow_, rightShadow_});
}

void TableComponent::resizeEvent(QResizeEvent *) {
  guarded(lcEditorLayout, "table resize", [&] { refresh(); });
}

void TableComponent::onCellFocus(bool focused) {
  // Set before refresh, which starts or stops the blink by it.
  cellFocused_ = focused;
  refresh();
  if (inputs_.blocks) inputs_.blocks->setTableInputFocus(focused);
}

void TableComponent::onCellTapped() {
  if (!inputs_.selected) selectTimer_->start();
}

// Presses that the editor ignored arrive here and are passed on to the parent.
void TableComponent::mousePressEvent(QMouseEvent *event) { event->ignore(); }

void TableComponent::paintEvent(QPaintEvent *) {
  guarded(lcEditorLayout, "table frame paint", [&] {
    QPainter p(this);
    if (inputs_.selected) p.fillRect(rect(), inputs_.selectionColor);
    if (caretShown()) {
      const qreal x = inputs_.node && inputs_.node->isRight() ? width() - 2 : 0;
      p.fillRect(QRectF(x, 0, 2, height()), inputs_.caretColor);
    }
  });
}
