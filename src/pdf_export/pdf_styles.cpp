/*
 * Turns font files and style names into the text styles that the PDF and its preview share. Family
 * names are resolved first, with fallbacks when a face is absent. A style sheet then copies them
 * into two base styles, and a name lookup changes a copy of one base. The finished style becomes a
 * QFont only in font(). Registered fonts are kept in one process-wide table behind a mutex.
 */
#include "pdf_export/pdf_styles.h"

#include "base/file.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>

namespace {
const QString kWenQuanYi = QStringLiteral("WenQuanYi Micro Hei");
const QString kNotoEmoji = QStringLiteral("Noto Color Emoji");

// Registers a font file once per content; the family it names, or "".
QString registerFile(const QString &path) {
  static QHash<QString, QString> loaded;  // path -> family
  static QMutex lock;
  QMutexLocker guard(&lock);
  // The file is read on every call, before the table is asked, because the key holds a hash of the
  // bytes: new content under an old path is registered anew.
  const std::optional<QByteArray> bytes = file::readFileAsBytesSync(path, 64LL << 20);
  if (!bytes || bytes->isEmpty()) return {};
  const QString key = path + QLatin1Char('#') + QString::number(qHash(*bytes));
  if (auto it = loaded.constFind(key); it != loaded.cend()) return *it;
  // A failed registration gives a negative id and so an empty family. That is stored too, and the
  // same bytes are not tried again.
  const int id = QFontDatabase::addApplicationFontFromData(*bytes);
  const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
  const QString family = families.value(0);
  loaded.insert(key, family);
  return family;
}

// Looks for "<dataPath>/fonts/<name>.ttf"; an empty result tells the caller to use its fallback
// family.
QString dataFont(const QString &dataPath, const QString &name) {
  if (dataPath.isEmpty()) return {};
  const QString folder = dataPath + QStringLiteral("/fonts");
  const QString path = folder + u'/' + name + QStringLiteral(".ttf");
  if (!file::isInside(folder, path) || !file::isFileExists(path)) return {};
  return registerFile(path);
}
}  // namespace

QFont PdfTextStyle::font() const {
  QFont f;
  QStringList families{family};
  families += fallbacks;
  f.setFamilies(families);
  // QFont takes whole pixel sizes above zero only: 10.5 becomes 11, and 0.3 rounds to 0 and is
  // raised to 1.
  f.setPixelSize(qMax(1, qRound(size)));
  f.setBold(bold);
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setStrikeOut(strike);
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setKerning(false);
  // The same glyph advances on the screen and in the PDF.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoSubpixelAntialias));
  return f;
}

PdfFonts PdfFonts::load(const QString &dataPath) {
  PdfFonts f;
  f.msyh = QFontDatabase::hasFamily(kWenQuanYi) ? kWenQuanYi : QFont().defaultFamily();
  f.simfang = dataFont(dataPath, QStringLiteral("simfang"));
  f.simfangBold = dataFont(dataPath, QStringLiteral("simfang-Bold"));
  f.emoji = dataFont(dataPath, QStringLiteral("notoColorEmoji"));
  // This family is named without a check that it is installed, so after load() the emoji name is
  // not empty.
  if (f.emoji.isEmpty()) f.emoji = kNotoEmoji;
  return f;
}

QString PdfFonts::regular(const QString &face) const {
  if (face == QLatin1String("simfang") && !simfang.isEmpty()) return simfang;
  return msyh;
}

// Without the bold file the regular simfang family is returned; the bold flag that styled() sets
// beside it still asks Qt for the weight.
QString PdfFonts::bold(const QString &face) const {
  if (face == QLatin1String("simfang")) {
    if (!simfangBold.isEmpty()) return simfangBold;
    if (!simfang.isEmpty()) return simfang;
  }
  return msyh;
}

bool isEmojiCodePoint(char32_t c) {
  return (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x2600 && c <= 0x2B55);
}

bool hasEmoji(QStringView text) {
  // Decoding to UTF-32 joins surrogate pairs. U+1F600 is stored as D83D DE00, and neither half
  // lies in the ranges.
  for (char32_t c : text.toUcs4())
    if (isEmojiCodePoint(c)) return true;
  return false;
}

PdfStyleSheet::PdfStyleSheet(qreal textSize, QString face, PdfFonts fonts)
    : textSize_(textSize), face_(std::move(face)), fonts_(std::move(fonts)) {
  // Built from the members, since the parameters have been moved from by now.
  PdfTextStyle base;
  base.family = fonts_.regular(face_);
  base.size = textSize_;
  previewBase_ = base;
  pdfBase_ = base;
}

// Adds the emoji family at most once, so a style that already has it comes back unchanged.
PdfTextStyle PdfStyleSheet::withEmoji(PdfTextStyle style) const {
  if (!fonts_.emoji.isEmpty() && !style.fallbacks.contains(fonts_.emoji)) style.fallbacks.append(fonts_.emoji);
  return style;
}

PdfTextStyle PdfStyleSheet::getFontStyle(const QString &name) const { return styled(previewBase_, name, false); }

PdfTextStyle PdfStyleSheet::getPwFontStyle(const QString &name) const { return styled(pdfBase_, name, true); }

// Changes only the fields the name stands for, so nested names add up: "bold" over "link" keeps
// the underline and the colour.
PdfTextStyle PdfStyleSheet::styled(PdfTextStyle s, const QString &name, bool pdf) const {
  static const QStringList headers{"header1", "header2", "header3", "header4", "header5", "header6"};
  if (const int h = int(headers.indexOf(name)); h >= 0) {
    // Counts from the sheet's base size, not from s.size. With a base of 10, header1 is 20,
    // header2 is 18 and header6 is 10.
    s.size = textSize_ + (10 - 2 * h);
    s.bold = true;
    s.family = fonts_.bold(face_);
  } else if (name == QLatin1String("blockquote")) {
    s.color = pdf ? QColor(158, 158, 158) : QColor(72, 72, 72);
  } else if (name == QLatin1String("bold")) {
    s.bold = true;
    s.family = fonts_.bold(face_);
  } else if (name == QLatin1String("italics")) {
    s.italic = true;
  } else if (name == QLatin1String("underline")) {
    s.underline = true;
  } else if (name == QLatin1String("strikethrough")) {
    s.strike = true;
  } else if (name == QLatin1String("label")) {
    s.color = QColor(244, 67, 54);
  } else if (name == QLatin1String("tt")) {
    s.color = QColor(255, 152, 0);
  } else if (name == QLatin1String("link")) {
    s.underline = true;
    s.color = QColor(3, 169, 244);
  } else if (name == QLatin1String("code")) {
    s.letterSpacing = 2.0;
    if (!pdf) s.background = QColor(0, 0, 0, 31);
  }
  return s;
}
