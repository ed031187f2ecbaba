// The shortcut table: the text layer's key bindings, fixed in the program.
// Fifty key names bound to text commands, looked up by the exact name after
// the key dispatch's own keys; the insert panel and the shortcut page read it
// beside the tool list (tools::toolList()).
#pragma once
#include "editor/key_dispatch.h"

#include <QHash>
#include <QList>
#include <QString>

namespace document_keyboard_handler {
struct Shortcut {
  QString key;      // key name ("Ctrl + Shift + C")
  QString command;  // the command's name ("handleCode")
  TextCommand run;
};
// The table in its order.
const QList<Shortcut> &shortcutTable();
// Key name → command, built once from the table.
const QHash<QString, TextCommand> &keyCommandTable();
}  // namespace document_keyboard_handler
