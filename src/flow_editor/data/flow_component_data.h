// The style record of one flowchart component, stored as its "dynamic_data".
#pragma once
#include "diagram_editor/canvas_context/style_record.h"

class FlowComponentData : public StyleRecord {
public:
  // Border width 2.0, text size 12.0, regular weight, no highlight.
  FlowComponentData(QRgb color, QRgb borderColor, QRgb textColor, QString text = {},
                  Alignment textAlignment = Alignment::center);

  // Reads a "dynamic_data" object: the three colour texts are required,
  // everything else defaults when absent or null; a value of another JSON
  // type (a size written as an integer included) throws DiagramFormatError.
  static std::unique_ptr<FlowComponentData> fromJson(const layer_json::Value &object);
  // The decoder that the flowchart layer hands the layer reader.
  static std::unique_ptr<StyleRecord> decode(const layer_json::Value &object) { return fromJson(object); }
  // The same style as `source`, highlight off.
  static std::unique_ptr<FlowComponentData> copy(const FlowComponentData &source);

  layer_json::Value toJson() const override;
  void write(layer_json::Writer &w) const override;
  std::unique_ptr<StyleRecord> copy() const override { return copy(*this); }
};
