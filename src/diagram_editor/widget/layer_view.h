// What the flowchart and mind-map layer views share: the widget the note page
// embeds for a diagram layer. Its box is the page's content width by its
// height minus 80, the editor sits inside it inset by kInset on every side,
// nothing is filled behind the diagram (the layers beneath show through),
// touch is accepted so that a graphics proxy passes it on to the canvas, and
// a ToolTip event sent to the view is answered from the canvas's display list.
#pragma once
#include <QWidget>

struct CanvasTheme;
class DiagramEditorCanvas;

class LayerView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kInset = 5;
  // The box for a content size (width x (height - 80), whole pixels, never negative).
  static QSize boxSize(double width, double height);

  // The page's content size: the view becomes width x (height - 80).
  void setContentSize(double width, double height);
  virtual void setTheme(const CanvasTheme &theme) = 0;
  // After a change of the policy set's flags that notifies nothing (the grid).
  virtual void refresh() = 0;
  // None while nothing is shown.
  virtual DiagramEditorCanvas *canvas() const = 0;

protected:
  explicit LayerView(QWidget *parent);
  bool event(QEvent *event) override;
  // Sizes the inner views to the box, shown or not (hidden widgets get their
  // resize events only when shown).
  virtual void placeContent(const QSize &box) = 0;
};
