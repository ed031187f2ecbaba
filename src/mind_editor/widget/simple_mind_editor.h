// SimpleMindEditor: the mind-map layer's DiagramEditor inset by 5 on every
// side of this widget while the map has its root "111111", and nothing
// otherwise (MindMap holds one).
#pragma once
#include "diagram_editor/widget/diagram_editor.h"

#include <QWidget>
#include <memory>

class SimpleMindEditor : public QWidget {
  Q_OBJECT
public:
  SimpleMindEditor(DiagramEditorContext &context, QWidget *parent = nullptr, DiagramEditorCanvas::Trace trace = {});
  ~SimpleMindEditor() override;

  // None while the map has no root.
  DiagramEditor *editor() const { return editor_; }
  void setTheme(const CanvasTheme &theme);
  // Shows or drops the editor as the root comes and goes.
  void sync();
  // Sizes the editor and its canvas to this view, shown or not.
  void place();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  DiagramEditorContext &context_;
  std::shared_ptr<CanvasModel> model_;
  Notifier::Handle handle_ = 0;
  DiagramEditorCanvas::Trace trace_;
  CanvasTheme theme_;
  DiagramEditor *editor_ = nullptr;
  bool scheduled_ = false;
};
