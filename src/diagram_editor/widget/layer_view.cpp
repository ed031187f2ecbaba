/*
 * Keeps a diagram editor fitted inside a box of the page's content size and answers tooltips for
 * it. Setting the content size fixes the view, gives the host the same rectangle and places the
 * editor at once; later resizes of the host run the same placement. The host is used without a
 * null check, so it must be set before these calls.
 */
#include "diagram_editor/widget/layer_view.h"

#include "diagram_editor/widget/diagram_editor.h"

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>

void LayerHost::place() {
  DiagramEditor *e = editor();
  if (!e) return;
  constexpr int k = LayerView::kInset;
  e->setGeometry(rect().adjusted(k, k, -k, -k));
  e->canvas()->setGeometry(e->rect());
}

void LayerHost::resizeEvent(QResizeEvent *) { place(); }

LayerView::LayerView(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
}

QSize LayerView::boxSize(double width, double height) {
  // NaN and infinity become 0, and the cap at 1e6 keeps the cast inside int. A content size of
  // 400.4 x 50 gives 400 x 0, since 50 - 80 is negative.
  auto px = [](double v) { return std::isfinite(v) ? std::max(0, int(std::lround(std::min(v, 1e6)))) : 0; };
  return {px(width), px(height - 80)};
}

// Sizes the host to the box, shown or not (hidden widgets get their resize
// events only when shown).
void LayerView::setContentSize(double width, double height) {
  const QSize s = boxSize(width, height);
  setFixedSize(s);
  host_->setGeometry(QRect(QPoint(0, 0), s));
  host_->place();
}

void LayerView::setTheme(const CanvasTheme &theme) { host_->setTheme(theme); }

void LayerView::refresh() {
  host_->sync();
  if (auto *c = canvas()) c->refresh();
}

DiagramEditorCanvas *LayerView::canvas() const {
  DiagramEditor *e = host_->editor();
  return e ? e->canvas() : nullptr;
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
