// One diagram layer: its model, its view state and the policy set it was made
// for. Construction hands the policy set a new reader and writer, so a set
// given to a second context works on that context's empty layer from then on.
#pragma once
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/canvas_state.h"

class PolicySet;
struct CanvasReader;
struct CanvasWriter;

class DiagramEditorContext {
public:
  explicit DiagramEditorContext(PolicySet &policySet);

  PolicySet &policySet() const { return policySet_; }
  CanvasModel &canvasModel() const { return *canvasModel_; }
  CanvasState &canvasState() const { return *canvasState_; }
  // For views that may outlive the context.
  const std::shared_ptr<CanvasModel> &sharedModel() const { return canvasModel_; }
  const std::shared_ptr<CanvasState> &sharedState() const { return canvasState_; }
  const std::shared_ptr<CanvasReader> &reader() const { return reader_; }
  const std::shared_ptr<CanvasWriter> &writer() const { return writer_; }

private:
  PolicySet &policySet_;
  std::shared_ptr<CanvasModel> canvasModel_;
  std::shared_ptr<CanvasState> canvasState_;
  std::shared_ptr<CanvasReader> reader_;
  std::shared_ptr<CanvasWriter> writer_;
};
