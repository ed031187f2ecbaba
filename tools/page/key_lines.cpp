/*
 * Prints the key names and shortcut tables as plain lines for other programs to read. The first
 * printer works as a filter that stops at the first bad line; the second walks two tables and
 * cannot fail on input.
 */
#include "key_lines.h"

#include "base/json_util.h"
#include "editor/shortcut_table.h"
#include "rich_editor/core/key_names.h"
#include "utils/tool_list.h"

#include <QTextStream>
#include <cstdio>

int printKeyNames() {
  using namespace document_keyboard_handler;
  QTextStream in(stdin), out(stdout);
  QString line;
  int lineNo = 0;
  while (in.readLineInto(&line)) {
    ++lineNo;
    if (line.trimmed().isEmpty()) continue;
    const std::optional<KeySpec> spec = parseKeySpec(line);
    if (!spec) {
      // Output is buffered, so it is flushed to get the names of earlier lines out before the
      // error.
      out.flush();
      std::fprintf(stderr, "korvane-page: line %d is not a key press: %s\n", lineNo, qPrintable(line.trimmed()));
      return 2;
    }
    out << getHandleKey(spec->key, spec->modifiers, usKeyText(spec->key, spec->modifiers)) << '\n';
  }
  out.flush();
  return 0;
}

int printShortcuts() {
  QTextStream out(stdout);
  for (const document_keyboard_handler::Shortcut &s : document_keyboard_handler::shortcutTable())
    out << s.key << '\t' << s.command << '\n';
  for (const tools::ToolEntry &tool : tools::toolList()) {
    OJson entry = OJson::object();
    entry["type"] = tool.type.toStdString();
    entry["icon"] = tool.icon.toStdString();
    entry["key"] = tool.key.toStdString();
    entry["md"] = tool.md.toStdString();
    entry["name"] = tool.name.toStdString();
    // The dump escapes line breaks inside values, so each tool stays on one line.
    out << QString::fromStdString(entry.dump()) << '\n';
  }
  out.flush();
  return 0;
}
