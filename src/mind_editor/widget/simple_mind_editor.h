// SimpleMindEditor: the mind-map layer's host, which shows the layer's
// DiagramEditor while the map has its root "111111", and nothing otherwise
// (MindMap holds one).
#pragma once
#include "diagram_editor/widget/diagram_editor.h"
#include "diagram_editor/widget/layer_view.h"

#include <memory>

class SimpleMindEditor : public LayerHost {
  Q_OBJECT
public:
  SimpleMindEditor(DiagramEditorContext &context, QWidget *parent = nullptr, DiagramEditorCanvas::Trace trace = {});
  ~SimpleMindEditor() override;

  // None while the map has no root.
  DiagramEditor *editor() const override { return editor_; }
  void setTheme(const CanvasTheme &theme) override;
  // Shows or drops the editor as the root comes and goes.
  void sync() override;

private:
  DiagramEditorContext &context_;
  std::shared_ptr<CanvasModel> model_;
  Notifier::Handle handle_ = 0;
  DiagramEditorCanvas::Trace trace_;
  CanvasTheme theme_;
  DiagramEditor *editor_ = nullptr;
  bool scheduled_ = false;
};
