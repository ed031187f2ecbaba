/*
 * Feeds the plain mode of ColorDialog with the main colour of each pair, and exchanges the chosen
 * one for its tint only when the dialog answers.
 */
#include "ui_kit/circle_color_dialog.h"

namespace {

QList<QColor> circleColors() {
  QList<QColor> out;
  for (const ColorDialogSpecific::Circle &c : ColorDialogSpecific::circles()) out << QColor::fromRgba(c.circle);
  return out;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const QList<ColorDialogSpecific::Circle> &ColorDialogSpecific::circles() {
  static const QList<Circle> list{{0xFFF44336, 0xFFFFCDD2}, {0xFFFF5722, 0xFFFFCCBC}, {0xFFFFEB3B, 0xFFFFF9C4},
                                  {0xFF4CAF50, 0xFFC8E6C9}, {0xFF448AFF, 0xFF82B1FF}, {0xFF673AB7, 0xFFD1C4E9},
                                  {0xFF009688, 0xFFB2DFDB}, {0xFF795548, 0xFFD7CCC8}, {0xFF607D8B, 0xFFCFD8DC},
                                  {0xFFE91E63, 0xFFF8BBD0}};
  return list;
}

// The alpha counts in the comparison: 0xFFC8E6C9 gives 3, the same colour half transparent gives
// none.
std::optional<int> ColorDialogSpecific::indexOfTint(QRgb tint) {
  for (int i = 0; i < circles().size(); ++i)
    if (circles()[i].tint == tint) return i;
  return std::nullopt;
}

ColorDialogSpecific::ColorDialogSpecific(QColor themeColor, const Colors &colors, QWidget *parent)
    : ColorDialog(circleColors(), themeColor, colors, parent) {
  setObjectName(QStringLiteral("colorDialogSpecific"));
}

// 0xFF4CAF50 becomes 0xFFC8E6C9; a colour that is no circle is answered unchanged.
QColor ColorDialogSpecific::answerOf(const QColor &chosen) const {
  for (const Circle &c : circles())
    if (c.circle == chosen.rgba()) return QColor::fromRgba(c.tint);
  return chosen;
}
