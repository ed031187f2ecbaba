/*
 * Holds one diagram's components and links in canonical form, decoding layer text completely
 * before the model is touched, so bad text throws while the old data still stands.
 */
#include "editor/diagram_layer.h"

#include "flow_editor/data/custom_component_data.h"
#include "mind_editor/data/mind_component_data.h"

DiagramLayer::DiagramLayer(Kind kind, std::function<void()> refresh)
    : kind_(kind), refresh_(std::move(refresh)),
      editorType_(kind == Kind::flow ? QStringLiteral("FlowChat") : QStringLiteral("MindMap")) {}

void DiagramLayer::load(const QString &json) { add(read(kind_, json)); }

DiagramData DiagramLayer::read(Kind kind, QStringView json) {
  const StyleDecoder decoder = kind == Kind::flow ? StyleDecoder(&MyComponentData::decode)
                                                  : StyleDecoder(&MindComponentData::decode);
  DiagramData data = diagram_text::read(json, decoder);
  diagram_text::canonicalize(data);
  return data;
}

void DiagramLayer::add(DiagramData read) {
  if (data_.components.empty() && data_.links.empty()) {
    data_ = std::move(read);  // canonical already
    return;
  }
  // The model keeps its records under their ids, later ones winning.
  DiagramData merged = data_;
  // Incoming records go after the held ones because the later of two equal ids wins: with A and B
  // held, a loaded B replaces the held B. The merge works on a copy, so data_ changes only once
  // canonicalize() has returned.
  merged.components.insert(merged.components.end(), read.components.begin(), read.components.end());
  merged.links.insert(merged.links.end(), read.links.begin(), read.links.end());
  diagram_text::canonicalize(merged);
  data_ = std::move(merged);
  ++revision_;
}

void DiagramLayer::replaceWith(const QString &json) {
  // The temporary layer needs no refresh callback, and its data is moved over only after load()
  // has returned.
  DiagramLayer fresh(kind_, nullptr);
  fresh.load(json);
  data_ = std::move(fresh.data_);
  ++revision_;
}

QString DiagramLayer::serialize() const { return diagram_text::write(data_); }

void DiagramLayer::removeAll() {
  data_ = DiagramData{};
  ++revision_;
}

void DiagramLayer::hideAllHighlights() {
  if (refresh_) refresh_();
}

void DiagramLayer::hideComponentOption() {
  if (refresh_) refresh_();
}
