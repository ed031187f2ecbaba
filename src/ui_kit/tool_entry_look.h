// How an entry of the text tool list looks wherever it is listed (the insert
// popup, the selection bar, the shortcut page): its picture in one colour and
// the fixed colour of the three coloured entries.
#pragma once
#include <QColor>
#include <QPixmap>
#include <QString>
#include <optional>

namespace tool_entry_look {

// The entry's picture (`icon`, a resource path) at `size` logical pixels in
// `color`; entries whose picture is not among the resources get a painted
// glyph or a short mark. Kept per entry, colour, size and pixel ratio.
QPixmap icon(const QString &type, const QString &icon, const QColor &color, int size, qreal dpr);
// "label" red, "tt" orange, "link" light blue; none for the others (they take
// the theme's surface colour).
std::optional<QColor> fixedColor(const QString &type);

}  // namespace tool_entry_look
