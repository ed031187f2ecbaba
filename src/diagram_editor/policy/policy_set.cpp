/*
 * Holds the facades through which a policy set reaches its layer, and supplies the default answers
 * that derived sets override. initializePolicy must run before either accessor is used, since both
 * throw while their pointer is null.
 */
#include "diagram_editor/policy/policy_set.h"

PolicySet::PolicySet(QObject *parent) : QObject(parent) {}
PolicySet::~PolicySet() = default;

void PolicySet::initializePolicy(std::shared_ptr<CanvasReader> reader, std::shared_ptr<CanvasWriter> writer) {
  canvasReader_ = std::move(reader);
  canvasWriter_ = std::move(writer);
}

CanvasReader &PolicySet::canvasReader() const {
  if (!canvasReader_) throw DiagramModelError(QStringLiteral("the policy set has no canvas reader yet (no context made for it)"));
  return *canvasReader_;
}

CanvasWriter &PolicySet::canvasWriter() const {
  if (!canvasWriter_) throw DiagramModelError(QStringLiteral("the policy set has no canvas writer yet (no context made for it)"));
  return *canvasWriter_;
}

std::optional<DisplayItem> PolicySet::showComponentBody(ComponentData &, bool) { return std::nullopt; }

QPointF PolicySet::getLinkEndpointAlignment(const ComponentData &component, QPointF point) {
  // The result is in canvas units and is not scaled to -1..1: a 100 x 40 component at (10, 20) has
  // its centre at (60, 40), so the point (160, 40) gives (100, 0).
  return point - (component.position + QPointF(component.size.width() / 2, component.size.height() / 2));
}

DisplayItem PolicySet::showCustomWidgetWithComponentDataUnder(const BuildContext &, const ComponentData &component) {
  DisplayItem item;
  item.box = QRectF(component.position, QSizeF(0, 0));
  return item;
}

void PolicySet::disposeAnimationController() {
  if (!animationController_) return;
  // Swallowing every exception keeps the promise that disposing never fails for the caller.
  try {
    animationController_->dispose();
  } catch (...) {
  }
}
