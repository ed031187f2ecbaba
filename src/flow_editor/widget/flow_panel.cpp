#include "flow_editor/widget/flow_panel.h"

#include "flow_editor/policy/my_policy_set.h"

#include <QHelpEvent>
#include <QToolTip>
#include <cmath>

namespace {
constexpr int kInset = 5;
constexpr double kBottomSpace = 80;

QSize boxSize(double width, double height) {
  auto px = [](double v) { return std::isfinite(v) ? std::max(0, int(std::lround(std::min(v, 1e6)))) : 0; };
  return {px(width), px(height - kBottomSpace)};
}
}  // namespace

SimpleDiagramEditor::SimpleDiagramEditor(DiagramEditorContext &context, QWidget *parent, DiagramEditorCanvas::Trace trace)
    : QWidget(parent), editor_(new DiagramEditor(context, this, std::move(trace))) {
  editor_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
}

void SimpleDiagramEditor::resizeEvent(QResizeEvent *) {
  editor_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
}

FlowChat::FlowChat(DiagramEditorContext &context, MyPolicySet &, double width, double height, QWidget *parent)
    : QWidget(parent), editor_(new SimpleDiagramEditor(context, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setContentSize(width, height);
}

void FlowChat::setContentSize(double width, double height) {
  const QSize s = boxSize(width, height);
  setFixedSize(s);
  editor_->setGeometry(QRect(QPoint(0, 0), s));
}

void FlowChat::setTheme(const CanvasTheme &theme) { canvas()->setTheme(theme); }

void FlowChat::refresh() { canvas()->refresh(); }

DiagramEditorCanvas *FlowChat::canvas() const { return editor_->editor()->canvas(); }

bool FlowChat::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *he = static_cast<QHelpEvent *>(event);
    const QString text = canvas()->toolTipAt(canvas()->mapFrom(this, he->pos()));
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(he->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}
