/*
 * Turns mouse events in view coordinates into composer selections found in layout coordinates. A
 * press goes to the tap recognizer and is also kept in pressPoint_; once the pointer is more than
 * kPanSlop away, the recognizer is told to give up and the same press becomes a drag. During a
 * drag, moves and timer ticks rebuild the selection from dragStart_ and dragEnd_ instead of adding
 * to it. selectionType_, set by the tap handlers, decides whether a drag covers positions, words
 * or paragraphs. A grab of the gutter handle sets blockDrag_, which bypasses taps and selection
 * until release.
 */
#include "rich_editor/view/document_gestures_mouse.h"

#include "base/connect_guarded.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text_tools.h"
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/view/editor_view.h"
#include "base/guarded.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>


DocumentMouseInteractor::DocumentMouseInteractor(EditorView *view, std::function<EditContext &()> editContext,
                                                 Notifier *panUpdate)
    : QObject(view), view_(view), editContext_(std::move(editContext)), panUpdate_(panUpdate) {
  taps_.onTapDown = [this](const TapDownDetails &d) { onTapDown(d); };
  taps_.onDoubleTapDown = [this](const TapDownDetails &d) { onDoubleTapDown(d); };
  // onDoubleTapDown chose word units for a drag that may follow the press; a completed double tap
  // goes back to positions.
  taps_.onDoubleTap = [this] { selectionType_ = SelectionType::position; };
  taps_.onTripleTapDown = [this](const TapDownDetails &d) { onTripleTapDown(d); };
  taps_.onTripleTap = [this] { selectionType_ = SelectionType::position; };
  // About sixty steps a second (1000 / 16 = 62.5) while the ticker runs.
  ticker_.setInterval(16);
  connectGuarded(&ticker_, &QTimer::timeout, this, lcEditorGestures, "auto-scroll", [this] { onTick(); });
}

// Asked for anew at each use, as it may be null or another layout by then.
DocumentLayout *DocumentMouseInteractor::docLayout() { return context().documentLayout(); }

QPointF DocumentMouseInteractor::docOffset(QPointF viewPoint) const { return view_->toLayout(viewPoint); }

// ---- presses ----

void DocumentMouseInteractor::selectPosition(const DocumentPosition &position) {
  context().composer().setSelection(DocumentSelection::collapsed(position));
  panUpdate_->notifyListeners();
}

// Needs a layout. The x is fixed, so the height of docPoint alone picks the node. Falls back to
// the last node when no position is found or its id is not in the document, and to null when the
// document is empty.
DocumentNodePtr DocumentMouseInteractor::getNodeNearBy(QPointF docPoint) {
  const MutableDocument &document = context().editor().document();
  if (auto p = docLayout()->getDocumentPositionNearestToOffset(QPointF(36, docPoint.y())))
    if (auto node = document.getNodeById(p->nodeId)) return node;
  return document.nodes().isEmpty() ? nullptr : document.nodes().last();
}

// Focus moves at once: a delayed focus could take it back from a layer that
// took it in the meantime.
void DocumentMouseInteractor::requestFocus() {
  if (!view_->hasFocus()) view_->setFocus(Qt::MouseFocusReason);
}

void DocumentMouseInteractor::onTapDown(const TapDownDetails &details) {
  DocumentLayout *layout = docLayout();
  auto &composer = context().composer();
  const QPointF doc = docOffset(details.localPosition);
  const auto position = layout ? layout->getDocumentPositionAtOffset(doc) : std::nullopt;
  if (position) {
    composer.clearSelection();
    selectionType_ = SelectionType::position;
    selectPosition(*position);
  } else if (layout) {
    // Guarded on its own inside the guarded press, so that a failure here still lets the callback
    // and the focus request below run.
    guarded(lcEditorGestures, "press beside the text", [&] {
      const DocumentNodePtr node = getNodeNearBy(doc);
      if (!node) return;
      const auto selection = composer.selection();
      // With the selection based in this node already, the caret moves on from where it is;
      // otherwise it is put at the node's end.
      if (selection && node->id() == selection->base.nodeId)
        context().operations().moveCaretDownstream(false, {MovementModifier::line});
      else composer.setSelection(DocumentSelection::collapsed({node->id(), node->endPosition()}));
    });
  }
  if (onTapCallBack) onTapCallBack(details);
  requestFocus();
}

void DocumentMouseInteractor::onDoubleTapDown(const TapDownDetails &details) {
  // Set before the hit test, so a drag from this press goes by words even if no word lies under
  // it.
  selectionType_ = SelectionType::word;
  auto &composer = context().composer();
  composer.clearSelection();
  if (DocumentLayout *layout = docLayout()) {
    if (auto position = layout->getDocumentPositionAtOffset(docOffset(details.localPosition))) {
      if (auto word = getWordSelection(*layout, *position)) {
        composer.setSelection(*word);
        panUpdate_->notifyListeners();
      } else {
        // A position without a word still gets a caret, since the old selection is gone by now.
        selectPosition(*position);
      }
    }
  }
  view_->setFocus(Qt::MouseFocusReason);
}

void DocumentMouseInteractor::onTripleTapDown(const TapDownDetails &details) {
  // Same path as a double click, with paragraphs as the unit for a following drag.
  selectionType_ = SelectionType::paragraph;
  auto &composer = context().composer();
  composer.clearSelection();
  if (DocumentLayout *layout = docLayout()) {
    if (auto position = layout->getDocumentPositionAtOffset(docOffset(details.localPosition))) {
      if (auto paragraph = getParagraphSelection(*layout, *position)) {
        composer.setSelection(*paragraph);
        panUpdate_->notifyListeners();
      } else {
        selectPosition(*position);
      }
    }
  }
  view_->setFocus(Qt::MouseFocusReason);
}

// ---- drags ----

void DocumentMouseInteractor::onPanStart(QPointF viewPoint, Qt::KeyboardModifiers modifiers) {
  // Kept in layout coordinates, so the start stays on its text while the view scrolls; dragEnd_ is
  // kept in view coordinates and converted at each use.
  dragStart_ = docOffset(viewPoint);
  // Shift extends only if there is a selection to extend; without one this is an ordinary drag.
  const bool shift = (modifiers & Qt::ShiftModifier) && context().composer().selection();
  expandSelection_ = shift;
  if (!shift) context().composer().clearSelection();
  view_->setFocus(Qt::MouseFocusReason);
}

void DocumentMouseInteractor::onPanUpdate(QPointF viewPoint) {
  // Stored first: the selection and the scrolling below both read it.
  dragEnd_ = viewPoint;
  updateCursor(viewPoint);
  updateDragSelection();
  scrollIfNearBoundary();
}

void DocumentMouseInteractor::onDragEnd() {
  dragStart_.reset();
  dragEnd_.reset();
  expandSelection_ = false;
  scrollingUp_ = scrollingDown_ = false;
  // selectionType_ is left as it is; the tap handlers set it.
  ticker_.stop();
}

void DocumentMouseInteractor::updateDragSelection() {
  if (!dragStart_ || !dragEnd_) return;
  guarded(lcEditorGestures, "drag selection", [&] { selectRegion(*dragStart_, docOffset(*dragEnd_)); });
}

void DocumentMouseInteractor::selectRegion(QPointF s, QPointF e) {
  DocumentLayout *layout = docLayout();
  auto &composer = context().composer();
  if (!layout) return;
  const auto sel = layout->getDocumentSelectionInRegion(s, e);
  if (!sel) {
    composer.clearSelection();
    return;
  }
  DocumentPosition base = sel->base, extent = sel->extent;
  if (selectionType_ == SelectionType::paragraph) {
    const auto a = getParagraphSelection(*layout, base), b = getParagraphSelection(*layout, extent);
    if (!a || !b) {
      composer.clearSelection();
      return;
    }
    // Both end paragraphs are covered whole in either direction. With paragraphs A (0 to 10) above
    // B (0 to 20), dragging down from A gives A0 to B20, dragging up from B gives B20 to A0. Equal
    // heights take the second branch.
    if (s.y() < e.y()) {
      base = a->base;
      extent = b->extent;
    } else {
      base = a->extent;
      extent = b->base;
    }
  } else if (selectionType_ == SelectionType::word) {
    const auto a = getWordSelection(*layout, base), b = getWordSelection(*layout, extent);
    if (!a || !b) {
      composer.clearSelection();
      return;
    }
    base = a->base;
    extent = b->extent;
  }
  // Each update writes the same base back, so it stays fixed through a shift drag. If an earlier
  // update cleared the selection, the region's own base is used.
  if (expandSelection_ && composer.selection()) base = composer.selection()->base;
  composer.setSelection(DocumentSelection{base, extent});
}

void DocumentMouseInteractor::scrollIfNearBoundary() {
  if (!view_->hasScrollHost() || !dragEnd_) return;
  const QRectF visible = view_->visibleRect();
  const qreal y = dragEnd_->y() - visible.top();
  const qreal height = visible.height();
  // Distances are from the visible part's edges. With 600 visible pixels, y = 60 scrolls up and y
  // = 540 scrolls down; in a visible part under 200 pixels both can hold at once.
  scrollingUp_ = y < autoScrollBoundary.leading;
  scrollingDown_ = height - y < autoScrollBoundary.trailing;
  if (scrollingUp_ || scrollingDown_) {
    // Starting a running QTimer restarts its interval, so steady pointer movement would keep
    // putting off the tick.
    if (!ticker_.isActive()) ticker_.start();
  } else {
    ticker_.stop();
  }
}

void DocumentMouseInteractor::onTick() {
  if (!view_->hasScrollHost() || !dragEnd_) return;
  const QRectF visible = view_->visibleRect();
  const qreal y = dragEnd_->y() - visible.top();
  const qreal height = visible.height();
  // 20 pixels at the edge or beyond it, falling evenly to 0 at 100 pixels: 50 away gives 10. With
  // both directions on, the two steps work against each other.
  auto step = [](qreal d) { return 20 * (1 - std::clamp(d, qreal(0), qreal(100)) / 100); };
  qreal moved = 0;
  if (scrollingUp_) moved += view_->scrollBy(-std::round(step(y)));
  if (scrollingDown_) moved += view_->scrollBy(std::round(step(height - y)));
  // The pointer stays where it is on screen: over the view it moved with the scrolling.
  dragEnd_->ry() += moved;
  // No mouse event comes while the pointer rests, so the tick itself extends the selection over
  // the text scrolled in.
  updateDragSelection();
}

void DocumentMouseInteractor::updateCursor(QPointF viewPoint) {
  // The handle and hint rectangles exist only on this layout type; any other layout is still asked
  // for its wanted cursor below. The first match wins, a running block drag before all else.
  auto *layout = dynamic_cast<DefaultDocumentLayout *>(docLayout());
  const QPointF doc = docOffset(viewPoint);
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (blockDrag_) shape = Qt::SizeAllCursor;
  else if (layout && layout->dragHandleRect() && layout->dragHandleRect()->contains(doc)) shape = Qt::OpenHandCursor;
  else if (layout && layout->insertHintRect() && layout->insertHintRect()->contains(doc)) shape = Qt::PointingHandCursor;
  else if (auto *l = docLayout())
    if (auto wanted = l->getDesiredCursorAtOffset(doc)) shape = *wanted;
  if (view_->cursor().shape() != shape) view_->setCursor(shape);
}

// ---- events ----

void DocumentMouseInteractor::mousePress(QMouseEvent *event) {
  guarded(lcEditorGestures, "press", [&] {
    const QPointF p = event->position();
    auto *layout = dynamic_cast<DefaultDocumentLayout *>(docLayout());
    const QPointF doc = docOffset(p);
    if (event->buttons() == Qt::LeftButton && layout && layout->dragHandleRect() &&
        layout->dragHandleRect()->contains(doc)) {
      blockDrag_ = true;
      // Where inside the handle the pointer took hold.
      blockDragAnchor_ = doc - layout->dragHandleRect()->topLeft();
      blockDragPoint_ = p;
      lastStrip_.reset();
      layout->startDrag(context().composer().selection()->base.nodeId);
      view_->setCursor(Qt::SizeAllCursor);
      // Leaves before pressPoint_ is set, so this press can become neither a tap nor a selection
      // drag.
      return;
    }
    if (!TapSequenceGestureRecognizer::isPointerAllowed(event->buttons())) return;
    // Set before pointerDown, whose handlers can change the selection: onSelectionChange then sees
    // the pointer as down and leaves pointerSelection_ alone.
    pressPoint_ = p;
    pressModifiers_ = event->modifiers();
    taps_.pointerDown({event->globalPosition(), p, event->modifiers()}, event->buttons());
  });
}

void DocumentMouseInteractor::mouseMove(QMouseEvent *event) {
  guarded(lcEditorGestures, "move", [&] {
    const QPointF p = event->position();
    if (blockDrag_) {
      auto *layout = dynamic_cast<DefaultDocumentLayout *>(docLayout());
      blockDragPoint_ = p;
      const auto strip = layout ? layout->dropIndexAt(docOffset(p)) : std::nullopt;
      // The layout is told only when the strip changes, not at each move.
      if (strip != lastStrip_) {
        if (strip) layout->setDropIndex(strip);
        else if (lastStrip_) layout->setDropIndex(std::nullopt);
        lastStrip_ = strip;
      }
      // Needed even with the strip unchanged, because blockDragPoint_ has moved.
      view_->update();
      return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
      updateCursor(p);
      return;
    }
    taps_.pointerMove(event->globalPosition());
    // Straight distance: a move by (2, 2) is 2.83 and stays a click, one by (3, 1) is 3.16 and
    // starts a drag.
    if (pressPoint_ && !dragStart_ && QLineF(*pressPoint_, p).length() > kPanSlop) {
      taps_.rejectGesture();
      // Starts from the press, not from the present point, so the first few pixels are part of the
      // selection; the modifiers are those of the press too.
      onPanStart(*pressPoint_, pressModifiers_);
    }
    if (dragStart_) onPanUpdate(p);
  });
}

void DocumentMouseInteractor::mouseRelease(QMouseEvent *event) {
  guarded(lcEditorGestures, "release", [&] {
    const QPointF p = event->position();
    if (blockDrag_) {
      // Cleared first, or updateCursor below would keep the dragging cursor.
      blockDrag_ = false;
      auto *layout = dynamic_cast<DefaultDocumentLayout *>(docLayout());
      const bool onStrip = layout && layout->dropIndexAt(docOffset(p)).has_value();
      if (layout) layout->endDrag(onStrip);
      updateCursor(p);
      view_->update();
      return;
    }
    // Taken now, since the lines below clear both values.
    const bool gestureEnds = pressPoint_ || dragStart_;
    if (dragStart_) {
      onDragEnd();
      // Comes after onDragEnd, so listeners find isDragging() false.
      panUpdate_->notifyListeners();
    } else if (pressPoint_) {
      taps_.pointerUp({event->globalPosition(), p});
      // A click on a checkbox item's picture ticks it.
      auto *layout = dynamic_cast<DefaultDocumentLayout *>(docLayout());
      const QPointF doc = docOffset(p);
      if (layout)
        if (auto id = layout->nodeIdAtOffset(doc))
          if (auto *state = dynamic_cast<TextComponent *>(layout->componentState(*id));
              state && state->kind() == ComponentKind::checkboxItem && state->view().checkAction) {
            // checkboxRect is relative to the row's content, hence the shift by the gutter and the
            // row's top. The box is widened by 2 pixels a side; a drag ending on it does not get
            // here.
            const QRectF box = state->checkboxRect().translated(DefaultDocumentLayout::kGutter, layout->rowRect(*id)->top());
            if (box.adjusted(-2, -2, 2, 2).contains(doc)) state->view().checkAction();
          }
    }
    pressPoint_.reset();
    if (!gestureEnds) return;
    // Read last, so it includes what the tap handlers and checkAction did to the selection.
    pointerSelection_ = context().composer().selection();
    schedulePenEnd();
  });
}

void DocumentMouseInteractor::onSelectionChange() {
  // Changes made during a press or drag are skipped; the release records the final selection.
  if (!isPointerDown() && context().composer().selection() != pointerSelection_) pointerSelection_.reset();
  schedulePenEnd();
}

void DocumentMouseInteractor::schedulePenEnd() {
  if (!onPenEndCallBack) return;
  // Each call has its own timer, so several notifications give several callbacks. The callback is
  // tested again because it may be cleared within the 100 ms; with `this` as context, a destroyed
  // interactor gets no call.
  QTimer::singleShot(100, this, [this] {
    if (onPenEndCallBack) guarded(lcEditorGestures, "pen end callback", [&] { onPenEndCallBack(); });
  });
}
