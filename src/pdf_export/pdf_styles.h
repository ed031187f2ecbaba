// The text styles of the PDF output and its preview. One style table serves
// both: the preview and the PDF are laid out with the same fonts and numbers
// (logical pixels on screen, points in the PDF); only a few colours differ.
#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

// One text style: everything a run of text needs to be laid out and drawn.
struct PdfTextStyle {
  QString family;
  // Families tried, in order, for characters the family lacks (the emoji font).
  QStringList fallbacks;
  qreal size = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  QColor color = Qt::black;
  qreal letterSpacing = 1.0;
  // Line box height as a multiple of the size.
  qreal lineHeight = 1.4;
  // Painted behind the run; invalid for none.
  QColor background;

  QFont font() const;
  friend bool operator==(const PdfTextStyle &, const PdfTextStyle &) = default;
};

// The fonts of the two faces and the colour emoji font, as family names
// registered with the font database. "msyh" is the packaged WenQuanYi Micro Hei
// (bold is emboldened); "simfang" comes from the data folder's "fonts" folder,
// else it falls back to the msyh family.
struct PdfFonts {
  QString msyh;
  QString simfang, simfangBold;
  QString emoji;

  // Loads the faces (UI thread; files are registered once per content).
  static PdfFonts load(const QString &dataPath);
  bool ready() const { return !msyh.isEmpty(); }
  QString regular(const QString &face) const;
  QString bold(const QString &face) const;
};

// Whether a text holds a character of the emoji ranges: U+1F300..U+1F3FF,
// U+1F400..U+1F64F, U+1F680..U+1F6FF and U+2600..U+2B55.
bool hasEmoji(QStringView text);
bool isEmojiCodePoint(char32_t c);

// The named styles over a base size and face. Any name not in the table
// ("normal" among them) gives the base style.
class PdfStyleSheet {
public:
  PdfStyleSheet() = default;
  PdfStyleSheet(qreal textSize, QString face, PdfFonts fonts);

  qreal textSize() const { return textSize_; }
  const QString &face() const { return face_; }
  const PdfFonts &fonts() const { return fonts_; }

  const PdfTextStyle &previewBase() const { return previewBase_; }
  const PdfTextStyle &pdfBase() const { return pdfBase_; }
  // The preview style of a name.
  PdfTextStyle getFontStyle(const QString &name) const;
  // The PDF style of a name.
  PdfTextStyle getPwFontStyle(const QString &name) const;
  // The style with the emoji font as its fallback.
  PdfTextStyle withEmoji(PdfTextStyle style) const;
  // A style changed as the name says (what a named run adds to its parent's style).
  PdfTextStyle styled(PdfTextStyle s, const QString &name, bool pdf) const;

private:
  qreal textSize_ = 10;
  QString face_ = QStringLiteral("msyh");
  PdfFonts fonts_;
  PdfTextStyle previewBase_, pdfBase_;
};
