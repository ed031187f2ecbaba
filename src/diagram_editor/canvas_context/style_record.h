// The style record of a component (its "dynamic_data"): the framework keeps it
// opaque and knows only the fields that the flowchart and the mind map share,
// its JSON object and its copy. FlowComponentData and MindComponentData derive.
#pragma once
#include "diagram_editor/canvas_context/layer_json.h"
#include "diagram_editor/canvas_context/layer_writer.h"

#include <QRgb>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The nine named points of a box; x and y each -1, 0 or 1.
enum class Alignment { topLeft, topCenter, topRight, centerLeft, center, centerRight, bottomLeft, bottomCenter, bottomRight };

namespace alignment {
// "Alignment.topLeft", ...
QString toText(Alignment a);
// Exact, case-sensitive match of the nine texts; anything else is centre.
Alignment fromText(const QString &text);
// (x, y), each -1, 0 or 1.
int x(Alignment a);
int y(Alignment a);
}  // namespace alignment

class StyleRecord {
public:
  virtual ~StyleRecord() = default;

  // The record's "dynamic_data" object.
  virtual layer_json::Value toJson() const = 0;
  // The same object written straight to the writer.
  virtual void write(layer_json::Writer &w) const = 0;
  // A new record with the same style and the highlight off.
  virtual std::unique_ptr<StyleRecord> copy() const = 0;
  // Whether the component's children are shown; records without folding
  // (the flowchart's) always answer true.
  virtual bool isChildrenOpen() const { return true; }

  QRgb color() const { return color_; }
  void setColor(QRgb c) { color_ = c; }
  QRgb borderColor() const { return borderColor_; }
  void setBorderColor(QRgb c) { borderColor_ = c; }
  QRgb textColor() const { return textColor_; }
  void setTextColor(QRgb c) { textColor_ = c; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w) { borderWidth_ = w; }
  const QString &text() const { return text_; }
  void setText(const QString &t) { text_ = t; }
  Alignment textAlignment() const { return textAlignment_; }
  void setTextAlignment(Alignment a) { textAlignment_ = a; }
  double textSize() const { return textSize_; }
  void setTextSize(double s) { textSize_ = s; }
  bool textBold() const { return textBold_; }
  void setTextBold(bool b) { textBold_ = b; }

  // Transient selection mark; never stored. Does not notify.
  bool isHighlightVisible() const { return isHighlightVisible_; }
  void showHighlight() { isHighlightVisible_ = true; }
  void hideHighlight() { isHighlightVisible_ = false; }

protected:
  StyleRecord(QRgb color, QRgb borderColor, QRgb textColor, QString text, Alignment alignment)
      : color_(color), borderColor_(borderColor), textColor_(textColor), text_(std::move(text)),
        textAlignment_(alignment) {}
  StyleRecord(const StyleRecord &) = default;
  StyleRecord &operator=(const StyleRecord &) = default;

  // Readers shared by both records: a required colour text, read leniently.
  static QRgb colorField(const layer_json::Fields &f, QStringView key);
  static Alignment alignmentField(const layer_json::Fields &f, QStringView key);

  QRgb color_;
  QRgb borderColor_;
  QRgb textColor_;
  double borderWidth_ = 2.0;
  QString text_;
  Alignment textAlignment_ = Alignment::center;
  double textSize_ = 12.0;
  bool textBold_ = false;
  bool isHighlightVisible_ = false;
};

// The seven text and box values of a record that the style bars copy and
// write back whole.
struct StyleValues {
  QRgb color = 0;
  QRgb textColor = 0;
  bool textBold = false;
  QRgb borderColor = 0;
  double borderWidth = 0;
  Alignment textAlignment = Alignment::center;
  double textSize = 0;

  static StyleValues of(const StyleRecord &record) {
    return {record.color(),       record.textColor(),     record.textBold(), record.borderColor(),
            record.borderWidth(), record.textAlignment(), record.textSize()};
  }
  void writeTo(StyleRecord &record) const {
    record.setTextAlignment(textAlignment);
    record.setTextSize(textSize);
    record.setColor(color);
    record.setTextBold(textBold);
    record.setTextColor(textColor);
    record.setBorderColor(borderColor);
    record.setBorderWidth(borderWidth);
  }
  bool operator==(const StyleValues &) const = default;
};

// Turns one component's "dynamic_data" object into that layer's record; throws
// DiagramFormatError with a path relative to the object.
using StyleDecoder = std::function<std::unique_ptr<StyleRecord>(const layer_json::Value &)>;
