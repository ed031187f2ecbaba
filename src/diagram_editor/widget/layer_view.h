// What the flowchart and mind-map layer views share: their box (the page's
// content width by its height minus 80), the inset of the editor inside it,
// and the tooltip that the page sends to the layer widget.
#pragma once
#include <QSize>

class QEvent;
class QWidget;
class DiagramEditorCanvas;

namespace layer_view {

constexpr int kInset = 5;

QSize boxSize(double width, double height);
// Nothing is filled behind the diagram (the layers beneath show through),
// and touch is accepted so that a graphics proxy passes it on to the canvas.
void prepare(QWidget &view);
// Answers a ToolTip event sent to `view` from the canvas's display list
// (nothing shown while there is no canvas).
void answerToolTip(QWidget &view, DiagramEditorCanvas *canvas, QEvent *event);

}  // namespace layer_view
