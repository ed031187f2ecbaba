// The two diagram layers of the open note as the controller holds them: per
// layer a policy set (FlowPolicySet or MindPolicySet) with the editor context
// it reads and writes through, and a watch of whether the layer changed since
// it was loaded. The page's views show these same objects.
#pragma once
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/canvas_context/style_record.h"
#include "editor/diagram_change_watch.h"
#include "editor/editor_layer.h"

#include <QByteArrayView>
#include <memory>

class LayerPolicySet;

namespace diagram_layers {
// A layer text this long or longer holds thousands of components, as a large
// layer (CanvasModel::isLarge) does: reading it takes the window's thread too long.
constexpr qsizetype kLargeTextChars = qsizetype(1) << 20;
// The style decoder of the flowchart (flow) or the mind map (any other layer).
StyleDecoder decoder(EditorLayer layer);
// A layer text decoded, sorted by id, a later duplicate id replacing the
// earlier; touches no layer (any thread). Throws DiagramFormatError.
DiagramData read(EditorLayer layer, QByteArrayView json);
// Whether a stored text is the layer's untouched default (flow or mind): no
// text, the empty flowchart, the map of the centre and one branch topic.
bool isDefault(EditorLayer layer, const QByteArray &text);
}  // namespace diagram_layers

// One diagram layer: a policy set and its context (which refers to the set
// and goes first).
class DiagramLayerObjects {
public:
  explicit DiagramLayerObjects(std::unique_ptr<LayerPolicySet> policySet);
  ~DiagramLayerObjects();
  DiagramLayerObjects(const DiagramLayerObjects &) = delete;
  DiagramLayerObjects &operator=(const DiagramLayerObjects &) = delete;

  LayerPolicySet &policySet() const { return *policySet_; }
  DiagramEditorContext &context() const { return *context_; }
  DiagramChangeWatch &watch() { return watch_; }
  const DiagramChangeWatch &watch() const { return watch_; }

private:
  std::unique_ptr<LayerPolicySet> policySet_;
  std::unique_ptr<DiagramEditorContext> context_;
  DiagramChangeWatch watch_;
};
