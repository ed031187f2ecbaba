/*
 * Translates Qt key codes and modifiers into a key label, a shortcut string such as "Ctrl + B",
 * and the character a US keyboard types; it also parses key specs such as "Ctrl+Key_B". The
 * shortcut string is built by mapping a shifted key to its base key, labelling that, and then
 * rewriting the label. The functions keep no state between calls apart from constant tables.
 */
#include "rich_editor/core/key_names.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaEnum>

namespace document_keyboard_handler {
namespace {
// Shifted character → its unshifted key on a US keyboard.
struct ShiftPair {
  int shifted;
  int base;
};
// Backtab is listed because Qt reports Shift+Tab under that code; getHandleKey() adds the Shift
// that the mapping to Tab loses.
constexpr ShiftPair kUsShift[] = {
    {Qt::Key_Exclam, Qt::Key_1},       {Qt::Key_At, Qt::Key_2},          {Qt::Key_NumberSign, Qt::Key_3},
    {Qt::Key_Dollar, Qt::Key_4},       {Qt::Key_Percent, Qt::Key_5},     {Qt::Key_AsciiCircum, Qt::Key_6},
    {Qt::Key_Ampersand, Qt::Key_7},    {Qt::Key_Asterisk, Qt::Key_8},    {Qt::Key_ParenLeft, Qt::Key_9},
    {Qt::Key_ParenRight, Qt::Key_0},   {Qt::Key_Underscore, Qt::Key_Minus}, {Qt::Key_Plus, Qt::Key_Equal},
    {Qt::Key_BraceLeft, Qt::Key_BracketLeft}, {Qt::Key_BraceRight, Qt::Key_BracketRight},
    {Qt::Key_Bar, Qt::Key_Backslash},  {Qt::Key_Colon, Qt::Key_Semicolon}, {Qt::Key_QuoteDbl, Qt::Key_Apostrophe},
    {Qt::Key_AsciiTilde, Qt::Key_QuoteLeft}, {Qt::Key_Less, Qt::Key_Comma}, {Qt::Key_Greater, Qt::Key_Period},
    {Qt::Key_Question, Qt::Key_Slash},  {Qt::Key_Backtab, Qt::Key_Tab},
};

// Keys that differ only by place share a label, such as Return and the keypad's Enter. An empty
// result means the key has no name here and keyLabel() goes on to its other sources.
QString namedLabel(int key) {
  switch (key) {
  case Qt::Key_Escape: return QStringLiteral("Escape");
  case Qt::Key_Tab: return QStringLiteral("Tab");
  case Qt::Key_Back: return QStringLiteral("Go Back");
  case Qt::Key_Return:
  case Qt::Key_Enter: return QStringLiteral("Enter");
  case Qt::Key_Left: return QStringLiteral("Arrow Left");
  case Qt::Key_Right: return QStringLiteral("Arrow Right");
  case Qt::Key_Up: return QStringLiteral("Arrow Up");
  case Qt::Key_Down: return QStringLiteral("Arrow Down");
  case Qt::Key_Backspace: return QStringLiteral("Backspace");
  case Qt::Key_Delete: return QStringLiteral("Delete");
  case Qt::Key_Home: return QStringLiteral("Home");
  case Qt::Key_End: return QStringLiteral("End");
  case Qt::Key_PageUp: return QStringLiteral("Page Up");
  case Qt::Key_PageDown: return QStringLiteral("Page Down");
  case Qt::Key_Insert: return QStringLiteral("Insert");
  case Qt::Key_CapsLock: return QStringLiteral("Caps Lock");
  case Qt::Key_NumLock: return QStringLiteral("Num Lock");
  case Qt::Key_ScrollLock: return QStringLiteral("Scroll Lock");
  case Qt::Key_Print: return QStringLiteral("Print Screen");
  case Qt::Key_Pause: return QStringLiteral("Pause");
  case Qt::Key_Menu: return QStringLiteral("Context Menu");
  case Qt::Key_Control: return QStringLiteral("Control");
  case Qt::Key_Shift: return QStringLiteral("Shift");
  case Qt::Key_Alt:
  case Qt::Key_AltGr: return QStringLiteral("Alt");
  case Qt::Key_Meta: return QStringLiteral("Meta");
  case Qt::Key_Super_L:
  case Qt::Key_Super_R: return QStringLiteral("Super");
  default: break;
  }
  // The function key codes are consecutive, so F5 lies 4 above F1 and gives 4 + 1 = 5.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
  if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay) return QStringLiteral("Dead");
  return {};
}

// Below Key_Escape a Qt key code is the Unicode code point of its character, which lets keyLabel()
// convert the number directly.
bool isPrintingKey(int key) { return key >= 0x20 && key < Qt::Key_Escape && key != Qt::Key_unknown; }

// US shifted characters of the unshifted printing keys.
QChar usShifted(QChar c) {
  // The two strings are matched by index and must stay aligned: "8" at index 7 gives "*". They are
  // the reverse of kUsShift, so a change to one table belongs in the other too. Characters not
  // found, such as letters, are upper-cased.
  static const QString base = QStringLiteral("1234567890-=[]\\;',./`");
  static const QString shifted = QStringLiteral("!@#$%^&*()_+{}|:\"<>?~");
  const qsizetype i = base.indexOf(c);
  return i < 0 ? c.toUpper() : shifted.at(i);
}
}  // namespace

int unshiftUs(int key) {
  for (const ShiftPair &p : kUsShift)
    if (p.shifted == key) return p.base;
  // A key without a pair comes back unchanged, which usKeyText() relies on to recognise shifted
  // characters.
  return key;
}

QString keyLabel(int key, const QString &text) {
  if (QString named = namedLabel(key); !named.isEmpty()) return named;
  // The code is used rather than the text because, with Ctrl held, the event's text is a control
  // character for many keys.
  if (isPrintingKey(key)) {
    // Going through UCS-4 also handles code points above 0xFFFF, which do not fit one QChar.
    const char32_t c = char32_t(key);
    return QString::fromUcs4(&c, 1).toUpper();
  }
  // Keys Qt cannot name: the typed character when there is one.
  if (!text.isEmpty() && text.at(0).isPrint()) return text.toUpper();
  if (key != 0 && key != Qt::Key_unknown) {
    const QString portable = QKeySequence(key).toString(QKeySequence::PortableText);
    if (!portable.isEmpty()) return portable;
  }
  return QStringLiteral("Unidentified");
}

QString getHandleKey(int key, Qt::KeyboardModifiers modifiers, const QString &text) {
  if (key == Qt::Key_Backtab) modifiers |= Qt::ShiftModifier;
  QStringList parts;
  if (modifiers & Qt::ControlModifier) parts << QStringLiteral("Ctrl");
  if (modifiers & Qt::ShiftModifier) parts << QStringLiteral("Shift");
  if (modifiers & Qt::AltModifier) parts << QStringLiteral("ALT");
  // Taken before the key's own parts are added, so it tells only whether a modifier came first.
  const bool modified = !parts.isEmpty();
  // Unshifting gives a chord one name: Ctrl+Shift+8 arrives as Key_Asterisk, becomes "8" here and
  // ends as "Ctrl + Shift + *" through the table.
  const QString label = keyLabel(unshiftUs(key), text);
  static const QHash<QString, QString> single = {
      {QStringLiteral("Escape"), QStringLiteral("ESC")},       {QStringLiteral("Tab"), QStringLiteral("Tab")},
      {QStringLiteral("Go Back"), QStringLiteral("RETURN")},   {QStringLiteral("Enter"), QStringLiteral("ENTER")},
      {QStringLiteral("Arrow Left"), QStringLiteral("LEFT")},  {QStringLiteral("Arrow Right"), QStringLiteral("RIGHT")},
      {QStringLiteral("Arrow Up"), QStringLiteral("UP")},      {QStringLiteral("Arrow Down"), QStringLiteral("DOWN")},
      {QStringLiteral("1"), QStringLiteral("1")},              {QStringLiteral("2"), QStringLiteral("2")},
      {QStringLiteral("."), QStringLiteral(">")},              {QStringLiteral("8"), QStringLiteral("*")},
  };
  // The table goes first, so its entries never get the KEY prefix, not even "1" or "2". Backspace,
  // Delete and other long labels get it even after a modifier: "Ctrl + KEY + DEL".
  if (const auto it = single.find(label); it != single.end()) parts << *it;
  else if (label == QLatin1String("Backspace")) parts << QStringLiteral("KEY") << QStringLiteral("BACK");
  else if (label == QLatin1String("Delete")) parts << QStringLiteral("KEY") << QStringLiteral("DEL");
  else if (label.size() == 1) {
    // A single character has the prefix only when pressed alone: "KEY + A", but "Ctrl + A".
    if (!modified) parts << QStringLiteral("KEY");
    parts << (label == QLatin1String(" ") ? QStringLiteral("SPACE") : label);
  } else parts << QStringLiteral("KEY") << label;
  return parts.join(QStringLiteral(" + "));
}

QString getHandleKey(const QKeyEvent &event) { return getHandleKey(event.key(), event.modifiers(), event.text()); }

QString usKeyText(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return {};
  if (key == Qt::Key_Space) return QStringLiteral(" ");
  // Only printable ASCII is left after this; space was answered above because the lower bound
  // excludes it.
  if (key <= 0x20 || key > 0x7e) return {};
  const QChar c = QChar(key);
  if (unshiftUs(key) != key) return QString(c);  // already a shifted character
  // Letter codes are those of the capitals, so Key_A gives "a" without Shift and "A" with it;
  // Key_2 with Shift gives "@".
  if (modifiers & Qt::ShiftModifier) return QString(usShifted(c.toLower()));
  return QString(c.toLower());
}

std::optional<KeySpec> parseKeySpec(const QString &line) {
  // The last part is the key and those before it are modifiers. As "+" separates them, the plus
  // key has to be written Key_Plus.
  const QStringList parts = line.trimmed().split(u'+');
  if (parts.isEmpty()) return std::nullopt;
  KeySpec spec;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    // Spaces around a part are allowed, but names are case-sensitive, and one unknown modifier
    // rejects the whole line.
    const QString m = parts[i].trimmed();
    if (m == QLatin1String("Ctrl")) spec.modifiers |= Qt::ControlModifier;
    else if (m == QLatin1String("Shift")) spec.modifiers |= Qt::ShiftModifier;
    else if (m == QLatin1String("Alt")) spec.modifiers |= Qt::AltModifier;
    else if (m == QLatin1String("Keypad")) spec.modifiers |= Qt::KeypadModifier;
    else return std::nullopt;
  }
  const QByteArray name = parts.last().trimmed().toLatin1();
  // An empty line ends here too, since splitting it yields a single empty part.
  if (!name.startsWith("Key_")) return std::nullopt;
  bool ok = false;
  // Names resolve through Qt's own enum data, so they must be spelled exactly as in Qt::Key; ok
  // reports an unknown one.
  spec.key = QMetaEnum::fromType<Qt::Key>().keyToValue(name.constData(), &ok);
  if (!ok) return std::nullopt;
  return spec;
}
}  // namespace document_keyboard_handler
