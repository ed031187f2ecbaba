/*
 * Creates the inline text editors on demand and moves the keyboard focus to them after a short
 * delay. The factory looks the requested id up in the set's current model and returns null when
 * the set, the entry or its dynamic data is missing. A focus request runs through a timer to
 * grant(), which tests the conditions at that later moment. For a field embedded in a graphics
 * scene, both the test and the grant go through the view that shows it.
 */
#include "flow_editor/widget/overlay/flow_editors.h"

#include "base/guarded.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/overlay/component_text.h"
#include "flow_editor/widget/overlay/link_text.h"
#include "ui_kit/dialog_service.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFlowEditors, "flow.editors", QtWarningMsg)

namespace flow {

namespace {
// The visible view that shows a widget embedded in a graphics scene.
QGraphicsView *hostView(const QWidget *w) {
  // The proxy belongs to the top widget of the embedded tree, so a nested field has to ask
  // window() for it.
  const QGraphicsProxyWidget *proxy = w->window()->graphicsProxyWidget();
  if (!proxy || !proxy->scene()) return nullptr;
  for (QGraphicsView *v : proxy->scene()->views())
    if (v->isVisible()) return v;
  return nullptr;
}
}  // namespace

void installEditors(DiagramEditorCanvas &canvas, FlowPolicySet &set) {
  canvas.setWidgetFactory([set = QPointer<FlowPolicySet>(&set)](const WidgetRequest &r, QWidget *parent) -> QWidget * {
    if (!set || !set->isInitialized()) return nullptr;
    if (r.kind == FlowComponentWidgetsPolicy::kTextKind) {
      auto c = set->canvasReader().model->getAllComponents().value(r.id);
      return c && c->hasDynamicData() ? new ComponentText(*set, std::move(c), parent) : nullptr;
    }
    if (r.kind == FlowLinkWidgetsPolicy::kTextKind) {
      auto l = set->canvasReader().model->getAllLinks().value(r.id);
      const auto *canvas = qobject_cast<DiagramEditorCanvas *>(parent);
      return l ? new LinkText(*set, std::move(l), canvas ? canvas->theme().surface : 0xFF000000, parent) : nullptr;
    }
    return nullptr;
  });
}

FocusRequest::FocusRequest(QWidget *field) : QObject(field), field_(field) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, guard(lcFlowEditors, "editor focus request", [this] { grant(); }));
}

// Starting a running timer restarts it, so a burst of requests ends in one grant, counted from the
// last request.
void FocusRequest::request() { timer_.start(focusDelay); }

bool FocusRequest::mayTakeFocus(const QWidget *field) {
  if (!field || !field->isVisible()) return false;
  const QWidget *host = field->window();
  // An embedded field's window() is the page inside the scene; whether the user is in it is
  // decided by the view's top-level window.
  if (QGraphicsView *view = hostView(field)) host = view->window();
  if (!host->isActiveWindow()) return false;
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
  return !DialogOverlay::isOpenOver(host);
}

void FocusRequest::grant() {
  if (!field_ || field_->hasFocus() || !mayTakeFocus(field_)) return;
  // Inside a page the view and the layer's proxy take the focus first.
  if (QGraphicsView *view = hostView(field_)) {
    if (!view->hasFocus()) view->setFocus(Qt::OtherFocusReason);
    if (QGraphicsProxyWidget *proxy = field_->window()->graphicsProxyWidget(); proxy && !proxy->hasFocus())
      proxy->setFocus(Qt::OtherFocusReason);
  }
  field_->setFocus(Qt::OtherFocusReason);
}

}  // namespace flow
