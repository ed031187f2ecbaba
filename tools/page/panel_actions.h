// korvane-page's actions on the panels over the text layer, each through real
// input events on the window:
//   --select "x1,y1;x2,y2"   a left-button drag as --stroke makes it (run by main)
//   --find TEXT              a click into the find bar's search field, then TEXT
//                            typed as --type types it
//   --replace-with TEXT      likewise into the replacement field
//   --tap PANEL:ITEM         a click on insert:TYPE (the popup's row of that tool
//                            type), select:TYPE, link:follow|edit,
//                            find:prev|next|replace, title:emoji, outline:N
//                            (outline_actions.h) or emoji:TEXT|tab:N|close
//                            (emoji_actions.h); a control not shown exits 2
// and the JSON line's `panels`, `selection` and `title`.
#pragma once
#include "base/json_util.h"
#include "page_actions.h"

class EditorMachine;
class NotePage;

namespace panel_actions {

// Reads one of the flags above into `out`; `error` names a bad value.
page_actions::Parsed parse(const QString &flag, const QString &value, std::vector<page_actions::Action> &out,
                           QString &error);
// Runs one of them; `handled` false when `action` is not one of them.
std::optional<QString> run(const page_actions::Action &action, NotePage *page, bool &handled);

// {insert, select, link, find, outline, emoji}: each panel's place in note-area
// pixels and what it shows, or null while it is not shown.
OJson panels(NotePage *page);
// {node, base, extent} of the text's selection, or null.
OJson selection(const EditorMachine &editor);

}  // namespace panel_actions
