/*
 * Passes serialising and link hit tests on to the model, adding the canvas position that the hit
 * test needs.
 */
#include "diagram_editor/rw/canvas_reader.h"

QByteArray CanvasModelReader::serializeDiagram() const { return diagram_text::write(model_->getDiagram()); }

std::optional<int> CanvasModelReader::determineLinkSegmentIndex(const QString &linkId, QPointF point) const {
  return model_->getLink(linkId).determineLinkSegmentIndex(point, state_->position);
}
