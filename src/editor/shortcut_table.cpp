/*
 * Builds the list of key bindings and, from its rows, a lookup from key name to command, so a
 * binding added to the list is found by both. Each is built on first use and handed out by const
 * reference afterwards. A command receives only the event target, so the table does not tell it
 * which key led to it.
 */
#include "editor/shortcut_table.h"

#include "editor/markdown_shortcuts.h"
#include "editor/text_commands.h"

namespace document_keyboard_handler {

// The initialiser runs once, on the first call, even when threads race for it; later calls return
// the same list.
const QList<Shortcut> &shortcutTable() {
  static const QList<Shortcut> table = [] {
    QList<Shortcut> t;
    auto add = [&](const QString &key, const char *command, TextCommand run) {
      t.append({key, QString::fromLatin1(command), std::move(run)});
    };
    add(QStringLiteral("ENTER"), "handleEnter", &handleEnter);
    add(QStringLiteral("Shift + ENTER"), "handleShiftEnter", &handleShiftEnter);
    // Four prefixes times four arrows give sixteen rows, from "LEFT" to "Ctrl + Shift + DOWN", all
    // with one command. Each prefix brings its own trailing " + " because keys are looked up by
    // exact spelling.
    for (const char *prefix : {"", "Ctrl + ", "Shift + ", "Ctrl + Shift + "})
      for (const char *arrow : {"LEFT", "RIGHT", "UP", "DOWN"})
        add(QLatin1String(prefix) + QLatin1String(arrow), "handleMove", &handleMove);
    add(QStringLiteral("Ctrl + Shift + C"), "handleCode", &handleCode);
    add(QStringLiteral("Ctrl + Shift + >"), "handleBlockquote", &handleBlockquote);
    add(QStringLiteral("Ctrl + Shift + 1"), "handleOrderList", &handleOrderList);
    add(QStringLiteral("Ctrl + Shift + *"), "handleUnOrderList", &handleUnOrderList);
    add(QStringLiteral("Ctrl + Shift + Z"), "handleCtrlShiftZ", &handleCtrlShiftZ);
    add(QStringLiteral("Tab"), "handleTab", &handleTab);
    add(QStringLiteral("Shift + Tab"), "handleShiftTab", &handleShiftTab);
    add(QStringLiteral("Ctrl + C"), "handleCopy", &handleCopy);
    add(QStringLiteral("Ctrl + X"), "handleCut", &handleCut);
    add(QStringLiteral("Ctrl + V"), "handlePaste", &handlePaste);
    add(QStringLiteral("Ctrl + A"), "handleSelectAll", &handleSelectAll);
    add(QStringLiteral("KEY + BACK"), "handleKeyBack", &handleKeyBack);
    add(QStringLiteral("KEY + DEL"), "handleKeyDel", &handleKeyDel);
    add(QStringLiteral("Ctrl + Z"), "handleCtrlZ", &handleCtrlZ);
    add(QStringLiteral("Ctrl + T"), "handleCtrlT", &handleCtrlT);
    add(QStringLiteral("Ctrl + W"), "handleCtrlW", &handleCtrlW);
    add(QStringLiteral("Ctrl + E"), "handleCtrlE", &handleCtrlE);
    add(QStringLiteral("Ctrl + B"), "handleCtrlB", &handleCtrlB);
    add(QStringLiteral("Ctrl + U"), "handleCtrlU", &handleCtrlU);
    add(QStringLiteral("Ctrl + I"), "handleCtrlI", &handleCtrlI);
    add(QStringLiteral("Ctrl + O"), "handleCtrlO", &handleCtrlO);
    // A second key for handleCode, beside Ctrl + Shift + C: command names may repeat in the table,
    // key names may not.
    add(QStringLiteral("Ctrl + P"), "handleCode", &handleCode);
    add(QStringLiteral("Ctrl + D"), "handleCtrlD", &handleCtrlD);
    add(QStringLiteral("Ctrl + R"), "handleCtrlR", &handleCtrlR);
    add(QStringLiteral("Ctrl + H"), "handleCtrlH", &handleCtrlH);
    // The level is captured by value because the command runs long after the loop has ended. Level
    // 3 gives the key "Ctrl + 3", the name "handleCtrl3" and the call handleCtrlHeader(target, 3).
    for (int level = 1; level <= 6; ++level)
      t.append({QStringLiteral("Ctrl + %1").arg(level), QStringLiteral("handleCtrl%1").arg(level),
                [level](EditorKeyEventTarget &target) { return handleCtrlHeader(target, level); }});
    add(QStringLiteral("KEY + SPACE"), "handleSpace", &handleSpace);
    return t;
  }();
  return table;
}

const QHash<QString, TextCommand> &keyCommandTable() {
  static const QHash<QString, TextCommand> map = [] {
    QHash<QString, TextCommand> m;
    // insert() replaces an equal key: of two rows with one key the later would win here, while the
    // list would still show both.
    for (const Shortcut &s : shortcutTable()) m.insert(s.key, s.run);
    return m;
  }();
  return map;
}
}  // namespace document_keyboard_handler
