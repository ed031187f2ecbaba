/*
 * Decodes diagram texts, recognises untouched default ones, and ties together the lifetimes of a
 * policy set, its editor context and the change watch.
 */
#include "editor/diagram_layers.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "diagram_editor/policy/layer_policy_set.h"
#include "flow_editor/data/flow_component_data.h"
#include "mind_editor/data/mind_component_data.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

namespace diagram_layers {

bool isDefault(EditorLayer layer, const QByteArray &utf8) {
  if (utf8.isEmpty()) return true;
  if (layer != EditorLayer::mind) return utf8 == diagram_texts::emptyDiagramData;
  const QString text = QString::fromUtf8(utf8);
  // ECMAScript /\"text\"\:\"\S+?\"/g
  static const QRegularExpression topic(QStringLiteral("\"text\":\"" ECMA_NS "+?\""));
  static const QString centre = QStringLiteral("\"text\":\"中心主题\"");
  static const QString branch = QStringLiteral("\"text\":\"分支主题\"");
  QStringList found;
  // Only the topic labels are examined, so ids, positions and styles do not affect the answer.
  // Exactly two matches are required, each being one of the two default labels; a single renamed
  // topic gives false.
  for (auto it = topic.globalMatch(text); it.hasNext();) found << it.next().captured(0);
  if (found.size() != 2) return false;
  for (const QString &m : found)
    if (m != centre && m != branch) return false;
  return true;
}


StyleDecoder decoder(EditorLayer layer) {
  return layer == EditorLayer::flow ? StyleDecoder(&FlowComponentData::decode) : StyleDecoder(&MindComponentData::decode);
}

DiagramData read(EditorLayer layer, QByteArrayView json) {
  DiagramData data = diagram_text::read(json, decoder(layer));
  diagram_text::canonicalize(data);
  return data;
}

}  // namespace diagram_layers

// The context is built from *policySet_, so policySet_ has to stay declared before context_.
DiagramLayerObjects::DiagramLayerObjects(std::unique_ptr<LayerPolicySet> policySet)
    : policySet_(std::move(policySet)), context_(std::make_unique<DiagramEditorContext>(*policySet_)) {}

DiagramLayerObjects::~DiagramLayerObjects() {
  // The listeners come off first, so a notification raised while the context is torn down is not
  // counted as a change.
  watch_.clear();
  context_.reset();
}
