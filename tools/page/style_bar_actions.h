// The page tools' actions on style bars and the colour dialog, through real
// input events:
//
//   --choose GROUP=ITEM        in the topmost visible style bar, the group
//                              whose label without "|", spaces and ":" is
//                              GROUP: the box holding ITEM is opened and ITEM
//                              clicked ("字体=20", "连线=虚线", "终点=尖箭头"),
//                              or the radio ITEM of the group clicked
//                              ("修改所有同级=是")
//   --pick-color '#AARRGGBB'|cancel  in the open colour dialog: the swatch of
//                              that colour (a shade through its main swatch;
//                              in the ten-circle dialog its circle), then
//                              "确认"; or "取消"
#pragma once
#include <QString>
#include <optional>

class DialogOverlay;
class QWidget;

namespace style_bar_actions {

// Whether the value is GROUP=ITEM with both parts given.
bool isChoice(const QString &value);
// Whether the value is '#AARRGGBB' or "cancel".
bool isColorAnswer(const QString &value);

// The error names what was missing: no style bar shown, no such group, no
// such item in it.
std::optional<QString> choose(QWidget *window, const QString &value);
// The error names what was missing: no colour dialog open, no swatch of the colour.
std::optional<QString> pickColor(DialogOverlay *overlay, const QString &value);

}  // namespace style_bar_actions
