// The mind-map layer's views. MindMap is the widget the note page embeds: a
// box of the page's content width and its height minus 80, holding a
// SimpleMindEditor, which shows the layer's DiagramEditor inset by 5 on every
// side while the map has its root "111111", and nothing otherwise (a broken
// map is shown empty, not repaired). Nothing is filled behind the diagram.
#pragma once
#include "diagram_editor/widget/layer_view.h"
#include "mind_editor/widget/simple_mind_editor.h"

class MindPolicySet;

class MindMap : public LayerView {
  Q_OBJECT
public:
  // `context` is the layer's context made for `policySet`; both must live as
  // long as this view.
  MindMap(DiagramEditorContext &context, MindPolicySet &policySet, double width, double height,
          QWidget *parent = nullptr);

  void setTheme(const CanvasTheme &theme) override;
  void refresh() override;
  // None while the map has no root.
  DiagramEditorCanvas *canvas() const override;

protected:
  void placeContent(const QSize &box) override;

private:
  SimpleMindEditor *editor_ = nullptr;
};
