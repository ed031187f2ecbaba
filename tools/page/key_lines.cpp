#include "key_lines.h"

#include "rich_editor/core/key_names.h"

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
      out.flush();
      std::fprintf(stderr, "korvane-page: line %d is not a key press: %s\n", lineNo, qPrintable(line.trimmed()));
      return 2;
    }
    out << getHandleKey(spec->key, spec->modifiers, usKeyText(spec->key, spec->modifiers)) << '\n';
  }
  out.flush();
  return 0;
}
