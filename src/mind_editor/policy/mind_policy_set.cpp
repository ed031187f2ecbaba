/*
 * Draws node bodies and handles selection, canvas taps and link gestures for the mind-map layer.
 * Changing the selection goes through a single-shot timer that reads the waiting id when it fires.
 * Link gestures never move a link by the pointer: they ask the model to recompute the links of
 * both end nodes.
 */
#include "mind_editor/policy/mind_policy_set.h"

#include "base/guarded.h"
#include "diagram_editor/canvas_context/mind_layout.h"
#include "flow_editor/shapes/shape_bodies.h"

#include <QSet>
#include <cmath>

Q_LOGGING_CATEGORY(lcMindPolicy, "mind.policy", QtWarningMsg)

MindPolicySet::MindPolicySet(QObject *parent) : LayerPolicySet(parent) {
  // As a member, the timer is destroyed before the QObject base deletes its children, so having
  // this object as parent doesn't delete it twice.
  selectTimer_.setParent(this);
  selectTimer_.setSingleShot(true);
  selectTimer_.setInterval(100);
  connect(&selectTimer_, &QTimer::timeout, this, guard(lcMindPolicy, "select node", [this] {
            setSelectedComponentId(pendingSelection_);
            refresh();
          }));
}

std::optional<DisplayItem> MindPolicySet::showComponentBody(ComponentData &component, bool) {
  static const QSet<QString> nodeTypes{"text",     "rect",     "body",      "round_rect",         "oval",
                                       "junction", "crystal",  "rhomboid",  "bean",               "bean_left",
                                       "bean_right", "document", "hexagon_horizontal", "hexagon_vertical",
                                       "bend_left", "bend_right", "no_corner_rect"};
  if (!component.type || !nodeTypes.contains(*component.type)) return std::nullopt;
  if (*component.type == QLatin1StringView("text") && component.hasDynamicData() &&
      component.dynamicData().text().isEmpty()) {
    // The placeholder is written into the node's own data, so the next build finds text there and
    // doesn't signal the change again.
    component.dynamicData().setText(QStringLiteral("文本"));
    emit recordChangedQuietly();
  }
  const auto body = flow_shapes::bodyFor(component);
  if (!body) return std::nullopt;
  ShapeText::Style text = flow_shapes::textStyle(component);
  text.insets = QMarginsF(4, 0, 4, 0);
  text.vertical = false;
  text.oneLine = true;
  return body->build(std::move(text)).build();
}

void MindPolicySet::showComponentOption(const QString &componentId) {
  // Must come first: a timer still running for an earlier node would otherwise fire later and
  // replace the selection made here.
  selectTimer_.stop();
  if (!selectedComponentId()) {
    setSelectedComponentId(componentId);
    refresh();
    return;
  }
  hideComponentOption();
  pendingSelection_ = componentId;
  selectTimer_.start();
}

void MindPolicySet::onCanvasTap() {
  hideComponentOption();
  hideAllHighlights();
}

void MindPolicySet::showLinkJoints(const QString &linkId) {
  CanvasModelWriter &writer = *canvasWriter().model;
  writer.hideAllLinkJoints();
  writer.showLinkJoints(linkId);
}

void MindPolicySet::relayLinkEnds(const QString &linkId) {
  const LinkData &link = canvasReader().model->getLink(linkId);
  // The ids are copied because the link is held by reference while the model updates links below.
  const QString source = link.sourceComponentId, target = link.targetComponentId;
  const CanvasModelReader &reader = *canvasReader().model;
  CanvasModelWriter &writer = *canvasWriter().model;
  // An end whose node is absent is skipped, so a link with one missing end is still recomputed
  // from the other.
  for (const QString &id : {source, target})
    if (reader.getAllComponents().contains(id)) writer.updateComponentLinks(id, true);
}

void MindPolicySet::onLinkTapUp(const QString &linkId, const TapUpDetails &) { showLinkJoints(linkId); }

void MindPolicySet::onLinkScaleStart(const QString &linkId, const ScaleStartDetails &details) {
  showLinkJoints(linkId);
  // Without a segment at the touch point the index is empty, and the updates of this drag then do
  // nothing.
  linkSegmentIndex_ = canvasReader().model->determineLinkSegmentIndex(linkId, details.localFocalPoint);
  if (linkSegmentIndex_) relayLinkEnds(linkId);
}

void MindPolicySet::onLinkScaleUpdate(const QString &linkId, const ScaleUpdateDetails &) {
  if (linkSegmentIndex_) relayLinkEnds(linkId);
}

QPointF MindPolicySet::getLinkEndpointAlignment(const ComponentData &component, QPointF point) {
  return mind_geometry::linkEndpointAlignment(component, point);
}
