/*
 * Keeps track of what is selected on the flowchart and carries out the commands on it: options,
 * highlights, select all, copy, delete and the keys. The selection is held as ids, and the records
 * are looked up in the canvas model when needed, because one may have gone in the meantime. Key
 * presses and gestures change the mode and the id lists, then components and links are changed
 * through the canvas writer or told to notify their listeners. Entering multiple selection takes
 * in the single selected component; leaving it empties the lists and clears the highlights.
 */
#include "flow_editor/policy/flow_policy_set.h"

#include "base/guarded.h"
#include "flow_editor/shapes/shape_bodies.h"

#include <QLoggingCategory>
#include <QTimer>

// Warnings and above are logged by default; lower levels need a logging rule.
Q_LOGGING_CATEGORY(lcFlowPolicy, "flow.policy", QtWarningMsg)

namespace {
// Copies of these types go behind everything else, as other components lie on top of them. Further
// types with "lane" in the name, such as "lane_user", are not included, and neither is a component
// without a type.
bool isBackLane(const std::optional<QString> &type) {
  return type && (*type == QLatin1String("lane") || *type == QLatin1String("lane_horizontal") ||
                  *type == QLatin1String("lane_life"));
}
}  // namespace

FlowPolicySet::FlowPolicySet(QObject *parent) : LayerPolicySet(parent) {}

// Returns null for an unknown id, since value() then yields an empty pointer. The model keeps
// ownership, so hold the id and not the result across a timer or a call that may remove
// components.
ComponentData *FlowPolicySet::component(const QString &id) const {
  return canvasReader().model->getAllComponents().value(id).get();
}

LinkData *FlowPolicySet::link(const QString &id) const { return canvasReader().model->getAllLinks().value(id).get(); }

bool FlowPolicySet::isCtrlHeld() const { return canvasReader().state->isCtrlPress(); }

// May be called before the set is initialised and does nothing then.
void FlowPolicySet::releaseCtrl() {
  if (isInitialized()) canvasWriter().state->setIsCtrlPress(false);
}

// Built on the first call and shared by reference from then on, as is the list below. No type is
// in both.
const QStringList &FlowPolicySet::basicShapeTypes() {
  static const QStringList types{"rect",      "round_rect", "crystal",    "oval",      "bean",
                                 "document",  "rhomboid",   "hexagon_horizontal", "hexagon_vertical",
                                 "bean_left", "bean_right", "bend_left",  "bend_right", "no_corner_rect"};
  return types;
}

const QStringList &FlowPolicySet::otherShapeTypes() {
  static const QStringList types{"text",       "horizontal",      "horizontal_arrow", "horizontal_arrow_left",
                                 "comment",    "comment_left",    "lane",             "vertical",
                                 "lane_horizontal", "remark",     "remark_left",      "lane_life",
                                 "lane_active", "arrow_round",    "lane_user",        "lane_block"};
  return types;
}

// Building a body may change the component's text, so the text is compared before and after, and
// the signal goes out just when it differs. Menu entries are built directly, canvas components
// through `bodies_`.
std::optional<DisplayItem> FlowPolicySet::showComponentBody(ComponentData &component, bool isMenu) {
  const QString before = component.hasDynamicData() ? component.dynamicData().text() : QString();
  std::optional<DisplayItem> body =
      isMenu ? flow_shapes::showComponentBody(component, true) : bodies_.show(component);
  if (component.hasDynamicData() && component.dynamicData().text() != before) emit recordChangedQuietly();
  return body;
}

// The id is cleared before the link notifies, so its listeners already find it unselected. With
// needCb the refresh follows even if no link was selected.
void FlowPolicySet::hideLinkOption(bool needCb) {
  // The link that was selected drops its overlay.
  if (const std::optional<QString> was = std::exchange(selectedLinkId, std::nullopt))
    if (LinkData *l = link(*was)) l->notifyListeners();
  if (needCb) refresh();
}

void FlowPolicySet::hideAllHighlights() {
  CanvasModelWriter &writer = *canvasWriter().model;
  const CanvasModelReader &reader = *canvasReader().model;
  writer.hideAllLinkJoints();
  hideLinkOption();
  hideComponentHighlights();
  // Ids first: listeners may change the maps.
  QStringList links;
  for (const auto &l : reader.getAllLinks())
    if (l->isHighlightVisible) links << l->id;
  for (const auto &id : links) {
    // An update earlier in this loop may have led to the removal of this link, so it is looked up
    // again before getLink().
    if (!reader.getAllLinks().contains(id)) continue;
    reader.getLink(id).hideHighlight();
    writer.updateLink(id);
  }
}

// An id without a link is ignored, which spares callers the check.
void FlowPolicySet::highlightLink(const QString &linkId) {
  if (LinkData *l = link(linkId)) {
    l->showHighlight();
    l->notifyListeners();
  }
}

void FlowPolicySet::hideLinkHighlight(const QString &linkId) {
  if (LinkData *l = link(linkId)) {
    l->hideHighlight();
    l->notifyListeners();
  }
}

// With nothing selected the option opens at once. Otherwise the open one is closed first and the
// new one follows optionDelay ms later, provided the component still exists by then.
void FlowPolicySet::showComponentOption(const QString &componentId) {
  if (!selectedComponentId()) {
    setSelectedComponentId(componentId);
    refresh();
    return;
  }
  hideComponentOption();
  QTimer::singleShot(optionDelay, this, guard(lcFlowPolicy, "component option", [this, componentId] {
                       if (!component(componentId)) return;
                       setSelectedComponentId(componentId);
                       refresh();
                     }));
}

void FlowPolicySet::showLinkOption(const QString &linkId) {
  // Sets the id before notifying, so the link's listeners find it selected. The lambda is copied
  // into the timer below, which works because it captures nothing but `this`.
  auto select = [this](const QString &id) {
    selectedLinkId = id;
    if (LinkData *l = link(id)) l->notifyListeners();
    hideComponentHighlights();
    refresh();
  };
  if (!selectedLinkId) {
    select(linkId);
    return;
  }
  hideLinkOption(true);
  QTimer::singleShot(optionDelay, this, guard(lcFlowPolicy, "link option", [this, linkId, select] {
                       if (link(linkId)) select(linkId);
                     }));
}

// ---- multiple selection ---------------------------------------------------------

void FlowPolicySet::turnOnMultipleSelection() {
  isMultipleSelectionOn = true;
  isReadyToConnect = false;
  if (selectedComponentId()) {
    // Has to precede hideComponentOption(), while the selected id can still be read.
    addComponentToMultipleSelection(*selectedComponentId());
    // Its frame turns blue.
    if (component(*selectedComponentId())) canvasWriter().model->updateComponent(*selectedComponentId());
    hideComponentOption();
  }
}

// The lists are emptied before the highlights go, so listeners woken by that see no members left.
// A pending connection is not cancelled here; onCanvasTap() tests for it right after this call.
void FlowPolicySet::turnOffMultipleSelection() {
  isMultipleSelectionOn = false;
  multipleSelectedComponentIds.clear();
  multipleSelectedLinkIds.clear();
  hideAllHighlights();
}

// Keeps the list free of duplicates; duplicateSelected() would copy an id listed twice two times.
void FlowPolicySet::addComponentToMultipleSelection(const QString &componentId) {
  if (!multipleSelectedComponentIds.contains(componentId)) multipleSelectedComponentIds << componentId;
}

void FlowPolicySet::addLinkToMultipleSelection(const QString &linkId) {
  if (!multipleSelectedLinkIds.contains(linkId)) multipleSelectedLinkIds << linkId;
}

void FlowPolicySet::removeComponentFromMultipleSelection(const QString &componentId) {
  multipleSelectedComponentIds.removeAll(componentId);
}

void FlowPolicySet::removeLinkFromMultipleSelection(const QString &linkId) { multipleSelectedLinkIds.removeAll(linkId); }

// Collects the ids before highlighting anything, because highlighting notifies listeners. It does
// not turn the mode on: the caller does that first. Links between components are left out, as they
// cannot be members.
void FlowPolicySet::selectAll() {
  const CanvasModelReader &reader = *canvasReader().model;
  QStringList components, links;
  for (const auto &c : reader.getAllComponents()) components << c->id;
  for (const auto &l : reader.getAllLinks())
    if (l->isFree()) links << l->id;
  // A set for membership: a large layer joins in one pass.
  auto join = [](QStringList &list, const QStringList &ids, const std::function<void(const QString &)> &highlight) {
    QSet<QString> members(list.cbegin(), list.cend());
    for (const QString &id : ids) {
      if (!members.contains(id)) {
        list << id;
        members.insert(id);
      }
      // Runs for existing members too, so whatever is in the list also shows as selected.
      highlight(id);
    }
  };
  join(multipleSelectedComponentIds, components, [this](const QString &id) { highlightComponent(id); });
  join(multipleSelectedLinkIds, links, [this](const QString &id) { highlightLink(id); });
}

// ---- copies and removal ---------------------------------------------------------------

QString FlowPolicySet::duplicate(const ComponentData &source, bool isLane, bool isVertical) {
  QPointF offset(30, 30);
  // A lane's copy goes right next to it with an overlap of 0.3: a lane 200 wide at x = 100 gets
  // its copy at x = 299.7. With isVertical the copy goes below instead, offset by the height.
  // isVertical has no effect without isLane.
  if (isLane) offset = isVertical ? QPointF(0, source.size.height() - 0.3) : QPointF(source.size.width() - 0.3, 0);
  // The source's connections are not carried over; duplicateSelected() links the copies itself.
  auto copy = std::make_shared<ComponentData>(source.dynamicData().copy(), source.minSize, source.size, source.type);
  copy->position = source.position + offset;
  return canvasWriter().model->addComponent(std::move(copy));
}

// Shifts every point by the same (30, 30) that duplicate() uses by default, so links and
// components copied together keep their arrangement. Line type and arrow sizes are set to fixed
// values, the rest of the style comes from the source.
QString FlowPolicySet::duplicateLink(const LinkData &source) {
  QList<QPointF> points;
  points.reserve(source.linkPoints.size());
  for (const QPointF &p : source.linkPoints) points << p + QPointF(30, 30);
  LinkStyle style;
  style.lineType = LineType::solid;
  style.arrowType = source.linkStyle.arrowType;
  style.backArrowType = source.linkStyle.backArrowType;
  style.arrowSize = 5.0;
  style.backArrowSize = 5.0;
  style.lineWidth = source.linkStyle.lineWidth;
  style.labelText = source.linkStyle.labelText;
  style.color = source.linkStyle.color;
  return canvasWriter().model->addFreeLink(std::move(points), style);
}

// Copies the multiple selection or, if that is empty, the single selected component or free link.
// The copies of a multiple selection then become the selection, so a repeated call copies the
// copies, another 30 further on.
void FlowPolicySet::duplicateSelected() {
  CanvasModelWriter &writer = *canvasWriter().model;
  auto toPlace = [&writer](const QString &id, const std::optional<QString> &type) {
    if (isBackLane(type)) writer.moveComponentToTheBack(id);
    else writer.moveComponentToTheFront(id);
  };
  if (multipleSelectedComponentIds.isEmpty() && multipleSelectedLinkIds.isEmpty()) {
    if (ComponentData *c = selectedComponentId() ? component(*selectedComponentId()) : nullptr) {
      toPlace(duplicate(*c), c->type);
      hideComponentHighlight(c->id);
      hideComponentOption();
    } else if (LinkData *l = selectedLinkId ? link(*selectedLinkId) : nullptr; l && l->isFree()) {
      duplicateLink(*l);
      hideLinkHighlight(l->id);
      hideLinkOption(true);
    } else {
      return;
    }
  }
  // After a single copy both lists are empty, so this is the last step with any effect.
  hideAllHighlights();

  // A link between two members, noted by position so that its ends can be found among the copies.
  // For the old ids A, B, C a link from A to C is noted as 0 and 2, and later joins newIds[0] to
  // newIds[2].
  struct Noted {
    QString linkId;
    qsizetype source, target;  // positions among the old ids
  };
  const QStringList oldIds = multipleSelectedComponentIds;
  QHash<QString, qsizetype> position;
  for (qsizetype i = 0; i < oldIds.size(); ++i) position.insert(oldIds[i], i);
  QStringList newIds;  // empty where a member is gone
  std::vector<Noted> noted;
  for (qsizetype i = 0; i < oldIds.size(); ++i) {
    const ComponentData *c = component(oldIds[i]);
    if (!c) {
      // The empty entry keeps newIds in step with oldIds; without it the noted positions would
      // point at the wrong copies.
      newIds << QString();
      continue;
    }
    newIds << duplicate(*c);
    // Following outgoing connections notes a link from its source end and not again from its
    // target. Links that lead out of the selection are not copied.
    for (const Connection &con : c->connections)
      if (con.isOut() && position.contains(con.otherComponentId()))
        noted.push_back({con.connectionId(), i, position.value(con.otherComponentId())});
  }
  QStringList newLinks;
  for (const QString &id : multipleSelectedLinkIds)
    if (const LinkData *l = link(id)) newLinks << duplicateLink(*l);
  multipleSelectedComponentIds.clear();
  multipleSelectedLinkIds.clear();

  for (const QString &id : newIds) {
    if (id.isEmpty()) continue;
    addComponentToMultipleSelection(id);
    highlightComponent(id);
    toPlace(id, component(id)->type);
  }
  for (const QString &id : newLinks) {
    addLinkToMultipleSelection(id);
    highlightLink(id);
  }
  // Each pair once: a damaged layer may hold two links between the same ends.
  QSet<QPair<qsizetype, qsizetype>> made;
  // Skips a link that is gone or has lost an end. The pair is ordered, so A to B and B to A are
  // both made. Style and end points are passed on, the route in linkPoints is not.
  for (const Noted &n : noted) {
    const LinkData *l = link(n.linkId);
    const QString &from = newIds[n.source], &to = newIds[n.target];
    if (!l || from.isEmpty() || to.isEmpty() || made.contains({n.source, n.target})) continue;
    made.insert({n.source, n.target});
    writer.connectTwoComponents(from, to, LinkStyle(l->linkStyle), l->startPoint, l->endPoint);
  }
}

// Works on the multiple selection lists alone; a component that merely has its option open stays.
// The lists are emptied before the removals, and each id is checked in turn because an earlier
// removal may have taken it along.
void FlowPolicySet::removeSelected() {
  CanvasModelWriter &writer = *canvasWriter().model;
  const QStringList components = std::exchange(multipleSelectedComponentIds, {});
  for (const QString &id : components)
    if (component(id)) writer.removeComponent(id);
  const QStringList links = std::exchange(multipleSelectedLinkIds, {});
  for (const QString &id : links)
    if (link(id)) writer.removeLink(id);
}

// ---- keys -----------------------------------------------------------------------------

void FlowPolicySet::handleKeyDown(const QString &label, bool ctrl) {
  const bool z = label == QLatin1String("Z");
  // This empty branch keeps Ctrl+Z from reaching the commands below; the Ctrl state at the end is
  // still set.
  if (ctrl && z) {
    // Undo and redo belong to the page's controller.
  } else if (label == QLatin1String("Delete") || label == QLatin1String("Backspace")) {
    removeSelected();
    if (isMultipleSelectionOn) {
      turnOffMultipleSelection();
      refresh();
    }
  } else if (ctrl && label == QLatin1String("A") && !selectedComponentId() && !selectedLinkId) {
    // Ctrl+A works as a toggle: in multiple selection it clears the selection, otherwise it
    // selects everything. The condition above keeps it from acting while a single component or
    // link is selected.
    if (isMultipleSelectionOn) {
      turnOffMultipleSelection();
    } else {
      turnOnMultipleSelection();
      selectAll();
    }
    refresh();
  } else if (ctrl && label == QLatin1String("D")) {
    duplicateSelected();
    refresh();
  } else if (label == QLatin1String("Escape") && isMultipleSelectionOn) {
    turnOffMultipleSelection();
    refresh();
  }
  // Set after the command, on any key press made with Ctrl; isCtrlHeld() reads it when a tap
  // arrives.
  if (ctrl) canvasWriter().state->setIsCtrlPress(true);
}

void FlowPolicySet::handleKeyUp(bool ctrlStillHeld) {
  // With both Ctrl keys down, letting go of one leaves the state set until the other is released.
  if (!ctrlStillHeld) canvasWriter().state->setIsCtrlPress(false);
}
