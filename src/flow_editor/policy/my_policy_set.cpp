/*
 * Supplies the palette's shape lists, builds component bodies and switches link highlights and the
 * link option. Highlight changes are made on the model's own links and then announced, so what is
 * drawn follows the flags.
 */
#include "flow_editor/policy/my_policy_set.h"

#include "flow_editor/widget/component/shape_bodies.h"

MyPolicySet::MyPolicySet(QObject *parent) : LayerPolicySet(parent) {}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList &MyPolicySet::basicShapeTypes() {
  static const QStringList types{"rect",      "round_rect", "crystal",    "oval",      "bean",
                                 "document",  "rhomboid",   "hexagon_horizontal", "hexagon_vertical",
                                 "bean_left", "bean_right", "bend_left",  "bend_right", "no_corner_rect"};
  return types;
}

const QStringList &MyPolicySet::otherShapeTypes() {
  static const QStringList types{"text",       "horizontal",      "horizontal_arrow", "horizontal_arrow_left",
                                 "comment",    "comment_left",    "lane",             "vertical",
                                 "lane_horizontal", "remark",     "remark_left",      "lane_life",
                                 "lane_active", "arrow_round",    "lane_user",        "lane_block"};
  return types;
}

std::optional<DisplayItem> MyPolicySet::showComponentBody(ComponentData &component, bool isMenu) {
  // The text is compared before and after the build, so a body that changes it is reported once
  // and an unchanged one emits nothing.
  const QString before = component.hasDynamicData() ? component.dynamicData().text() : QString();
  std::optional<DisplayItem> body = flow_shapes::showComponentBody(component, isMenu);
  if (component.hasDynamicData() && component.dynamicData().text() != before) emit recordChangedQuietly();
  return body;
}

void MyPolicySet::hideLinkOption(bool needCb) {
  selectedLinkId.reset();
  if (needCb) refresh();
}

void MyPolicySet::hideAllHighlights() {
  CanvasModelWriter &writer = *canvasWriter().model;
  const CanvasModelReader &reader = *canvasReader().model;
  writer.hideAllLinkJoints();
  // Closes the option without a refresh, as the remaining steps send their own notifications.
  hideLinkOption();
  hideComponentHighlights();
  // Ids first: listeners may change the maps.
  QStringList links;
  for (const auto &l : reader.getAllLinks())
    if (l->isHighlightVisible) links << l->id;
  for (const auto &id : links) {
    // Updating one link can run listeners that remove another, so each collected id is checked
    // again before it is used.
    if (!reader.getAllLinks().contains(id)) continue;
    reader.getLink(id).hideHighlight();
    writer.updateLink(id);
  }
}

void MyPolicySet::highlightLink(const QString &linkId) {
  LinkData &l = canvasReader().model->getLink(linkId);
  l.showHighlight();
  // Notifies this link's listeners alone; no refresh of the whole canvas is requested.
  l.notifyListeners();
}

void MyPolicySet::hideLinkHighlight(const QString &linkId) {
  LinkData &l = canvasReader().model->getLink(linkId);
  l.hideHighlight();
  l.notifyListeners();
}
