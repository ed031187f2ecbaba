// Key names: the text the note page's key handlers and the shortcut table know
// a key press by. The held modifiers come first, always in the order "Ctrl",
// "Shift", "ALT", then the key's part or parts, joined by " + " ("Ctrl + Shift
// + C", "KEY + SPACE", "KEY + BACK", "Ctrl + Shift + >"). A name is never empty.
//
// Qt reports shifted symbols (Key_Exclam, Key_Greater) and Key_Backtab: they are
// first taken back to their key on a US keyboard. The keypad modifier is ignored.
#pragma once
#include <QString>
#include <optional>
#include <Qt>

class QKeyEvent;

namespace document_keyboard_handler {
// The key a shifted symbol is typed with on a US keyboard (Key_Exclam → Key_1,
// Key_Greater → Key_Period, Key_Backtab → Key_Tab); other keys unchanged.
int unshiftUs(int key);
// The label of a (unshifted) key: the upper-case letter, the character of other
// printing keys, a name such as "Enter", "Arrow Left", "Home" for the others.
// `text` serves keys Qt cannot name (Key_unknown). Never empty.
QString keyLabel(int key, const QString &text = QString());
QString getHandleKey(int key, Qt::KeyboardModifiers modifiers, const QString &text = QString());
QString getHandleKey(const QKeyEvent &event);
// The text a US keyboard gives for the key with these modifiers: the character
// (shifted with Shift), a space for the space bar, none under Ctrl or Alt and
// none for keys that type nothing.
QString usKeyText(int key, Qt::KeyboardModifiers modifiers);

// A key press written as "[MOD+]...Key_NAME": modifiers Ctrl, Shift, Alt,
// Keypad, then a Qt::Key enumerator name ("Ctrl+Shift+Key_Greater",
// "Key_Space"). None for anything else.
struct KeySpec {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
};
std::optional<KeySpec> parseKeySpec(const QString &line);
}  // namespace document_keyboard_handler
