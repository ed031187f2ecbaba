// korvane-page's input-method actions, sent to the window's focus object as a
// platform input method sends them:
//   --ime TEXT           TEXT as the pre-edit, the cursor at its end (an
//                        empty TEXT ends the composition)
//   --ime-commit TEXT    TEXT committed
// and the JSON line's "ime": {"focus": the focused field's kind (text, title,
// mindNode, flowShape, find, dialog, other or none), "cursor": [x, y, w, h]
// the cursor rectangle the input method reads (window pixels), "caret":
// [x, y, w, h] where the field draws its caret (window pixels), "preedit":
// the pre-edit the field shows}.
#pragma once
#include "base/json_util.h"
#include "page_actions.h"

class NotePage;

namespace ime_actions {

// Reads --ime and --ime-commit into `out`.
page_actions::Parsed parse(const QString &flag, const QString &value, std::vector<page_actions::Action> &out);
// Runs one; `handled` false when `action` is neither.
std::optional<QString> run(const page_actions::Action &action, bool &handled);
// From now on the pre-edit each field was last given is kept for state().
void watch();
OJson state(const NotePage *page);

}  // namespace ime_actions
