#include "mind_editor/widget/mind_map.h"

#include "mind_editor/policy/mind_policy_set.h"

constexpr int kInset = LayerView::kInset;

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
    place();
    editor_->show();
  } else if (!hasRoot && editor_) {
    // Later: this may run inside an event of the editor's own canvas.
    editor_->hide();
    editor_->deleteLater();
    editor_ = nullptr;
  }
}

void SimpleMindEditor::setTheme(const CanvasTheme &theme) {
  theme_ = theme;
  if (editor_) editor_->canvas()->setTheme(theme);
}

void SimpleMindEditor::resizeEvent(QResizeEvent *) { place(); }

void SimpleMindEditor::place() {
  if (!editor_) return;
  editor_->setGeometry(rect().adjusted(kInset, kInset, -kInset, -kInset));
  editor_->canvas()->setGeometry(editor_->rect());
}

MindMap::MindMap(DiagramEditorContext &context, MindPolicySet &, double width, double height, QWidget *parent)
    : LayerView(parent), editor_(new SimpleMindEditor(context, this)) {
  setContentSize(width, height);
}

void MindMap::placeContent(const QSize &box) {
  editor_->setGeometry(QRect(QPoint(0, 0), box));
  editor_->place();
}

void MindMap::setTheme(const CanvasTheme &theme) { editor_->setTheme(theme); }

void MindMap::refresh() {
  editor_->sync();
  if (auto *c = canvas()) c->refresh();
}

DiagramEditorCanvas *MindMap::canvas() const { return editor_->editor() ? editor_->editor()->canvas() : nullptr; }
