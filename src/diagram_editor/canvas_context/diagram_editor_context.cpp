/*
 * Builds a layer's model and state, then wraps the same pair in a reader and a writer for the
 * policy set.
 */
#include "diagram_editor/canvas_context/diagram_editor_context.h"

#include "diagram_editor/policy/policy_set.h"

DiagramEditorContext::DiagramEditorContext(PolicySet &policySet)
    : policySet_(policySet), canvasModel_(std::make_shared<CanvasModel>(&policySet)),
      canvasState_(std::make_shared<CanvasState>()) {
  reader_ = std::make_shared<CanvasReader>(CanvasReader{std::make_shared<CanvasModelReader>(canvasModel_, canvasState_),
                                                        std::make_shared<CanvasStateReader>(canvasState_)});
  writer_ = std::make_shared<CanvasWriter>(CanvasWriter{std::make_shared<CanvasModelWriter>(canvasModel_, canvasState_),
                                                        std::make_shared<CanvasStateWriter>(canvasState_)});
  // Comes last because both facades must exist before they are handed over. The set is held by
  // reference, so it must outlive this context.
  policySet.initializePolicy(reader_, writer_);
}
