#include "diagram_editor/widget/layer_view.h"

#include "diagram_editor/widget/diagram_editor_canvas.h"

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>

LayerView::LayerView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

QSize LayerView::boxSize(double width, double height) {
  auto px = [](double v) { return std::isfinite(v) ? std::max(0, int(std::lround(std::min(v, 1e6)))) : 0; };
  return {px(width), px(height - 80)};
}

void LayerView::setContentSize(double width, double height) {
  const QSize s = boxSize(width, height);
  setFixedSize(s);
  placeContent(s);
}

bool LayerView::event(QEvent *event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto *he = static_cast<QHelpEvent *>(event);
  DiagramEditorCanvas *c = canvas();
  const QString text = c ? c->toolTipAt(c->mapFrom(this, he->pos())) : QString();
  if (text.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(he->globalPos(), text, this);
  return true;
}
