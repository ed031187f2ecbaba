/*
 * Maps the nine alignments to their stored texts and unit coordinates through one table, and gives
 * style records their shared readers for colour and alignment fields. Both directions of the text
 * mapping use the same rows, so a written alignment reads back as itself.
 */
#include "diagram_editor/canvas_context/style_record.h"

#include "utils/color_convert.h"

namespace alignment {
namespace {
struct Entry {
  Alignment a;
  const char *name;
  int x, y;
};
// Rows must stay in the order of the enum, because entry() uses the enum's value as the index:
// centerLeft is 3 and must find the fourth row.
constexpr Entry kTable[] = {
    {Alignment::topLeft, "Alignment.topLeft", -1, -1},
    {Alignment::topCenter, "Alignment.topCenter", 0, -1},
    {Alignment::topRight, "Alignment.topRight", 1, -1},
    {Alignment::centerLeft, "Alignment.centerLeft", -1, 0},
    {Alignment::center, "Alignment.center", 0, 0},
    {Alignment::centerRight, "Alignment.centerRight", 1, 0},
    {Alignment::bottomLeft, "Alignment.bottomLeft", -1, 1},
    {Alignment::bottomCenter, "Alignment.bottomCenter", 0, 1},
    {Alignment::bottomRight, "Alignment.bottomRight", 1, 1},
};
const Entry &entry(Alignment a) { return kTable[static_cast<int>(a)]; }
}  // namespace

QString toText(Alignment a) { return QString::fromLatin1(entry(a).name); }

Alignment fromText(const QString &text) {
  for (const auto &e : kTable)
    if (text == QLatin1StringView(e.name)) return e.a;
  return Alignment::center;
}

int x(Alignment a) { return entry(a).x; }
int y(Alignment a) { return entry(a).y; }
}  // namespace alignment

QRgb StyleRecord::colorField(const layer_json::Fields &f, QStringView key) {
  return color_convert::stringToColor(f.text(key)).rgba();
}

Alignment StyleRecord::alignmentField(const layer_json::Fields &f, QStringView key) {
  // A missing field and an unknown text both end as centre, so neither makes loading fail here.
  const auto t = f.optText(key);
  return t ? alignment::fromText(*t) : Alignment::center;
}
