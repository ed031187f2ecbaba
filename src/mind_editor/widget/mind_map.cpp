#include "mind_editor/widget/mind_map.h"

#include "mind_editor/policy/mind_policy_set.h"

MindMap::MindMap(DiagramEditorContext &context, MindPolicySet &, double width, double height, QWidget *parent)
    : LayerView(parent), editor_(new SimpleMindEditor(context, this)) {
  setContentSize(width, height);
}

void MindMap::placeContent(const QSize &box) {
  editor_->setGeometry(QRect(QPoint(0, 0), box));
  editor_->place();
}

void MindMap::setTheme(const CanvasTheme &theme) { editor_->setTheme(theme); }

void MindMap::refresh() {
  editor_->sync();
  if (auto *c = canvas()) c->refresh();
}

DiagramEditorCanvas *MindMap::canvas() const { return editor_->editor() ? editor_->editor()->canvas() : nullptr; }
