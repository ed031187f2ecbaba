// korvane-page's actions on the text layer's commands, each through real
// input events:
//   --paste TEXT|@FILE     TEXT (or FILE's UTF-8 text) on the clipboard, then
//                          Ctrl+V to the text with the caret where the last
//                          action left it, else at the end of the first node;
//                          ends after the paste's follow-up ran
//   --paste-image PNG      that picture on the clipboard with no text, then
//                          Ctrl+V likewise
//   --click-link TEXT      a click in the middle of the first link whose text
//   --ctrl-click-link TEXT is TEXT (with Ctrl held); ends when a note it
//                          opens is shown
//   --menu VALUE           the top bar's tool-menu entry of that value as
//                          ToolBar::handle runs it ("record", "info", ...);
//                          ends after the page's request steps ran
//   --tag TEXT             Ctrl+G, TEXT typed into the dialog, "确定"
#pragma once
#include "page_actions.h"

class NoteArea;
class EditorMachine;
class ToolBar;

namespace text_actions {

// Reads one of the flags above into `out`; `error` names a bad value.
page_actions::Parsed parse(const QString &flag, const QString &value, std::vector<page_actions::Action> &out,
                           QString &error);

struct Context {
  NoteArea *window = nullptr;
  EditorMachine *editor = nullptr;
  ToolBar *toolBar = nullptr;
  page_actions::Target target;
};

// Runs one of them; none when `action` is not one of them and not handled
// (`handled` false), else the error (exit 2) or none.
std::optional<QString> run(const page_actions::Action &action, const Context &context, bool &handled);

}  // namespace text_actions
