/*
 * Keeps a DiagramEditor in place while the model has its root component: a model notification
 * queues sync(), which creates the editor, or hides it and deletes it later.
 */
#include "mind_editor/widget/simple_mind_editor.h"

#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/mind_overlay_widgets.h"

SimpleMindEditor::SimpleMindEditor(DiagramEditorContext &context, QWidget *parent, DiagramEditorCanvas::Trace trace)
    : LayerHost(parent), context_(context), model_(context.sharedModel()), trace_(std::move(trace)) {
  handle_ = model_->addListener([this] {
    if (scheduled_) return;
    scheduled_ = true;
    // Queued, so a burst of model changes costs one sync(); since sync() clears the flag first, a
    // change after that queues the next one.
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
    if (auto *policy = dynamic_cast<MindPolicySet *>(&context_.policySet()))
      editor_->canvas()->setWidgetFactory(mind_overlays::widgetFactory(*policy));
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
  // Kept even without an editor, because sync() hands it to the next one it creates.
  theme_ = theme;
  if (editor_) editor_->canvas()->setTheme(theme);
}
