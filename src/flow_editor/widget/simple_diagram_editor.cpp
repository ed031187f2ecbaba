/*
 * Creates the diagram editor as the host's child and insets it by kInset on all four sides.
 */
#include "flow_editor/widget/simple_diagram_editor.h"

SimpleDiagramEditor::SimpleDiagramEditor(DiagramEditorContext &context, QWidget *parent, DiagramEditorCanvas::Trace trace)
    : LayerHost(parent), editor_(new DiagramEditor(context, this, std::move(trace))) {
  editor_->setGeometry(rect().adjusted(LayerView::kInset, LayerView::kInset, -LayerView::kInset, -LayerView::kInset));
}
