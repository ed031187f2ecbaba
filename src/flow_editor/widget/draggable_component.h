// DraggableComponent: the draggable preview of one palette entry. It draws
// the entry's body (the policy set's body with isMenu) at its own size,
// under the pointing-hand cursor. A press followed by a horizontal movement
// starts a drag: its feedback is the same body at the entry's preview size
// (its `size`) on a transparent picture made once per drag, the pointer
// keeping over the feedback's top-left corner the offset it had within this
// preview at the press. A vertical movement scrolls the scroll area the
// palette lies in instead. The preview stays in place while it is dragged.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/policy/display_item.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class FlowPolicySet;
class QDrag;

class DraggableComponent : public QWidget {
  Q_OBJECT
public:
  // The body is built here, once; `entry` is the palette entry.
  DraggableComponent(FlowPolicySet &policy, std::shared_ptr<ComponentData> entry, QWidget *parent = nullptr);

  const ComponentData &entry() const { return *entry_; }
  QString type() const { return entry_->type.value_or(QString()); }
  // Whether the entry's type has a body (an unknown type shows nothing).
  bool hasBody() const { return body_.has_value(); }
  // The drag feedback: the body at the entry's size, at `dpr` device pixels
  // per pixel, transparent around the shape.
  QPixmap feedback(qreal dpr) const;

signals:
  // A drag of the entry starts: its data, feedback and hot spot are set.
  void dragStarted(QDrag *drag);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  enum class Gesture { none, pressed, scrolling };
  void startDrag();
  // Scrolls the palette's scroll area with the pointer, now at `pointerY`.
  void scrollBy(double pointerY);

  std::shared_ptr<ComponentData> entry_;
  std::optional<DisplayItem> body_;
  Gesture gesture_ = Gesture::none;
  QPointF pressLocal_;
  QPointF pressGlobal_;
  double lastGlobalY_ = 0;
};
