#include "diagram_editor/widget/layer_view.h"

#include "diagram_editor/widget/diagram_editor_canvas.h"

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>

namespace layer_view {

QSize boxSize(double width, double height) {
  auto px = [](double v) { return std::isfinite(v) ? std::max(0, int(std::lround(std::min(v, 1e6)))) : 0; };
  return {px(width), px(height - 80)};
}

void prepare(QWidget &view) {
  view.setAttribute(Qt::WA_AcceptTouchEvents);
  view.setAttribute(Qt::WA_TranslucentBackground);
  view.setAttribute(Qt::WA_NoSystemBackground);
  view.setAutoFillBackground(false);
}

void answerToolTip(QWidget &view, DiagramEditorCanvas *canvas, QEvent *event) {
  auto *he = static_cast<QHelpEvent *>(event);
  const QString text = canvas ? canvas->toolTipAt(canvas->mapFrom(&view, he->pos())) : QString();
  if (text.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(he->globalPos(), text, &view);
}

}  // namespace layer_view
