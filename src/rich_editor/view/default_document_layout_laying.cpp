// Long texts laid out over the event loop's turns, and the rows far from the
// painted part giving their text layout back.
#include "rich_editor/view/default_document_layout_row.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {
// Each turn of the event loop lays out long texts for about this long.
constexpr qint64 kLayingSliceMs = 8;
}  // namespace

void DefaultDocumentLayout::ensureLaidOut(qreal top, qreal bottom) const {
  prepare();
  for (int pass = 0; pass < 16; ++pass) {
    bool changed = false;
    for (int i = std::max(0, rowIndexAtY(top)); i < int(rows_.size()); ++i) {
      Row &row = *rows_[i];
      if (row.top > bottom) break;
      if (isFresh(row)) {
        // A long text's parts asked about, far into it too.
        if (row.state() && row.state()->isLayingOut()) {
          const qreal before = row.height;
          row.state()->layOutMore(0, bottom - row.top, std::max<qreal>(0, top - row.top));
          takeHeight(row);
          changed = changed || row.height != before;
        }
        continue;
      }
      realize(row);
      changed = true;
    }
    ensureTops();
    if (!changed) break;
  }
}

bool DefaultDocumentLayout::isLaidOutAt(const DocumentPosition &position) const {
  const Row *row = realizedRow(position.nodeId);
  return !row || !row->state() || row->state()->isLaidOutAt(position.nodePosition);
}

void DefaultDocumentLayout::noteLaying(const Row &row) const {
  if (!row.state() || !row.state()->isLayingOut() || !row.node) return;
  if (!laying_.contains(row.node->key())) laying_.append(row.node->key());
  if (!layingTimer_->isActive()) layingTimer_->start();
}

void DefaultDocumentLayout::layOutMoreRows() {
  QElapsedTimer clock;
  clock.start();
  ensureLayout();
  while (!laying_.isEmpty() && clock.elapsed() < kLayingSliceMs) {
    // A query may have laid out the rest meanwhile: its height is taken all the same.
    Row *row = rowOfKey(laying_.first());
    if (row && row->state()) {
      if (row->state()->isLayingOut()) row->state()->layOutMore(1, -1);
      takeHeight(*row);
    }
    if (!row || !row->state() || !row->state()->isLayingOut()) laying_.removeFirst();
  }
  ensureTops();
  updateCaret();  // a caret in the part laid out now shows
  // A height taken while painting reaches the host later: it hears it before
  // the news that the text is laid out, which it may measure the host by.
  notifyHeight();
  if (laidOutMore_) laidOutMore_();
  if (!laying_.isEmpty()) layingTimer_->start();
}

// The row's height as its text grows, and the part of it laid out or moved
// repainted; what is on screen stays put when the row is above it, or when
// what moved in the row was above the part on screen.
void DefaultDocumentLayout::takeHeight(Row &row) const {
  const bool anchored = !painting_ && visibleTop_ && anchorShift_ && row.index < topsValidTo_;
  const qreal visibleTop = anchored ? visibleTop_() : 0;
  const auto changes = row.state()->takeChanges(anchored ? visibleTop - row.top : -1);
  const qreal height = std::max(kMinRowHeight, row.state()->height());
  if (changes.from >= 0)
    requestRepaint(QRectF(0, row.top + changes.from, width_, std::max(height, row.height) - changes.from));
  if (anchored && row.top < visibleTop && !isAboveView(row)) pendingShift_ += changes.movedAbove;
  if (height == row.height) return;
  if (isAboveView(row)) pendingShift_ += height - row.height;
  row.height = height;
  invalidateTops(row.index + 1);
}

// Rows far from the painted part give their text layout back once many are held.
void DefaultDocumentLayout::dropFarLayouts(int firstPainted, int lastPainted) const {
  if (realizedCount_ <= kKeptLayouts) return;
  const int margin = kKeptLayouts / 4;
  auto keep = [&](const QString &id) {
    return (selection_ && (id == selection_->base.nodeId || id == selection_->extent.nodeId)) || id == preeditNodeId_ ||
           id == draggedNodeId_;
  };
  for (auto &r : rows_) {
    Row &row = *r;
    if (!row.state() || row.state()->widget() || !row.state()->view().isText()) continue;
    if (row.index >= firstPainted - margin && row.index <= lastPainted + margin) continue;
    if (keep(row.node->id())) continue;
    row.setView(nullptr);
    row.setState(nullptr);
    --realizedCount_;
  }
}
