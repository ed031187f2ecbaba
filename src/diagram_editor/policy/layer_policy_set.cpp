/*
 * Keeps the state that both editors' policy sets share and turns two-finger gestures on the empty
 * canvas into a single callback. A pinch is gathered in three steps: the start stores the focal
 * point, updates overwrite scale and offset, and the end hands them on and resets them. Highlights
 * live in the style records, while a set of ids remembers which ones were shown through this
 * class.
 */
#include "diagram_editor/policy/layer_policy_set.h"

#include <cmath>
#include <utility>

#include "diagram_editor/utils/grid_item.h"

LayerPolicySet::LayerPolicySet(QObject *parent) : PolicySet(parent) {}

void LayerPolicySet::initializeDiagramEditor() { canvasWriter().state->setCanvasColor(0xFFFFFFFF); }

Descriptors LayerPolicySet::showCustomWidgetsOnCanvasBackground(const BuildContext &context) {
  Descriptors d;
  if (isGridShown_) d.items.push_back(grid_item::make(context, canvasReader().state->position()));
  return d;
}

void LayerPolicySet::onCanvasScaleStart(const ScaleStartDetails &details) {
  if (details.pointerCount == 2) setPinchStartFocalPoint(details.focalPoint);
}

void LayerPolicySet::onCanvasScaleUpdate(const ScaleUpdateDetails &details) {
  if (details.pointerCount != 2) return;
  if (!std::isfinite(details.scale) || !std::isfinite(details.focalPoint.x()) || !std::isfinite(details.focalPoint.y()))
    return;  // the last good values stay
  // The offset is the total since the start, not a step: a focal point that went from (100, 100)
  // to (130, 90) gives (30, -10), so a lost update does no harm.
  setPinch(details.scale, details.focalPoint - pinchStartFocalPoint());
}

// The pinch is handed on when it ends with one finger left.
void LayerPolicySet::onCanvasScaleEnd(const ScaleEndDetails &details) {
  // Any other count leaves the pinch values as they are, without a callback or a reset.
  if (details.pointerCount != 1) return;
  if (scaleAndPositionCallback()) scaleAndPositionCallback()(pinchScale(), pinchOffset());
  resetPinch();
}

QByteArray LayerPolicySet::serialize() const { return canvasReader().model->serializeDiagram(); }

void LayerPolicySet::hideComponentOption() {
  selectedComponentId_.reset();
  refresh();
}

void LayerPolicySet::hideAllHighlights() {
  canvasWriter().model->hideAllLinkJoints();
  hideComponentHighlights();
}

// Collects the highlighted ids, then clears and notifies them one by one; the size of the layer
// decides where the ids come from.
void LayerPolicySet::hideComponentHighlights() {
  CanvasModelWriter &writer = *canvasWriter().model;
  const CanvasModelReader &reader = *canvasReader().model;
  const auto &all = reader.getAllComponents();
  const auto shown = [](const ComponentData &c) { return c.hasDynamicData() && c.dynamicData().isHighlightVisible(); };
  // Ids first: listeners may change the maps. On a large layer the walk over
  // every record would hold a tap for tens of milliseconds: the highlights
  // this policy set showed are looked at instead.
  QStringList components;
  if (all.size() < CanvasModel::kManyComponents) {
    for (const auto &c : all)
      if (shown(*c)) components << c->id;
  } else {
    for (const QString &id : std::as_const(highlighted_))
      if (const auto c = all.value(id); c && shown(*c)) components << id;
  }
  // Cleared before the loop, so an id that a listener highlights during the notifications stays
  // remembered.
  highlighted_.clear();
  for (const auto &id : components) {
    // An earlier notification may have removed this component, and getComponent needs one that
    // exists.
    if (!reader.getAllComponents().contains(id)) continue;
    reader.getComponent(id).dynamicData().hideHighlight();
    writer.updateComponent(id);
  }
}

void LayerPolicySet::highlightComponent(const QString &componentId) {
  ComponentData &c = canvasReader().model->getComponent(componentId);
  c.dynamicData().showHighlight();
  highlighted_.insert(componentId);
  c.notifyListeners();
}

// The id stays in highlighted_; that is harmless, as hideComponentHighlights checks the record's
// own flag before using an id.
void LayerPolicySet::hideComponentHighlight(const QString &componentId) {
  ComponentData &c = canvasReader().model->getComponent(componentId);
  c.dynamicData().hideHighlight();
  c.notifyListeners();
}
