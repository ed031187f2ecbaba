#include "editor/diagram_layers.h"

#include "diagram_editor/policy/layer_policy_set.h"
#include "flow_editor/data/flow_component_data.h"
#include "mind_editor/data/mind_component_data.h"

namespace diagram_layers {

StyleDecoder decoder(EditorLayer layer) {
  return layer == EditorLayer::flow ? StyleDecoder(&FlowComponentData::decode) : StyleDecoder(&MindComponentData::decode);
}

DiagramData read(EditorLayer layer, QStringView json) {
  DiagramData data = diagram_text::read(json, decoder(layer));
  diagram_text::canonicalize(data);
  return data;
}

}  // namespace diagram_layers

DiagramLayerObjects::DiagramLayerObjects(std::unique_ptr<LayerPolicySet> policySet)
    : policySet_(std::move(policySet)), context_(std::make_unique<DiagramEditorContext>(*policySet_)) {}

DiagramLayerObjects::~DiagramLayerObjects() {
  watch_.clear();
  context_.reset();
}
