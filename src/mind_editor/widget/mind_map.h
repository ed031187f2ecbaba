// The mind-map layer's views. MindMap is the widget the note page embeds: a
// box of the page's content width and its height minus 80, holding a
// SimpleMindEditor, which shows the layer's DiagramEditor inset by 5 on every
// side while the map has its root "111111", and nothing otherwise (a broken
// map is shown empty, not repaired). Nothing is filled behind the diagram.
#pragma once
#include "diagram_editor/widget/diagram_editor.h"
#include "diagram_editor/widget/layer_view.h"

class MindPolicySet;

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
