// Key names: modifier order, un-shifting by the US layout, the KEY part rules,
// keys Qt cannot name, and the text a US keyboard types.
#include "rich_editor/core/key_names.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace document_keyboard_handler;

namespace {
// One key press and the name expected for it. The text is what the event would carry, which
// decides the name when the key itself is unknown.
struct NameCase {
  int key;
  Qt::KeyboardModifiers mods;
  QString text;
  const char *name;
};
}  // namespace

TEST(KeyNames, NamesFollowTheTable) {
  const Qt::KeyboardModifiers none = Qt::NoModifier, C = Qt::ControlModifier, S = Qt::ShiftModifier,
                              A = Qt::AltModifier, K = Qt::KeypadModifier;
  // A shifted symbol is named by its base key, so "!" with Shift is "Shift + 1". KEY marks many
  // keys pressed alone, but Backspace and Home keep it under Ctrl too, while 1, Tab, ESC and the
  // arrows go without. Backtab reads as "Shift + Tab" even when the Shift flag is missing, and the
  // keypad flag adds no part of its own. An unknown key with the text "é" becomes "KEY + É".
  const NameCase cases[] = {
      {Qt::Key_Period, none, ".", ">"},
      {Qt::Key_Greater, C | S, "", "Ctrl + Shift + >"},
      {Qt::Key_8, none, "8", "*"},
      {Qt::Key_Asterisk, C | S, "", "Ctrl + Shift + *"},
      {Qt::Key_1, none, "1", "1"},
      {Qt::Key_3, none, "3", "KEY + 3"},
      {Qt::Key_3, C, "", "Ctrl + 3"},
      {Qt::Key_Exclam, S, "!", "Shift + 1"},
      {Qt::Key_Exclam, C | S, "", "Ctrl + Shift + 1"},
      {Qt::Key_NumberSign, S, "#", "Shift + 3"},
      {Qt::Key_Backspace, none, "", "KEY + BACK"},
      {Qt::Key_Backspace, C, "", "Ctrl + KEY + BACK"},
      {Qt::Key_Delete, none, "", "KEY + DEL"},
      {Qt::Key_Home, none, "", "KEY + Home"},
      {Qt::Key_Home, C, "", "Ctrl + KEY + Home"},
      {Qt::Key_A, none, "a", "KEY + A"},
      {Qt::Key_C, C | S, "", "Ctrl + Shift + C"},
      {Qt::Key_Space, none, " ", "KEY + SPACE"},
      {Qt::Key_Space, S, " ", "Shift + SPACE"},
      {Qt::Key_Return, S, "\r", "Shift + ENTER"},
      {Qt::Key_Enter, K, "\r", "ENTER"},
      {Qt::Key_1, K, "1", "1"},
      {Qt::Key_Slash, C, "", "Ctrl + /"},
      {Qt::Key_Tab, none, "\t", "Tab"},
      {Qt::Key_Backtab, S, "", "Shift + Tab"},
      {Qt::Key_Backtab, none, "", "Shift + Tab"},
      {Qt::Key_Tab, C, "", "Ctrl + Tab"},
      {Qt::Key_Escape, none, "", "ESC"},
      {Qt::Key_Back, none, "", "RETURN"},
      {Qt::Key_Left, none, "", "LEFT"},
      {Qt::Key_Down, S, "", "Shift + DOWN"},
      {Qt::Key_Left, A, "", "ALT + LEFT"},
      {Qt::Key_K, C | S | A, "", "Ctrl + Shift + ALT + K"},
      {Qt::Key_F5, none, "", "KEY + F5"},
      {Qt::Key_PageDown, none, "", "KEY + Page Down"},
      {Qt::Key_Dead_Acute, none, "", "KEY + Dead"},
      {Qt::Key_unknown, none, "", "KEY + Unidentified"},
      {Qt::Key_unknown, none, QStringLiteral("é"), "KEY + É"},
      {0, none, "", "KEY + Unidentified"},
      {Qt::Key_Adiaeresis, none, QStringLiteral("ä"), "KEY + Ä"},
  };
  for (const NameCase &c : cases) {
    // Expected names hold letters such as É, so they are decoded as UTF-8. The key is printed in
    // hex, the form in which Qt lists its key codes.
    EXPECT_EQ(getHandleKey(c.key, c.mods, c.text), QString::fromUtf8(c.name)) << "key " << std::hex << c.key;
    // The overload taking an event must agree with the one taking separate values on every row.
    const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
    EXPECT_EQ(getHandleKey(event), QString::fromUtf8(c.name));
  }
}

TEST(KeyNames, UsKeyboardText) {
  EXPECT_EQ(usKeyText(Qt::Key_A, Qt::NoModifier), "a");
  EXPECT_EQ(usKeyText(Qt::Key_A, Qt::ShiftModifier), "A");
  EXPECT_EQ(usKeyText(Qt::Key_1, Qt::ShiftModifier), "!");
  EXPECT_EQ(usKeyText(Qt::Key_Slash, Qt::ShiftModifier), "?");
  // A key that already names a shifted symbol gives that symbol and is not shifted again.
  EXPECT_EQ(usKeyText(Qt::Key_Greater, Qt::ShiftModifier), ">");
  EXPECT_EQ(usKeyText(Qt::Key_Space, Qt::NoModifier), " ");
  // Ctrl or Alt makes the press a command, so it types nothing; Return gives no text either.
  EXPECT_EQ(usKeyText(Qt::Key_A, Qt::ControlModifier), "");
  EXPECT_EQ(usKeyText(Qt::Key_A, Qt::AltModifier), "");
  EXPECT_EQ(usKeyText(Qt::Key_Return, Qt::NoModifier), "");
}

// A spec is modifiers followed by one key name, joined by plus signs. The parsed values feed
// straight into the naming function.
TEST(KeyNames, KeySpecLines) {
  const auto spec = parseKeySpec("Ctrl+Shift+Key_Greater");
  // ASSERT stops the test here, since the lines below dereference the optional.
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->key, int(Qt::Key_Greater));
  EXPECT_EQ(spec->modifiers, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(getHandleKey(spec->key, spec->modifiers, usKeyText(spec->key, spec->modifiers)), "Ctrl + Shift + >");
  const auto keypad = parseKeySpec("Keypad+Key_Enter");
  ASSERT_TRUE(keypad);
  EXPECT_EQ(getHandleKey(keypad->key, keypad->modifiers), "ENTER");
  ASSERT_TRUE(parseKeySpec("Key_Space"));
  EXPECT_EQ(parseKeySpec("Key_Space")->modifiers, Qt::NoModifier);
  // In order: nothing at all, an unknown key, a modifier that is not accepted, a missing key, a
  // name without the Key_ prefix, and a modifier after the key.
  for (const char *bad : {"", "Key_Nothing", "Meta+Key_A", "Ctrl+", "A", "Ctrl+Key_A+Shift"})
    EXPECT_FALSE(parseKeySpec(QString::fromLatin1(bad))) << bad;
}
