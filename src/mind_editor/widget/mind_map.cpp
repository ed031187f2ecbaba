#include "mind_editor/widget/mind_map.h"

#include "mind_editor/policy/mind_policy_set.h"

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

SimpleMindEditor::SimpleMindEditor(DiagramEditorContext &context, QWidget *parent, DiagramEditorCanvas::Trace trace)
    : QWidget(parent), context_(context), model_(context.sharedModel()), trace_(std::move(trace)) {
  handle_ = model_->addListener([this] {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
  });
  sync();
}

SimpleMindEditor::~SimpleMindEditor() { model_->removeListener(handle_); }

void SimpleMindEditor::sync() {
  scheduled_ = false;
  const bool hasRoot = model_->findComponent(QStringLiteral("111111")) != nullptr;
  if (hasRoot && !editor_) {
    editor_ = new DiagramEditor(context_, this, trace_);
    editor_->canvas()->setTheme(theme_);
    editor_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
    editor_->show();
  } else if (!hasRoot && editor_) {
    delete editor_;
    editor_ = nullptr;
  }
}

void SimpleMindEditor::setTheme(const CanvasTheme &theme) {
  theme_ = theme;
  if (editor_) editor_->canvas()->setTheme(theme);
}

void SimpleMindEditor::resizeEvent(QResizeEvent *) {
  if (editor_) editor_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
}

MindMap::MindMap(DiagramEditorContext &context, MindPolicySet &, double width, double height, QWidget *parent)
    : QWidget(parent), editor_(new SimpleMindEditor(context, this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setContentSize(width, height);
}

void MindMap::setContentSize(double width, double height) {
  const QSize s = boxSize(width, height);
  setFixedSize(s);
  editor_->setGeometry(QRect(QPoint(0, 0), s));
}

void MindMap::setTheme(const CanvasTheme &theme) { editor_->setTheme(theme); }

void MindMap::refresh() {
  editor_->sync();
  if (auto *c = canvas()) c->refresh();
}

DiagramEditorCanvas *MindMap::canvas() const { return editor_->editor() ? editor_->editor()->canvas() : nullptr; }

bool MindMap::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *he = static_cast<QHelpEvent *>(event);
    auto *c = canvas();
    const QString text = c ? c->toolTipAt(c->mapFrom(this, he->pos())) : QString();
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(he->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}
