// korvane-page's desktop file drop:
//   --drop PATH[,PATH...]    drag enter, move and drop of those local files
//                            (relative paths from the working folder) at the
//                            note area's centre, sent to the window as the
//                            desktop sends them; the action ends when every
//                            dropped file was handled
// and the JSON line's `panels.dropHover`.
#pragma once
#include "base/json_util.h"
#include "page_actions.h"

class NotePage;

namespace drop_actions {

// Reads --drop into `out`; `error` names a bad value.
page_actions::Parsed parse(const QString &flag, const QString &value, std::vector<page_actions::Action> &out,
                           QString &error);
// Runs it; `handled` false when `action` is not a drop.
std::optional<QString> run(const page_actions::Action &action, NotePage *page, bool &handled);

// The hover box over the note area {x, y, w, h, color, text} in note-area
// pixels, or null while no files are dragged over the note.
OJson hover(NotePage *page);

}  // namespace drop_actions
