// korvane-page's drag from the flowchart's shape palette, through real input
// events:
//
//   --palette-drop TYPE "x,y"   a press at the centre of the preview of TYPE
//                        (its palette scrolled to show it first), a move
//                        20 px to the right, which starts the drag, moves to
//                        the window point where the drag feedback's top-left
//                        corner lies over board point (x, y) (diagram point
//                        (x - 5, y - 5)), and the release there; on the
//                        offscreen platform, which drops nothing, the drop
//                        is delivered there as a desktop platform delivers it
#pragma once
#include <QPoint>
#include <QString>
#include <optional>

class QWidget;

namespace palette_actions {

// `topLeft` is the window point of the board point. The error names what was
// missing: no preview of TYPE shown (an unknown type, no palette), a point
// outside the window, a drag that did not end.
std::optional<QString> paletteDrop(QWidget *window, const QString &type, QPoint topLeft);

}  // namespace palette_actions
