/*
 * Reads the flow and mind policy sets into JSON snapshots for comparison from a shell. Both layers
 * share the helpers for optional ids, id lists and highlighted components. Per-component entries
 * follow the model's order, while highlighted ids are sorted, so they do not depend on it. A null
 * or uninitialized policy yields JSON null before its model is touched.
 */
#include "diagram_state.h"

#include "flow_editor/policy/flow_policy_set.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <algorithm>

namespace diagram_state {
namespace {

// Ids are unique in a layer: entries are appended without the key lookup
// that makes inserting into an ordered object quadratic.
void append(OJson &object, const QString &key, OJson value) {
  // The qualified call reaches the underlying container and skips the search for an equal key:
  // 1000 components would otherwise cost about 500,000 key comparisons. A repeated id would be
  // written twice. The target must already be a JSON object, since get_ref throws for another
  // type.
  object.get_ref<OJson::object_t &>().OJson::object_t::Container::emplace_back(key.toStdString(), std::move(value));
}

OJson idOrNull(const std::optional<QString> &id) { return id ? OJson(id->toStdString()) : OJson(nullptr); }

// The list is taken by value, so sorting never reorders the policy's own selection. An empty list
// gives [], not null.
OJson ids(QStringList list, bool sorted = false) {
  if (sorted) std::sort(list.begin(), list.end());
  OJson out = OJson::array();
  for (const QString &id : list) out.push_back(id.toStdString());
  return out;
}

QStringList highlightedComponents(const LayerPolicySet &policy) {
  QStringList out;
  for (const auto &c : policy.canvasReader().model->getAllComponents())
    if (c->hasDynamicData() && c->dynamicData().isHighlightVisible()) out << c->id;
  return out;
}

}  // namespace

OJson flow(const FlowPolicySet *policy) {
  if (!policy || !policy->isInitialized()) return nullptr;
  // Component and link ids go into one list before the sort, so they interleave: component "b" and
  // link "a" give ["a","b"].
  QStringList highlighted = highlightedComponents(*policy);
  for (const auto &l : policy->canvasReader().model->getAllLinks())
    if (l->isHighlightVisible) highlighted << l->id;
  OJson out = OJson::object();
  out["selected"] = idOrNull(policy->selectedComponentId());
  out["selectedLink"] = idOrNull(policy->selectedLinkId);
  out["multiple"] = policy->isMultipleSelectionOn;
  out["members"] = ids(policy->multipleSelectedComponentIds);
  out["linkMembers"] = ids(policy->multipleSelectedLinkIds);
  out["highlighted"] = ids(highlighted, true);
  OJson positions = OJson::object();
  for (const auto &c : policy->canvasReader().model->getAllComponents())
    append(positions, c->id, OJson::array({c->position.x(), c->position.y()}));
  out["positions"] = positions;
  out["links"] = policy->canvasReader().model->getAllLinks().size();
  return out;
}

OJson mind(const MindPolicySet *policy) {
  if (!policy || !policy->isInitialized()) return nullptr;
  OJson out = OJson::object();
  out["selected"] = idOrNull(policy->selectedComponentId());
  out["highlighted"] = ids(highlightedComponents(*policy), true);
  out["emojiPanel"] = policy->isEmojiPanelOpen();
  OJson nodes = OJson::object();
  for (const auto &c : policy->canvasReader().model->getAllComponents()) {
    OJson n = OJson::object();
    // A component may have no record. Text and color are then empty, open is true and bold false,
    // while parent, children and geometry still come from the component.
    const MindComponentData *r = policy->record(c->id);
    n["text"] = r ? r->text().toStdString() : std::string();
    n["parent"] = idOrNull(c->parentId);
    n["children"] = ids(c->childrenIds);
    n["level"] = c->leve;
    // A value other than 1 counts as not shown.
    n["shown"] = c->isShow == 1;
    n["open"] = r ? r->isChildrenOpen() : true;
    n["position"] = OJson::array({c->position.x(), c->position.y()});
    n["size"] = OJson::array({c->size.width(), c->size.height()});
    n["color"] = r ? QString::number(r->color(), 16).toUpper().toStdString() : std::string();
    n["bold"] = r && r->textBold();
    n["theme"] = c->theme.toStdString();
    n["direction"] = c->direction.toStdString();
    append(nodes, c->id, std::move(n));
  }
  out["nodes"] = nodes;
  return out;
}

}  // namespace diagram_state
