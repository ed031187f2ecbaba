// The pictures of the table tools' menu entries, drawn in code.
#pragma once
#include <QColor>
#include <QPixmap>

namespace table_icons {
enum class Icon { insertLeft, insertRight, insertAbove, insertBelow, alignLeft, alignCenter, alignRight, remove, header, align };
// A picture `size` logical pixels square, for a device pixel ratio.
QPixmap picture(Icon icon, const QColor &color, int size = 18, qreal dpr = 1.0);
}  // namespace table_icons
