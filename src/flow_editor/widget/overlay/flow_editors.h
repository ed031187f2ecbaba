// The flowchart's inline editors as child widgets of the canvas: the factory
// the canvas makes them with (a ComponentText for "componentText", a LinkText
// for "linkText"), and what both editors share: the deferred focus request
// and the check that their component or link is still the model's.
#pragma once
#include "diagram_editor/widget/diagram_editor_canvas.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class FlowPolicySet;

namespace flow {

// Gives the canvas the flowchart's editors over `set` (which may go first).
void installEditors(DiagramEditorCanvas &canvas, FlowPolicySet &set);

// Asks for the focus for `field` focusDelay ms after each request unless it
// has it already; only while the field's window (the page's, for a canvas
// inside a graphics proxy) is active and no popup, modal window or dialog
// layer is open over it.
class FocusRequest : public QObject {
  Q_OBJECT
public:
  static inline int focusDelay = 100;
  explicit FocusRequest(QWidget *field);
  void request();
  bool isPending() const { return timer_.isActive(); }
  // Whether the field may take the focus now.
  static bool mayTakeFocus(const QWidget *field);

private:
  void grant();
  QPointer<QWidget> field_;
  QTimer timer_{this};  // a child: tools that wait for short timers see it
};

}  // namespace flow
