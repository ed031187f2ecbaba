// SimpleDiagramEditor: the flowchart layer's DiagramEditor inset by 5 on every
// side of this widget (FlowChat holds one).
#pragma once
#include "diagram_editor/widget/diagram_editor.h"

#include <QWidget>

class SimpleDiagramEditor : public QWidget {
  Q_OBJECT
public:
  explicit SimpleDiagramEditor(DiagramEditorContext &context, QWidget *parent = nullptr,
                               DiagramEditorCanvas::Trace trace = {});
  DiagramEditor *editor() const { return editor_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  DiagramEditor *editor_ = nullptr;
};
