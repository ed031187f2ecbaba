#include "flow_editor/widget/flow_panel.h"

#include "flow_editor/policy/my_policy_set.h"
#include "flow_editor/widget/overlay/flow_editors.h"
#include "flow_editor/widget/palette_drop_target.h"

constexpr int kInset = LayerView::kInset;

FlowChat::FlowChat(DiagramEditorContext &context, MyPolicySet &policySet, double width, double height, QWidget *parent)
    : LayerView(parent), editor_(new SimpleDiagramEditor(context, this)) {
  new PaletteDropTarget(policySet, *canvas());
  flow::installEditors(*canvas(), policySet);
  setContentSize(width, height);
}

void FlowChat::placeContent(const QSize &box) {
  editor_->setGeometry(QRect(QPoint(0, 0), box));
  editor_->editor()->setGeometry(editor_->rect().adjusted(kInset, kInset, -kInset, -kInset));
  editor_->editor()->canvas()->setGeometry(editor_->editor()->rect());
}

void FlowChat::setTheme(const CanvasTheme &theme) { canvas()->setTheme(theme); }

void FlowChat::refresh() { canvas()->refresh(); }

DiagramEditorCanvas *FlowChat::canvas() const { return editor_->editor()->canvas(); }
