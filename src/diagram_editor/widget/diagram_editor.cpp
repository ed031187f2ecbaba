/*
 * Prepares a layer's policy set on first showing, then creates a child canvas over the shared
 * model and state and keeps it at the widget's full size.
 */
#include "diagram_editor/widget/diagram_editor.h"

#include "base/guarded.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDiagramEditor, "diagram.editor", QtWarningMsg)

DiagramEditor::DiagramEditor(DiagramEditorContext &context, QWidget *parent, DiagramEditorCanvas::Trace trace)
    : QWidget(parent) {
  CanvasState &state = context.canvasState();
  if (!state.isInitialized) {
    if (trace) trace(QStringLiteral("initializeDiagramEditor"));
    guarded(lcDiagramEditor, "initializeDiagramEditor", [&] { context.policySet().initializeDiagramEditor(); });
    state.isInitialized = true;
  }
  // Created after the initialisation, and `trace` is moved only here because the call above still
  // uses it.
  canvas_ = new DiagramEditorCanvas(context.policySet(), context.sharedModel(), context.sharedState(), this,
                                    std::move(trace));
  canvas_->setGeometry(rect());
}

void DiagramEditor::resizeEvent(QResizeEvent *) { canvas_->setGeometry(rect()); }
