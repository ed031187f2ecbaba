// The editor's pointer layer: presses, double and triple clicks and drags
// become selections in the composer; dragging near the top or bottom of the
// enclosing scroll view scrolls it; the gutter's handle drags blocks; the
// check box of a checkbox item ticks it; the mouse cursor follows what lies
// under the pointer. Driven by the editor view's mouse events.
#pragma once
#include "base/notifier.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/view/multi_tap_gesture.h"

#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>
#include <optional>

class EditorView;
class QMouseEvent;

struct AxisOffset {
  int leading = 0;
  int trailing = 0;
  friend bool operator==(const AxisOffset &a, const AxisOffset &b) {
    return a.leading == b.leading && a.trailing == b.trailing;
  }
  QString toString() const {
    return QStringLiteral("[AxisOffset] - leading: %1, trailing: %2").arg(leading).arg(trailing);
  }
};
inline size_t qHash(const AxisOffset &a, size_t seed = 0) { return qHash(a.leading, seed) ^ qHash(a.trailing, seed); }

class DocumentMouseInteractor : public QObject {
  Q_OBJECT
public:
  static constexpr qreal kPanSlop = 3;

  DocumentMouseInteractor(EditorView *view, std::function<EditContext &()> editContext, Notifier *panUpdate);

  std::function<void(const TapDownDetails &)> onTapCallBack;
  std::function<void()> onPenEndCallBack;
  const AxisOffset autoScrollBoundary{100, 100};

  // Events of the view; each answers nothing and never throws.
  void mousePress(QMouseEvent *event);
  void mouseMove(QMouseEvent *event);
  void mouseRelease(QMouseEvent *event);
  // The composer notified: onPenEndCallBack follows 100 ms later, as it
  // does after the release that ends a press or a drag.
  void onSelectionChange();
  // The selection the last press or drag left at its release, while the
  // composer still holds it; none once anything else changed the selection.
  const std::optional<DocumentSelection> &pointerSelection() const { return pointerSelection_; }

  SelectionType selectionType() const { return selectionType_; }
  bool isDragging() const { return dragStart_.has_value(); }
  // A button is down on the view (a press, a selection drag or a block drag).
  bool isPointerDown() const { return pressPoint_.has_value() || dragStart_.has_value() || blockDrag_; }
  bool isBlockDragging() const { return blockDrag_; }
  QPointF blockDragPoint() const { return blockDragPoint_; }
  QPointF blockDragAnchor() const { return blockDragAnchor_; }
  TapSequenceGestureRecognizer &tapRecognizer() { return taps_; }

private:
  EditContext &context() { return editContext_(); }
  DocumentLayout *docLayout();
  QPointF docOffset(QPointF viewPoint) const;

  void onTapDown(const TapDownDetails &details);
  void onDoubleTapDown(const TapDownDetails &details);
  void onTripleTapDown(const TapDownDetails &details);
  void selectPosition(const DocumentPosition &position);
  DocumentNodePtr getNodeNearBy(QPointF docPoint);
  void requestFocus();

  void onPanStart(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
  void onPanUpdate(QPointF viewPoint);
  void onDragEnd();
  void updateDragSelection();
  void selectRegion(QPointF start, QPointF end);
  void scrollIfNearBoundary();
  void onTick();
  void schedulePenEnd();
  void updateCursor(QPointF viewPoint);

  EditorView *view_;
  std::function<EditContext &()> editContext_;
  Notifier *panUpdate_;
  TapSequenceGestureRecognizer taps_;
  SelectionType selectionType_ = SelectionType::position;
  // Press and drag.
  std::optional<QPointF> pressPoint_;  // view coordinates of the press, until a drag starts or release
  Qt::KeyboardModifiers pressModifiers_;
  std::optional<QPointF> dragStart_;   // layout coordinates
  std::optional<QPointF> dragEnd_;      // view coordinates of the pointer; moves with the scrolling
  bool expandSelection_ = false;
  bool scrollingUp_ = false;
  bool scrollingDown_ = false;
  QTimer ticker_;
  // Block drag by the gutter handle.
  bool blockDrag_ = false;
  QPointF blockDragPoint_;
  QPointF blockDragAnchor_;
  std::optional<int> lastStrip_;
  std::optional<DocumentSelection> pointerSelection_;
};
