// SimpleDiagramEditor: the flowchart layer's host, which always shows the
// layer's DiagramEditor (FlowLayerView holds one).
#pragma once
#include "diagram_editor/widget/diagram_editor.h"
#include "diagram_editor/widget/layer_view.h"

class SimpleDiagramEditor : public LayerHost {
  Q_OBJECT
public:
  explicit SimpleDiagramEditor(DiagramEditorContext &context, QWidget *parent = nullptr,
                               DiagramEditorCanvas::Trace trace = {});
  DiagramEditor *editor() const override { return editor_; }
  void setTheme(const CanvasTheme &theme) override { editor_->canvas()->setTheme(theme); }

private:
  DiagramEditor *editor_ = nullptr;
};
