// Painting the rows, the caret, the gutter icons and input-method text.
#include "rich_editor/view/caret.h"
#include "rich_editor/view/default_document_layout_row.h"

#include <QPainter>
#include <QWidget>

namespace {
const QColor kLandingBar = QColor::fromRgba(0xFF52FF46);
}  // namespace

// Works out the caret's rectangle afresh and compares it with the last one, so an unmoved caret
// costs no repaint. A moved one repaints both its old and its new place, each 2 wider on every
// side.
void DefaultDocumentLayout::updateCaret() const {
  std::optional<QRectF> rect;
  if (showCaret_ && selection_ && !dragging_) {
    if (Row *row = rowOfKey(nodeKeyOf(selection_->extent.nodeId)); row && row->shown) {
      ensureTops();
      realize(*row);
      if (row->state())
        if (auto c = row->state()->caretRect()) rect = c->translated(kGutter, row->top);
    }
  }
  if (rect != lastCaret_) {
    if (lastCaret_) requestRepaint(lastCaret_->adjusted(-2, -2, 2, 2));
    lastCaret_ = rect;
    if (rect) {
      caret_->onCaretMoved();
      requestRepaint(rect->adjusted(-2, -2, 2, 2));
    }
  }
}

void DefaultDocumentLayout::paint(QPainter &painter, const QRectF &clip) const {
  // Set before any row is laid out, since takeHeight does not shift the host's scroll for a height
  // that changes while painting.
  painting_ = true;
  ensureLaidOut(clip.top(), clip.bottom());
  ComponentPaintContext context;
  context.theme = &theme_;
  context.caretVisible = caret_->isVisible();
  const bool dragging = dragging_;
  if (dragging && dropIndex_ == -1) painter.fillRect(QRectF(0, 0, width_, kTopSpace), kLandingBar);
  int firstPainted = -1, lastPainted = -1;
  for (int i = std::max(0, rowIndexAtY(clip.top())); i < int(rows_.size()); ++i) {
    const Row &row = *rows_[i];
    if (row.top > clip.bottom()) break;
    if (!row.state()) continue;
    // The gap counts as part of the row because the landing bar is drawn in it; a clip that
    // touches just the gap must still reach that drawing.
    if (row.top + row.height + row.gap < clip.top()) continue;
    if (firstPainted < 0) firstPainted = i;
    lastPainted = i;
    painter.save();
    painter.translate(kGutter, row.top);
    // The component paints from its own top-left corner, so the clip moves with it: a clip from
    // 500 down reaches a row whose top is 480 as one from 20 down.
    context.clip = clip.translated(-kGutter, -row.top);
    row.state()->paint(painter, context);
    painter.restore();
    if (dragging && dropIndex_ == i)
      painter.fillRect(QRectF(0, row.top + row.height, width_, row.gap), kLandingBar);
  }
  if (!dragging) {
    if (auto r = dragHandleRect(); r && r->intersects(clip))
      painter.drawPixmap(r->topLeft() + QPointF(0, 1), tintedPicture(QStringLiteral(":/assets/images/drag.png"), theme_.surface, 20));
    if (auto r = insertHintRect(); r && r->intersects(clip))
      painter.drawPixmap(r->topLeft() + QPointF(1, 2), tintedPicture(QStringLiteral(":/assets/images/add.png"), theme_.surface, 18));
  }
  // Runs after the painting loop, as it takes text layouts away from rows; the painted stretch and
  // 100 rows (a quarter of kKeptLayouts) on either side of it are left alone.
  if (firstPainted >= 0) dropFarLayouts(firstPainted, lastPainted);
  painting_ = false;
  // Rows that moved while the painted part was laid out are painted again next time.
  if (!pendingRepaint_.isNull() && host_) {
    // The area is taken out and cleared first, so that requests made after this paint gather in an
    // empty rectangle. The queued call runs in a later turn of the event loop, when painting_ is
    // false again.
    const QRectF later = pendingRepaint_;
    pendingRepaint_ = QRectF();
    QMetaObject::invokeMethod(
        host_,
        [this, later] {
          requestRepaint(later);
          flushRepaint();
        },
        Qt::QueuedConnection);
  }
}

// The icons follow the selection's base, while the caret follows its extent, so they can stand at
// different rows.
std::optional<QRectF> DefaultDocumentLayout::dragHandleRect() const {
  if (!selection_ || dragging_) return std::nullopt;
  Row *row = realizedRow(selection_->base.nodeId);
  if (!row || !row->state()) return std::nullopt;
  return QRectF(0, row->top + 2, 20, 22);
}

std::optional<QRectF> DefaultDocumentLayout::insertHintRect() const {
  auto r = dragHandleRect();
  if (!r) return r;
  // The two icons lie side by side at 0 to 20 and 20 to 40, within the 46-wide gutter.
  return r->translated(20, 0);
}

std::optional<QRectF> DefaultDocumentLayout::caretRect() const {
  prepare();
  return lastCaret_;
}

// Composing text lives in one node at a time: when it moves to another node, the former one is
// cleared first. Nodes whose component is not a TextComponent are passed over.
void DefaultDocumentLayout::setPreedit(const QString &nodeId, int offset, const QString &text, int cursor) {
  if (preeditNodeId_.isEmpty() && text.isEmpty()) return;
  auto touch = [this](const QString &id, int at, const QString &t, int c) {
    if (auto *component = dynamic_cast<TextComponent *>(componentState(id))) {
      component->setPreedit(at, t, c);
      Row *row = rowOfKey(nodeKeyOf(id));
      // The composing text can change the number of lines, so the old height no longer counts and
      // the row is laid out again before its repaint area is taken from it.
      row->measured = false;
      realize(*row);
      requestRepaint(QRectF(0, row->top, width_, row->height + row->gap));
    }
  };
  if (!preeditNodeId_.isEmpty() && preeditNodeId_ != nodeId) touch(preeditNodeId_, -1, {}, 0);
  preeditNodeId_ = text.isEmpty() ? QString() : nodeId;
  preeditText_ = preeditNodeId_.isEmpty() ? QString() : text;
  touch(nodeId, offset, text, cursor);
  // A new row height moves the rows below, so the tops are settled before the caret's place is
  // worked out from them.
  ensureTops();
  updateCaret();
  flushRepaint();
}
