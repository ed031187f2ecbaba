// Read access to one diagram layer, handed to its policy set. Readers share
// ownership of the model and state, so a facade kept by a policy set never
// outlives what it reads.
#pragma once
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/canvas_state.h"

class CanvasStateReader {
public:
  explicit CanvasStateReader(std::shared_ptr<CanvasState> state) : state_(std::move(state)) {}
  QPointF position() const { return state_->position; }
  double scale() const { return 1.0; }
  QRgb color() const { return state_->color; }
  bool isCtrlPress() const { return state_->isCtrlPress; }
  // The rubber band's corners; (0, 0) at rest.
  QPointF startPosition() const { return state_->startPosition; }
  QPointF endPosition() const { return state_->endPosition; }
  const QString &editorType() const { return state_->editorType; }
  // Diagram -> canvas view: point x scale + position; and back.
  QPointF toCanvasCoordinates(QPointF p) const { return p * scale() + position(); }
  QPointF fromCanvasCoordinates(QPointF p) const { return (p - position()) / scale(); }

private:
  std::shared_ptr<CanvasState> state_;
};

class CanvasModelReader {
public:
  CanvasModelReader(std::shared_ptr<CanvasModel> model, std::shared_ptr<CanvasState> state)
      : model_(std::move(model)), state_(std::move(state)) {}

  ComponentData &getComponent(const QString &id) const { return model_->getComponent(id); }
  LinkData &getLink(const QString &id) const { return model_->getLink(id); }
  // The live maps: do not add or remove while iterating.
  const CanvasModel::ComponentMap &getAllComponents() const { return model_->components(); }
  const CanvasModel::LinkMap &getAllLinks() const { return model_->links(); }
  // Where the components lie, while that still finds each (CanvasModel::placesNear).
  std::shared_ptr<const CanvasModel::Places> placesNear() const { return model_->placesNear(); }
  // The layer text (UTF-8); DiagramFormatError (a non-finite real) and no text on failure.
  QByteArray serializeDiagram() const;
  // 1 when the point lies on the link's hit band; DiagramModelError for an absent link.
  std::optional<int> determineLinkSegmentIndex(const QString &linkId, QPointF point) const;

private:
  std::shared_ptr<CanvasModel> model_;
  std::shared_ptr<CanvasState> state_;
};

struct CanvasReader {
  std::shared_ptr<CanvasModelReader> model;
  std::shared_ptr<CanvasStateReader> state;
};
