/*
 * Converts the style record to and from JSON. fromJson() reads the object, while toJson() builds a
 * value tree and write() streams the same members directly, so both outputs must keep the same
 * keys in the same order.
 */
#include "flow_editor/data/flow_component_data.h"

#include "utils/color_convert.h"

using layer_json::Value;

FlowComponentData::FlowComponentData(QRgb color, QRgb borderColor, QRgb textColor, QString text, Alignment textAlignment)
    : StyleRecord(color, borderColor, textColor, std::move(text), textAlignment) {}

std::unique_ptr<FlowComponentData> FlowComponentData::fromJson(const Value &object) {
  const layer_json::Place root;
  const layer_json::Fields f(object, root);
  // Colour, border, text is the constructor's order; all three are QRgb, so the compiler would not
  // notice a swap. The JSON output lists the text colour before the border colour.
  auto r = std::make_unique<FlowComponentData>(colorField(f, u"color"), colorField(f, u"borderColor"),
                                             colorField(f, u"textColor"));
  r->text_ = f.optText(u"text").value_or(QString());
  r->textBold_ = f.optBoolean(u"textBold").value_or(false);
  r->textSize_ = f.optReal(u"textSize").value_or(12.0);
  r->borderWidth_ = f.optReal(u"borderWidth").value_or(2.0);
  r->textAlignment_ = alignmentField(f, u"textAlignment");
  return r;
}

std::unique_ptr<FlowComponentData> FlowComponentData::copy(const FlowComponentData &source) {
  auto r = std::make_unique<FlowComponentData>(source);
  // The copy constructor takes the highlight along, so it is switched off here. Neither JSON form
  // stores it.
  r->isHighlightVisible_ = false;
  return r;
}

Value FlowComponentData::toJson() const {
  Value o = Value::object();
  // Room for the eight members added below; a new member also needs its line in write() and a
  // default in fromJson().
  o.reserve(8);
  o.add(QStringLiteral("color"), Value::string(color_convert::colorToString(color_)));
  o.add(QStringLiteral("textColor"), Value::string(color_convert::colorToString(textColor_)));
  o.add(QStringLiteral("borderColor"), Value::string(color_convert::colorToString(borderColor_)));
  o.add(QStringLiteral("text"), Value::string(text_));
  o.add(QStringLiteral("textBold"), Value::boolean(textBold_));
  o.add(QStringLiteral("textSize"), Value::real(textSize_));
  o.add(QStringLiteral("borderWidth"), Value::real(borderWidth_));
  o.add(QStringLiteral("textAlignment"), Value::string(alignment::toText(textAlignment_)));
  return o;
}

void FlowComponentData::write(layer_json::Writer &w) const {
  w.beginObject();
  w.key("color");
  w.string(color_convert::colorToString(color_));
  w.key("textColor");
  w.string(color_convert::colorToString(textColor_));
  w.key("borderColor");
  w.string(color_convert::colorToString(borderColor_));
  w.key("text");
  w.string(text_);
  w.key("textBold");
  w.boolean(textBold_);
  w.key("textSize");
  w.real(textSize_);
  w.key("borderWidth");
  w.real(borderWidth_);
  w.key("textAlignment");
  w.string(alignment::toText(textAlignment_));
  w.endObject();
}
