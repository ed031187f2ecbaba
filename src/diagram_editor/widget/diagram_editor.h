// The view of one diagram layer: runs the policy set's initialisation once
// per context (the first time any editor view shows it) and holds the canvas
// filling its whole area.
#pragma once
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"

#include <QWidget>

class DiagramEditor : public QWidget {
  Q_OBJECT
public:
  // The context must outlive nothing: the canvas shares its model and state
  // and stops calling a policy set that is gone.
  explicit DiagramEditor(DiagramEditorContext &context, QWidget *parent = nullptr,
                         DiagramEditorCanvas::Trace trace = {});

  DiagramEditorCanvas *canvas() const { return canvas_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  DiagramEditorCanvas *canvas_ = nullptr;
};
