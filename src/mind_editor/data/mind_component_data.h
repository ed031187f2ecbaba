// The style record of one mind-map node, stored as its "dynamic_data": the
// shared style plus the colours handed on to children and their links, the
// fold flag and a theme name that is stored and copied but drives nothing.
#pragma once
#include "diagram_editor/canvas_context/style_record.h"

class MindComponentData : public StyleRecord {
public:
  MindComponentData(QRgb color, QRgb borderColor, QRgb textColor, std::optional<QRgb> childColor = std::nullopt,
                    std::optional<QRgb> lineColor = std::nullopt, double borderWidth = 2.0, QString text = {},
                    Alignment textAlignment = Alignment::center, double textSize = 12.0,
                    QString theme = QStringLiteral("color"), bool textBold = false, bool isChildrenOpen = true);

  // Reads a "dynamic_data" object: the three colour texts are required, the
  // child and line colours fall back to the border colour, the rest to their
  // defaults (theme "dark"); another JSON type throws DiagramFormatError.
  static std::unique_ptr<MindComponentData> fromJson(const layer_json::Value &object);
  static std::unique_ptr<StyleRecord> decode(const layer_json::Value &object) { return fromJson(object); }
  // Every field of `source`, highlight off.
  static std::unique_ptr<MindComponentData> copy(const MindComponentData &source);

  layer_json::Value toJson() const override;
  void write(layer_json::Writer &w) const override;
  std::unique_ptr<StyleRecord> copy() const override { return copy(*this); }

  // Unset means "the border colour".
  std::optional<QRgb> childColor() const { return childColor_; }
  void setChildColor(std::optional<QRgb> c) { childColor_ = c; }
  std::optional<QRgb> lineColor() const { return lineColor_; }
  void setLineColor(std::optional<QRgb> c) { lineColor_ = c; }
  const QString &theme() const { return theme_; }
  bool isChildrenOpen() const override { return isChildrenOpen_; }
  void openChildren() { isChildrenOpen_ = true; }
  void closeChildren() { isChildrenOpen_ = false; }

private:
  std::optional<QRgb> childColor_;
  std::optional<QRgb> lineColor_;
  QString theme_;
  bool isChildrenOpen_ = true;
};
