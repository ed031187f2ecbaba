// The flowchart layer's views. FlowChat is the widget the note page embeds:
// a box of the page's content width and its height minus 80, holding a
// SimpleDiagramEditor, which shows the layer's DiagramEditor inset by 5 on
// every side. Diagram point (x, y) lies at (x + 5, y + 5) of the FlowChat.
// Nothing is filled behind the diagram: the layers beneath show through.
// Its canvas takes shapes dragged from the palette (PaletteDropTarget).
#pragma once
#include "diagram_editor/widget/layer_view.h"
#include "flow_editor/widget/simple_diagram_editor.h"

class MyPolicySet;

class FlowChat : public LayerView {
  Q_OBJECT
public:
  // `context` is the layer's context made for `policySet`; both must live as
  // long as this view (the note page controller keeps them per open note).
  FlowChat(DiagramEditorContext &context, MyPolicySet &policySet, double width, double height,
           QWidget *parent = nullptr);

  void setTheme(const CanvasTheme &theme) override;
  void refresh() override;
  DiagramEditorCanvas *canvas() const override;

protected:
  void placeContent(const QSize &box) override;

private:
  SimpleDiagramEditor *editor_ = nullptr;
};
