// The diagram layer view the note page embeds, one class for the flowchart
// and the mind map. Its box is the page's content width by its height minus
// 80; its host shows the layer's editor inside it, inset by kInset on every
// side; nothing is filled behind the diagram (the layers beneath show
// through), touch is accepted so that a graphics proxy passes it on to the
// canvas, and a ToolTip event sent to the view is answered from the canvas's
// display list. Diagram point (x, y) lies at (x + 5, y + 5) of the view.
#pragma once
#include "diagram_editor/widget/diagram_editor.h"

#include <QWidget>

// What a layer view holds: the layer's DiagramEditor inset by LayerView::kInset
// on every side of the host, or nothing while the layer has nothing to show.
class LayerHost : public QWidget {
  Q_OBJECT
public:
  using QWidget::QWidget;
  // None while nothing is shown.
  virtual DiagramEditor *editor() const = 0;
  virtual void setTheme(const CanvasTheme &theme) = 0;
  // Shows or drops the editor as the layer's model asks (the flowchart always shows one).
  virtual void sync() {}
  // Sizes the editor and its canvas to this host, shown or not.
  void place();

protected:
  void resizeEvent(QResizeEvent *event) override;
};

class LayerView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kInset = 5;
  // The box for a content size (width x (height - 80), whole pixels, never negative).
  static QSize boxSize(double width, double height);

  // The page's content size: the view becomes width x (height - 80).
  void setContentSize(double width, double height);
  void setTheme(const CanvasTheme &theme);
  // After a change of the policy set's flags that notifies nothing (the grid).
  void refresh();
  // None while nothing is shown.
  DiagramEditorCanvas *canvas() const;

protected:
  explicit LayerView(QWidget *parent);
  // The layer's host, a child of this view; set once by the constructor of
  // the layer's view, before its content size.
  void setHost(LayerHost *host) { host_ = host; }
  bool event(QEvent *event) override;

private:
  LayerHost *host_ = nullptr;
};
