#include "flow_editor/widget/flow_panel.h"

#include "flow_editor/policy/my_policy_set.h"

#include "diagram_editor/widget/layer_view.h"

#include <QEvent>

using layer_view::kInset;

SimpleDiagramEditor::SimpleDiagramEditor(DiagramEditorContext &context, QWidget *parent, DiagramEditorCanvas::Trace trace)
    : QWidget(parent), editor_(new DiagramEditor(context, this, std::move(trace))) {
  editor_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
}

void SimpleDiagramEditor::resizeEvent(QResizeEvent *) {
  editor_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
}

FlowChat::FlowChat(DiagramEditorContext &context, MyPolicySet &, double width, double height, QWidget *parent)
    : QWidget(parent), editor_(new SimpleDiagramEditor(context, this)) {
  layer_view::prepare(*this);
  setContentSize(width, height);
}

void FlowChat::setContentSize(double width, double height) {
  const QSize s = layer_view::boxSize(width, height);
  setFixedSize(s);
  // Hidden widgets get their resize events only when shown: place the whole
  // chain now so that sizes hold before the page shows the view.
  editor_->setGeometry(QRect(QPoint(0, 0), s));
  editor_->editor()->setGeometry(editor_->rect().adjusted(kInset, kInset, -kInset, -kInset));
  editor_->editor()->canvas()->setGeometry(editor_->editor()->rect());
}

void FlowChat::setTheme(const CanvasTheme &theme) { canvas()->setTheme(theme); }

void FlowChat::refresh() { canvas()->refresh(); }

DiagramEditorCanvas *FlowChat::canvas() const { return editor_->editor()->canvas(); }

bool FlowChat::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    layer_view::answerToolTip(*this, canvas(), event);
    return true;
  }
  return QWidget::event(event);
}
