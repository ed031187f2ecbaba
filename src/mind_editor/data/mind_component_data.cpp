/*
 * Converts a mind-map node's style between memory and JSON. fromJson reads a parsed object, while
 * toJson builds a value tree and write streams the same content straight to a writer. The two
 * outputs list the same twelve keys in the same order, so a new field has to be added to both, and
 * to fromJson to survive a reload.
 */
#include "mind_editor/data/mind_component_data.h"

#include "utils/color_convert.h"

using layer_json::Value;

MindComponentData::MindComponentData(QRgb color, QRgb borderColor, QRgb textColor, std::optional<QRgb> childColor,
                                     std::optional<QRgb> lineColor, double borderWidth, QString text,
                                     Alignment textAlignment, double textSize, QString theme, bool textBold,
                                     bool isChildrenOpen)
    : StyleRecord(color, borderColor, textColor, std::move(text), textAlignment), childColor_(childColor),
      lineColor_(lineColor), theme_(std::move(theme)), isChildrenOpen_(isChildrenOpen) {
  // These three are members of StyleRecord, which a derived class cannot name in its initializer
  // list, so they are assigned here.
  borderWidth_ = borderWidth;
  textSize_ = textSize;
  textBold_ = textBold;
}

std::unique_ptr<MindComponentData> MindComponentData::fromJson(const Value &object) {
  const layer_json::Place root;
  const layer_json::Fields f(object, root);
  const QRgb color = colorField(f, u"color");
  const QRgb textColor = colorField(f, u"textColor");
  const QRgb borderColor = colorField(f, u"borderColor");
  // Child and line colours: their own key, else the border colour's text.
  auto inherited = [&](QStringView key) -> QRgb {
    return f.has(key) ? colorField(f, key) : borderColor;
  };
  const QRgb childColor = inherited(u"childColor");
  const QRgb lineColor = inherited(u"lineColor");
  auto r = std::make_unique<MindComponentData>(color, borderColor, textColor, childColor, lineColor);
  // From here on absent keys get their defaults explicitly, because the constructor's differ in
  // places: its theme is "color", the one for a stored record "dark".
  r->text_ = f.optText(u"text").value_or(QString());
  r->textBold_ = f.optBoolean(u"textBold").value_or(false);
  r->isChildrenOpen_ = f.optBoolean(u"isChildrenOpen").value_or(true);
  r->textSize_ = f.optReal(u"textSize").value_or(12.0);
  r->theme_ = f.optText(u"theme").value_or(QStringLiteral("dark"));
  r->borderWidth_ = f.optReal(u"borderWidth").value_or(2.0);
  r->textAlignment_ = alignmentField(f, u"textAlignment");
  return r;
}

// The copy constructor takes over every field, including those of the base, so new members need no
// change here; only the highlight is reset.
std::unique_ptr<MindComponentData> MindComponentData::copy(const MindComponentData &source) {
  auto r = std::make_unique<MindComponentData>(source);
  r->isHighlightVisible_ = false;
  return r;
}

Value MindComponentData::toJson() const {
  Value o = Value::object();
  // Matches the number of keys added below.
  o.reserve(12);
  o.add(QStringLiteral("color"), Value::string(color_convert::colorToString(color_)));
  o.add(QStringLiteral("textColor"), Value::string(color_convert::colorToString(textColor_)));
  o.add(QStringLiteral("borderColor"), Value::string(color_convert::colorToString(borderColor_)));
  // An unset colour is written as the border colour, so the unset state does not survive a save
  // and reload.
  o.add(QStringLiteral("childColor"), Value::string(color_convert::colorToString(childColor_.value_or(borderColor_))));
  o.add(QStringLiteral("lineColor"), Value::string(color_convert::colorToString(lineColor_.value_or(borderColor_))));
  o.add(QStringLiteral("text"), Value::string(text_));
  o.add(QStringLiteral("textBold"), Value::boolean(textBold_));
  o.add(QStringLiteral("isChildrenOpen"), Value::boolean(isChildrenOpen_));
  o.add(QStringLiteral("textSize"), Value::real(textSize_));
  o.add(QStringLiteral("theme"), Value::string(theme_));
  o.add(QStringLiteral("borderWidth"), Value::real(borderWidth_));
  o.add(QStringLiteral("textAlignment"), Value::string(alignment::toText(textAlignment_)));
  return o;
}

void MindComponentData::write(layer_json::Writer &w) const {
  w.beginObject();
  w.key("color");
  w.string(color_convert::colorToString(color_));
  w.key("textColor");
  w.string(color_convert::colorToString(textColor_));
  w.key("borderColor");
  w.string(color_convert::colorToString(borderColor_));
  w.key("childColor");
  w.string(color_convert::colorToString(childColor_.value_or(borderColor_)));
  w.key("lineColor");
  w.string(color_convert::colorToString(lineColor_.value_or(borderColor_)));
  w.key("text");
  w.string(text_);
  w.key("textBold");
  w.boolean(textBold_);
  w.key("isChildrenOpen");
  w.boolean(isChildrenOpen_);
  w.key("textSize");
  w.real(textSize_);
  w.key("theme");
  w.string(theme_);
  w.key("borderWidth");
  w.real(borderWidth_);
  w.key("textAlignment");
  w.string(alignment::toText(textAlignment_));
  w.endObject();
}
