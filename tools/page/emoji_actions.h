// korvane-page's actions on the note page's emoji panel, through real input
// events on the window:
//   --tap emoji:TEXT    a click on the cell showing TEXT in the shown tab
//                       (wheel notches over the grid first while it is out of
//                       view), or on TEXT in the open tone dialog; a toned
//                       form of a shown cell is reached by a long press on the
//                       cell, then a click on it in the tone dialog
//   --tap emoji:tab:N   a click on tab N (0 the recent list, then the groups)
//   --tap emoji:close   a click on the close button
// and the JSON line's `panels.emoji`.
#pragma once
#include "base/json_util.h"

#include <optional>

class EmojiBox;
class NotePage;
class QWidget;

namespace emoji_actions {

// Runs `--tap emoji:ITEM` on the page's emoji panel, or on any emoji box;
// the error names what was missing (exit 2).
std::optional<QString> tap(NotePage *page, const QString &item);
std::optional<QString> tap(EmojiBox *box, const QString &item);

// {x, y, tab, cells, tones}: the panel's top-left in note-area pixels (in
// `area`'s), the shown tab, its emoji in order and the open tone dialog's
// choices (empty when closed); null while the panel is not shown.
OJson state(NotePage *page);
OJson state(EmojiBox *box, QWidget *area);

}  // namespace emoji_actions
