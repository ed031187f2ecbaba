/*
 * Lays out, paints and handles input for the table grid. cellRect and the tool rects turn grid
 * positions into widget coordinates, and hitAt goes the other way. setInputs takes changes from
 * outside and refreshes the column count, then the scroll range, then the field, as each step
 * reads the one before. Editing hangs on editing_: a tap sets it, syncField lays the field over
 * that cell, and a focus loss, a vanished cell or another node clears it. Keystrokes go through
 * onFieldText into the node, and ownEdit_ marks them so that the next setInputs can skip the full
 * repaint.
 */
#include "rich_editor/view/table/editable.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/view/table/table_icons.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <cmath>

namespace {
constexpr int kScrollBarHeight = 10;
constexpr qreal kShadowWidth = 12;
// Shared by the painted text and the field, so that the text stays in place when a cell starts
// being edited.
constexpr qreal kTextMargin = 8;

Qt::Alignment textAlignment(const QString &align) {
  if (align == QLatin1String("right")) return Qt::AlignRight;
  if (align == QLatin1String("center")) return Qt::AlignHCenter;
  return Qt::AlignLeft;
}
}  // namespace

Editable::Editable(QWidget *parent) : QWidget(parent) {
  // Without tracking, move events come only while a button is held, and the tools would not light
  // up on hover.
  setMouseTracking(true);
  // A press on the grid must not take the focus: when another cell is tapped, the field keeps it
  // and only moves.
  setFocusPolicy(Qt::NoFocus);
  scrollBar_ = new QScrollBar(Qt::Horizontal, this);
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  scrollBar_->hide();
  connectGuarded(scrollBar_, &QScrollBar::valueChanged, this, lcEditorGestures, "table scroll",
                 [this](int value) { setScrollOffset(value); });
  focusTimer_ = new QTimer(this);
  focusTimer_->setSingleShot(true);
  focusTimer_->setInterval(kFocusDelayMs);
  // Both are tested again at the timeout, since the editing may have ended during the delay.
  connectGuarded(focusTimer_, &QTimer::timeout, this, lcEditorGestures, "table cell focus", [this] {
    if (editing_ && field_) field_->setFocus(Qt::MouseFocusReason);
  });
}

// The field is a child, deleted by the base destructor after this class's members are gone, so the
// filter comes off first and no late event of the field is passed here.
Editable::~Editable() {
  if (field_) field_->removeEventFilter(this);
}

QTextEdit *Editable::field() const { return field_.data(); }

int Editable::rowCount() const { return inputs_.node ? int(inputs_.node->rows().size()) : 0; }

// Five columns of 150 give 750 + 16 + 1 = 767; the last unit leaves room for the closing line.
qreal Editable::contentWidth() const { return inputs_.cellWidth * columns_ + kToolSize + 1; }

QRectF Editable::cellRect(int row, int column) const {
  return QRectF(column * inputs_.cellWidth - offset_, kGridTop + row * kRowHeight, inputs_.cellWidth, kRowHeight);
}

// The strip starts at y = 2 and is 16 high, so it ends at 18, exactly where the grid begins. An
// index past the last column gives the square at the right end of the strip.
QRectF Editable::columnToolRect(int index) const {
  if (index >= columns_) return QRectF(columns_ * inputs_.cellWidth - offset_, 2, kToolSize, kToolSize);
  return QRectF(index * inputs_.cellWidth - offset_, 2, inputs_.cellWidth, kToolSize);
}

QRectF Editable::rowToolRect(int row) const {
  return QRectF(columns_ * inputs_.cellWidth - offset_, kGridTop + row * kRowHeight, kToolSize, kRowHeight);
}

// Rounded up so that the last fraction of a pixel can be reached, and not below 0, because
// std::clamp in setScrollOffset needs an upper bound no smaller than the lower one.
qreal Editable::maxScrollOffset() const { return std::max<qreal>(0, std::ceil(contentWidth() - width())); }

// A missing list, a column beyond its end and an unknown word all come out as "left", so callers
// need no check of their own.
QString Editable::alignmentOf(int column) const {
  const auto &align = inputs_.node ? inputs_.node->colAlign() : std::nullopt;
  const QString a = align ? align->value(column) : QString();
  return a == QLatin1String("right") || a == QLatin1String("center") ? a : QStringLiteral("left");
}

// Applies new inputs, or the same ones after the node has changed. The full repaint is skipped
// only when the node's edit count is still the one onFieldText stored and nothing else differs, as
// that keystroke has already repainted its cell.
void Editable::setInputs(const EditableInputs &inputs) {
  const bool ownChange = inputs.node && inputs.node == inputs_.node && inputs.node->editCount() == ownEdit_ &&
                         inputs.cellWidth == inputs_.cellWidth && inputs.showTools == inputs_.showTools &&
                         inputs.leftShadow == inputs_.leftShadow && inputs.rightShadow == inputs_.rightShadow;
  // Done while inputs_ still holds the old table, so that the cell repainted is the one that was
  // edited.
  if (inputs.node != inputs_.node) stopEditing();  // another table: nothing of this one is edited
  inputs_ = inputs;
  if (inputs_.node && !inputs_.node->rows().isEmpty() && !inputs_.node->rows().first().isEmpty())
    columns_ = int(inputs_.node->rows().first().size());
  // The tools are about to vanish without a mouse move, so the hover and the hand cursor are
  // dropped here.
  if (!inputs_.showTools && (hover_.kind == Hit::columnTool || hover_.kind == Hit::rowTool)) {
    hover_ = {};
    unsetCursor();
  }
  updateScrollBar();
  syncField();
  if (!ownChange) update();
}

// Brings offset and scroll bar in line with the present width, columns and rows. It must run after
// any of these change, as when a removed column leaves the offset beyond the new maximum.
void Editable::updateScrollBar() {
  const qreal max = maxScrollOffset();
  if (offset_ > max) setScrollOffset(max);
  // The bar holds whole numbers and offset_ may not. Unblocked, an offset of 37.5 would come back
  // through valueChanged as 37 and lose its fraction.
  const QSignalBlocker block(scrollBar_);
  scrollBar_->setRange(0, int(max));
  scrollBar_->setPageStep(std::max(1, width()));
  scrollBar_->setValue(int(offset_));
  // Three units below the last row: with 2 rows the bar starts at 18 + 72 + 3 = 93.
  scrollBar_->setGeometry(0, int(kGridTop + rowCount() * kRowHeight + 3), width(), kScrollBarHeight);
  scrollBar_->setVisible(max > 0);
}

// The one place that changes offset_, whether for the wheel, the bar or a shrunken range. It moves
// the field along with the cells and tells listeners.
void Editable::setScrollOffset(qreal offset) {
  offset = std::clamp<qreal>(offset, 0, maxScrollOffset());
  // An unchanged offset emits nothing. This also ends the loop when a listener of scrolled calls
  // setInputs, which comes back here through updateScrollBar.
  if (offset == offset_) return;
  offset_ = offset;
  {
    const QSignalBlocker block(scrollBar_);
    scrollBar_->setValue(int(offset_));
  }
  placeField();
  update();
  emit scrolled(offset_);
}

void Editable::resizeEvent(QResizeEvent *) {
  guarded(lcEditorLayout, "table resize", [&] {
    updateScrollBar();
    placeField();
  });
}

// ---- the field ----

void Editable::ensureField() {
  if (field_) return;
  // Made at the first edited cell and then reused, hidden between edits, so a table that is only
  // shown has no text widget.
  field_ = new QTextEdit(this);
  field_->setObjectName(QStringLiteral("tableCellField"));
  field_->setAcceptRichText(false);
  field_->setFrameShape(QFrame::NoFrame);
  // Tab leaves the field instead of typing a tab character into the cell.
  field_->setTabChangesFocus(true);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setLineWrapMode(QTextEdit::WidgetWidth);
  // placeField insets the field by 1, so a margin of 7 puts its text 8 from the cell's edge, like
  // the painted text.
  field_->document()->setDocumentMargin(kTextMargin - 1);
  field_->installEventFilter(this);
  field_->hide();
  connectGuarded(field_, &QTextEdit::textChanged, this, lcEditorKeys, "table cell text", [this] { onFieldText(); });
}

void Editable::placeField() {
  if (!field_ || !editing_) return;
  // The inset keeps the grid lines visible around the field. toAlignedRect then widens to whole
  // pixels: for column 1 at a cell width of 142.8 and offset 0, x runs from 143.8 to 284.6 and
  // becomes 143 to 285.
  field_->setGeometry(cellRect(editing_->row, editing_->column).adjusted(1, 1, -1, -1).toAlignedRect());
}

// The field shows the text at its place in the grid; a place that is gone ends the editing.
void Editable::syncField() {
  if (!editing_) return;
  // The node is not tested: editing_ is set only from a hit, which needs a node, and setInputs
  // ends the editing when the node changes.
  const auto &rows = inputs_.node->rows();
  const TableCell cell = *editing_;
  // Both column tests are needed, since a row can be shorter than columns_ and also longer.
  if (cell.row >= rows.size() || cell.column >= columns_ || cell.column >= rows[cell.row].size()) {
    stopEditing();
    return;
  }
  ensureField();
  // Set only when they change: either lays the field's text out again.
  QFont font = this->font();
  font.setBold(inputs_.node->hasHeader() && cell.row == 0);
  if (field_->font() != font) field_->setFont(font);
  QTextOption option = field_->document()->defaultTextOption();
  const Qt::Alignment alignment = textAlignment(alignmentOf(cell.column));
  if (option.alignment() != alignment) {
    option.setAlignment(alignment);
    field_->document()->setDefaultTextOption(option);
  }
  const QString &text = rows[cell.row][cell.column];
  // After a keystroke the node already holds this text, so the field is left alone and the cursor
  // stays where the user is typing.
  if (field_->toPlainText() != text) {
    // setPlainText emits textChanged; the flag keeps onFieldText from taking that for typing.
    settingText_ = true;
    field_->setPlainText(text);
    field_->moveCursor(QTextCursor::End);
    settingText_ = false;
  }
  placeField();
  if (!field_->isVisible()) field_->show();
}

void Editable::stopEditing() {
  if (!editing_) return;
  const TableCell cell = *editing_;
  // Cleared before clearFocus, whose FocusOut reaches eventFilter at once. The filter then finds
  // no edited cell and only reports the focus change.
  editing_.reset();
  focusTimer_->stop();
  if (field_) {
    if (field_->hasFocus()) field_->clearFocus();
    field_->hide();
  }
  // paintCells leaves out the text of the edited cell, so it has to be painted now that the field
  // is gone.
  update(cellRect(cell.row, cell.column).toAlignedRect());
}

// Writes the field into the node. Equal text is dropped, because textChanged also fires for
// changes of format and these must not count as an edit.
void Editable::onFieldText() {
  if (settingText_ || !editing_ || !inputs_.node) return;
  const TableCell cell = *editing_;
  const auto &rows = inputs_.node->rows();
  const QString text = field_->toPlainText();
  if (cell.row >= rows.size() || cell.column >= rows[cell.row].size() || rows[cell.row][cell.column] == text) return;
  inputs_.node->setCell(cell.row, cell.column, text);
  // Read after setCell, so that it includes this very edit; setInputs compares against it.
  ownEdit_ = inputs_.node->editCount();
  update(cellRect(cell.row, cell.column).toAlignedRect());
}

// Watches the field's focus. fieldFocused_ makes the reports alternate between true and false even
// if Qt sends two events of one kind in a row.
bool Editable::eventFilter(QObject *watched, QEvent *event) {
  if (watched != field_) return false;
  guarded(lcEditorKeys, "table cell focus", [&] {
    if (event->type() == QEvent::FocusIn && !fieldFocused_) {
      fieldFocused_ = true;
      emit cellFocusChanged(true);
    } else if (event->type() == QEvent::FocusOut && fieldFocused_) {
      fieldFocused_ = false;
      // A focus loss ends the editing whatever its reason. editing_ is cleared before the signal,
      // because a listener that answers with setInputs would otherwise run syncField and show the
      // field again.
      if (editing_) {
        const TableCell cell = *editing_;
        editing_.reset();
        focusTimer_->stop();
        field_->hide();
        update(cellRect(cell.row, cell.column).toAlignedRect());
      }
      emit cellFocusChanged(false);
    }
  });
  // The events are only observed; the field still has to handle them itself.
  return false;
}

// Moves the editing to the tapped cell at once, while the keyboard focus follows when the timer
// fires. A second tap within the delay restarts the timer.
void Editable::tapCell(TableCell cell) {
  const std::optional<TableCell> before = editing_;
  editing_ = cell;
  syncField();
  // The cell left behind had its text hidden under the field and needs painting again.
  if (before) update(cellRect(before->row, before->column).toAlignedRect());
  emit cellTapped();
  focusTimer_->start();
}

// ---- tools and menus ----

// A menu entry whose action runs op on the node, while the node lives.
ContextPopupMenuItem Editable::menuItem(const char *tooltip, table_icons::Icon icon,
                                        std::function<void(TableNode &)> op) const {
  // Held weakly so that an open menu does not keep a removed table alive; locking it in the action
  // keeps the node in place until op returns.
  const std::weak_ptr<TableNode> weak = inputs_.node;
  return {QString::fromUtf8(tooltip), table_icons::picture(icon, palette().color(QPalette::Text), 18, devicePixelRatioF()),
          [weak, op = std::move(op)] {
            if (auto node = weak.lock()) op(*node);
          }};
}

QList<ContextPopupMenuItem> Editable::columnMenu(int index) const {
  using table_icons::Icon;
  auto item = [this](const char *tip, Icon icon, std::function<void(TableNode &)> op) {
    return menuItem(tip, icon, std::move(op));
  };
  // The tool past the last column acts on the table as a whole and passes -1 in place of a column.
  if (index >= columns_) {
    return {item("整体居左", Icon::alignLeft, [](TableNode &t) { t.changeColAlign(-1, QStringLiteral("left")); }),
            item("整体居中", Icon::alignCenter, [](TableNode &t) { t.changeColAlign(-1, QStringLiteral("center")); }),
            item("整体居右", Icon::alignRight, [](TableNode &t) { t.changeColAlign(-1, QStringLiteral("right")); })};
  }
  return {item("左侧插入列", Icon::insertLeft, [index](TableNode &t) { t.insertColumn(index, true); }),
          item("左对齐", Icon::alignLeft, [index](TableNode &t) { t.changeColAlign(index, QStringLiteral("left")); }),
          item("居中", Icon::alignCenter, [index](TableNode &t) { t.changeColAlign(index, QStringLiteral("center")); }),
          item("右对齐", Icon::alignRight, [index](TableNode &t) { t.changeColAlign(index, QStringLiteral("right")); }),
          item("删除列", Icon::remove, [index](TableNode &t) { t.removeColumn(index); }),
          item("右侧插入列", Icon::insertRight, [index](TableNode &t) { t.insertColumn(index, false); })};
}

// The entries depend on the header as it is when the menu opens. Row 0 as a header gets three,
// with nothing to insert above it; row 0 without a header gets four; a later row gets three.
QList<ContextPopupMenuItem> Editable::rowMenu(int row) const {
  using table_icons::Icon;
  auto item = [this](const char *tip, Icon icon, std::function<void(TableNode &)> op) {
    return menuItem(tip, icon, std::move(op));
  };
  const bool header = inputs_.node && inputs_.node->hasHeader();
  QList<ContextPopupMenuItem> items;
  if (!(row == 0 && header))
    items.append(item("上方插入行", Icon::insertAbove, [row](TableNode &t) { t.insertRow(row, true); }));
  if (row == 0)
    items.append(item(header ? "取消表头" : "设置为表头", Icon::header, [](TableNode &t) { t.toggleHeader(); }));
  items.append(item("删除行", Icon::remove, [row](TableNode &t) { t.removeRow(row); }));
  items.append(item("下方插入行", Icon::insertBelow, [row](TableNode &t) { t.insertRow(row, false); }));
  return items;
}

void Editable::openToolMenu(QList<ContextPopupMenuItem> items, const QRectF &anchor) {
  // One menu at a time. A menu deletes itself when it closes, and menu_ is a QPointer, so it reads
  // null afterwards.
  if (menu_) menu_->dismiss();
  ContextMenuColors colors;
  colors.highlight = palette().color(QPalette::Highlight);
  colors.background = palette().color(QPalette::Base);
  colors.line = palette().color(QPalette::Mid);
  menu_ = new ContextualMenu(std::move(items), colors, this);
  menu_->showFor(this, anchor.toAlignedRect());
}

// ---- input ----

Editable::HitResult Editable::hitAt(QPointF pos) const {
  // Undoes the scroll first, then divides. With cells 150 wide and an offset of 100, a press at
  // (210, 60) has x = 310, which is column 2, and (60 - 18) / 36 gives row 1.
  if (!inputs_.node || columns_ <= 0) return {};
  const qreal x = pos.x() + offset_, y = pos.y(), cw = inputs_.cellWidth;
  const qreal gridRight = columns_ * cw;
  if (inputs_.showTools && y >= 2 && y < kGridTop && x >= 0) {
    // The min guards against the division rounding up to columns_ just left of the grid's right
    // edge.
    if (x < gridRight) return {Hit::columnTool, -1, std::min(columns_ - 1, int(x / cw))};
    if (x < gridRight + kToolSize) return {Hit::columnTool, -1, columns_};
  }
  const int rows = rowCount();
  if (y < kGridTop || y >= kGridTop + rows * kRowHeight || x < 0) return {};
  const int row = std::min(rows - 1, int((y - kGridTop) / kRowHeight));
  if (x < gridRight) {
    const int column = std::min(columns_ - 1, int(x / cw));
    // A short row has no text at this place, so it is reported as filler, which cannot be edited.
    return {column < inputs_.node->rows()[row].size() ? Hit::cell : Hit::filler, row, column};
  }
  if (inputs_.showTools && x < gridRight + kToolSize) return {Hit::rowTool, row, -1};
  return {};
}

void Editable::mousePressEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "table press", [&] {
    if (event->button() != Qt::LeftButton) {
      // An ignored press goes on to the parent widget. A press on a filler cell is accepted
      // instead and ends here.
      event->ignore();
      return;
    }
    const HitResult hit = hitAt(event->position());
    switch (hit.kind) {
    case Hit::cell: tapCell({hit.row, hit.column}); break;
    case Hit::filler: break;
    case Hit::columnTool: openToolMenu(columnMenu(hit.column), columnToolRect(hit.column)); break;
    case Hit::rowTool: openToolMenu(rowMenu(hit.row), rowToolRect(hit.row)); break;
    case Hit::none: event->ignore(); break;
    }
  });
}

void Editable::mouseMoveEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "table hover", [&] {
    const HitResult hit = hitAt(event->position());
    const bool tool = hit.kind == Hit::columnTool || hit.kind == Hit::rowTool;
    if (tool) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
    // Only tools have a hover look. Cells collapse to an empty result, so moving across the grid
    // causes no repaints.
    const HitResult shown = tool ? hit : HitResult{};
    if (shown.kind != hover_.kind || shown.row != hover_.row || shown.column != hover_.column) {
      hover_ = shown;
      update();
    }
    event->ignore();
  });
}

void Editable::leaveEvent(QEvent *) {
  if (hover_.kind == Hit::none) return;
  hover_ = {};
  update();
}

void Editable::wheelEvent(QWheelEvent *event) {
  guarded(lcEditorGestures, "table wheel", [&] {
    const QPoint delta = event->angleDelta();
    // Shift turns a vertical wheel sideways, unless the device already reports a horizontal delta.
    const int sideways = delta.x() != 0 ? delta.x() : (event->modifiers() & Qt::ShiftModifier ? delta.y() : 0);
    // Left to the parent, so that the page can scroll when the table has nothing to move.
    if (sideways == 0 || maxScrollOffset() <= 0) {
      event->ignore();
      return;
    }
    // One usual wheel step of 120 moves the grid by 60; a positive delta moves towards the first
    // column.
    setScrollOffset(offset_ - sideways / 2.0);
  });
}

// ---- painting ----

QColor Editable::toolColor(bool hovered) const {
  if (hovered) return palette().color(QPalette::Highlight);
  QColor c = palette().color(QPalette::Mid);
  c.setAlphaF(0.8f);
  return c;
}

void Editable::paintCells(QPainter &p, const QRectF &clip) const {
  const auto &rows = inputs_.node->rows();
  const int rowTotal = int(rows.size());
  const qreal cw = inputs_.cellWidth;
  if (rowTotal == 0 || columns_ <= 0 || cw <= 0) return;
  // Only rows and columns touching the clip are drawn. A clip from y = 60 to 130 gives int(42 /
  // 36) = 1 to int(112 / 36) = 3; the clamp covers clips that reach above or below the grid.
  const int r0 = std::clamp(int((clip.top() - kGridTop) / kRowHeight), 0, rowTotal - 1);
  const int r1 = std::clamp(int((clip.bottom() - kGridTop) / kRowHeight), 0, rowTotal - 1);
  const int c0 = std::clamp(int((clip.left() + offset_) / cw), 0, columns_ - 1);
  const int c1 = std::clamp(int((clip.right() + offset_) / cw), 0, columns_ - 1);
  const QPalette &pal = palette();
  const QColor fill = pal.color(QPalette::Base);
  QColor headerFill = pal.color(QPalette::AlternateBase);
  const QColor fillerFill = pal.color(QPalette::Window);
  QColor line = pal.color(QPalette::Mid);
  const QColor ink = pal.color(QPalette::Text);
  QFont regular = font();
  regular.setWeight(QFont::Normal);
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  const QFontMetricsF regularMetrics(regular), boldMetrics(bold);
  const bool header = inputs_.node->hasHeader();
  for (int r = r0; r <= r1; ++r) {
    const bool isHeader = header && r == 0;
    p.setFont(isHeader ? bold : regular);
    const QFontMetricsF &metrics = isHeader ? boldMetrics : regularMetrics;
    for (int c = c0; c <= c1; ++c) {
      const QRectF cell = cellRect(r, c);
      const bool present = c < rows[r].size();
      p.fillRect(cell, present ? (isHeader ? headerFill : fill) : fillerFill);
      p.setPen(QPen(line, kBorderWidth / 2));
      p.drawRect(cell);
      // The edited cell gets its background and lines only, since the field over it shows the
      // text.
      if (!present || (editing_ && editing_->row == r && editing_->column == c)) continue;
      const QString &text = rows[r][c];
      if (text.isEmpty()) continue;
      // Cut before searching and measuring, so that a very long text costs no more than its first
      // 400 characters. Only the first line is painted; the field shows the rest.
      QString shown = text.left(kCellTextLimit);
      if (const qsizetype br = shown.indexOf(u'\n'); br >= 0) shown.truncate(br);
      const QRectF box = cell.adjusted(kTextMargin, 0, -kTextMargin, 0);
      shown = metrics.elidedText(shown, Qt::ElideRight, box.width());
      p.setPen(ink);
      p.drawText(box, int(textAlignment(alignmentOf(c)) | Qt::AlignVCenter), shown);
    }
  }
  // The outer frame goes last, with twice the pen width of the cells, so that no cell's fill
  // covers it.
  p.setPen(QPen(line, kBorderWidth));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(-offset_, kGridTop, columns_ * cw, rowTotal * kRowHeight));
}

void Editable::paintTools(QPainter &p, const QRectF &clip) const {
  auto bar = [&](const QRectF &strip, bool across, bool hovered) {
    if (!strip.intersects(clip)) return;
    // The hit area stays larger than the bar: a 150 x 16 column strip shows a 146 x 6 bar, and a
    // 16 x 36 row strip a 6 x 32 one.
    const QRectF r = across ? strip.adjusted(2, 5, -2, -5) : strip.adjusted(5, 2, -5, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(toolColor(hovered));
    p.drawRoundedRect(r, 3, 3);
  };
  for (int i = 0; i < columns_; ++i)
    bar(columnToolRect(i), true, hover_.kind == Hit::columnTool && hover_.column == i);
  for (int r = 0; r < rowCount(); ++r) bar(rowToolRect(r), false, hover_.kind == Hit::rowTool && hover_.row == r);
  const QRectF alignTool = columnToolRect(columns_);
  if (alignTool.intersects(clip)) {
    const bool hovered = hover_.kind == Hit::columnTool && hover_.column == columns_;
    const QPixmap icon = table_icons::picture(table_icons::Icon::align, hovered ? palette().color(QPalette::Highlight)
                                                                                 : palette().color(QPalette::Text),
                                              14, devicePixelRatioF());
    // A 14 unit icon in a 16 unit square, so an offset of 1 centres it.
    p.drawPixmap(alignTool.topLeft() + QPointF(1, 1), icon);
  }
}

void Editable::paintEvent(QPaintEvent *event) {
  guarded(lcEditorLayout, "table paint", [&] {
    if (!inputs_.node) return;
    QPainter p(this);
    const QRectF clip = event->rect();
    p.setClipRect(clip);
    paintCells(p, clip);
    if (inputs_.showTools) {
      p.setRenderHint(QPainter::Antialiasing);
      paintTools(p, clip);
    }
    // The shadows belong to the widget's edges and not to the scrolled content, so offset_ plays
    // no part here. They are painted last to lie over the cells.
    const QRectF grid(0, kGridTop, width(), rowCount() * kRowHeight);
    QColor shadow = palette().color(QPalette::Shadow);
    shadow.setAlphaF(0.25f);
    auto strip = [&](qreal x, bool fadeRight) {
      QLinearGradient g(x, 0, fadeRight ? x + kShadowWidth : x - kShadowWidth, 0);
      g.setColorAt(0, shadow);
      g.setColorAt(1, Qt::transparent);
      const QRectF r = fadeRight ? QRectF(x, grid.top(), kShadowWidth, grid.height())
                                 : QRectF(x - kShadowWidth, grid.top(), kShadowWidth, grid.height());
      p.fillRect(r, g);
    };
    if (inputs_.leftShadow) strip(0, true);
    if (inputs_.rightShadow) strip(width(), false);
  });
}
