#include "flow_editor/widget/simple_diagram_editor.h"

#include "diagram_editor/widget/layer_view.h"

SimpleDiagramEditor::SimpleDiagramEditor(DiagramEditorContext &context, QWidget *parent, DiagramEditorCanvas::Trace trace)
    : QWidget(parent), editor_(new DiagramEditor(context, this, std::move(trace))) {
  editor_->setGeometry(rect().adjusted(LayerView::kInset, LayerView::kInset, -LayerView::kInset, -LayerView::kInset));
}

void SimpleDiagramEditor::resizeEvent(QResizeEvent *) {
  editor_->setGeometry(rect().adjusted(LayerView::kInset, LayerView::kInset, -LayerView::kInset, -LayerView::kInset));
}
