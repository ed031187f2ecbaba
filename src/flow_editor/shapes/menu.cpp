/*
 * Builds palette entries from a constant table keyed by type text. getComponentData looks up the
 * sizes, text and alignment, takes the colours from the theme except for two types, and wraps the
 * result in a new record and component. The table is made on first use and only read after that.
 */
#include "flow_editor/shapes/menu.h"

#include "flow_editor/data/flow_component_data.h"

#include <QHash>

namespace menu {

namespace {
// These defaults serve a type without a row, because QHash::value() then returns a default Entry.
// They also centre the text of rows that leave the alignment out.
struct Entry {
  QSizeF size{100, 60};
  QSizeF minSize{100, 60};
  QString text;
  Alignment alignment = Alignment::center;
};

// The texts of the five line types must equal the labels passed to LineBody in shape_bodies.h: a
// body built for the canvas blanks the text only on an exact match.
const QHash<QString, Entry> &catalogue() {
  static const QHash<QString, Entry> table{
      {QStringLiteral("text"), {{100, 60}, {100, 60}, QStringLiteral("文本")}},
      {QStringLiteral("horizontal"), {{200, 60}, {100, 60}, QStringLiteral("横线")}},
      {QStringLiteral("horizontal_arrow"), {{100, 60}, {100, 60}, QStringLiteral("消息")}},
      {QStringLiteral("horizontal_arrow_left"), {{100, 60}, {100, 60}, QStringLiteral("消息")}},
      {QStringLiteral("arrow_round"), {{100, 60}, {100, 60}, QStringLiteral("消息")}},
      {QStringLiteral("comment"), {{100, 60}, {100, 60}, QStringLiteral("注释")}},
      {QStringLiteral("comment_left"), {{100, 60}, {100, 60}, QStringLiteral("注释")}},
      {QStringLiteral("remark"), {{100, 60}, {100, 60}, QStringLiteral("备注")}},
      {QStringLiteral("remark_left"), {{100, 60}, {100, 60}, QStringLiteral("备注")}},
      {QStringLiteral("vertical"), {{60, 100}, {30, 60}, QStringLiteral("竖线")}},
      {QStringLiteral("lane"), {{160, 400}, {60, 120}, QStringLiteral("泳道"), Alignment::topCenter}},
      {QStringLiteral("lane_horizontal"), {{400, 160}, {60, 30}, QStringLiteral("泳道"), Alignment::centerLeft}},
      {QStringLiteral("lane_life"), {{160, 400}, {60, 120}, QStringLiteral("对象"), Alignment::topCenter}},
      {QStringLiteral("lane_active"), {{26, 100}, {16, 60}, QStringLiteral("焦点")}},
      {QStringLiteral("lane_block"), {{300, 120}, {100, 40}, QStringLiteral("片段"), Alignment::topLeft}},
      {QStringLiteral("lane_user"), {{80, 80}, {50, 50}, QString(), Alignment::bottomCenter}},
      {QStringLiteral("junction"), {{16, 16}, {4, 4}, QString()}},
  };
  return table;
}
}  // namespace

std::shared_ptr<ComponentData> getComponentData(const QString &type, const Theme &theme) {
  const Entry entry = catalogue().value(type);
  QRgb fill = theme.fill, border = theme.ink;
  if (type == u"lane_user") fill = 0x00000000;
  const bool junction = type == u"junction";
  // Fill and border stay opaque black in both themes; the text colour still follows the theme.
  if (junction) fill = border = 0xFF000000;
  auto record = std::make_unique<FlowComponentData>(fill, border, theme.ink, entry.text, entry.alignment);
  if (junction) record->setBorderWidth(0.0);
  return std::make_shared<ComponentData>(std::move(record), entry.minSize, entry.size, type);
}

}  // namespace menu
