/*
 * Paints one line of the shortcut list, either the heading or a tool entry with its icon.
 * segments() decides the text and colours for both: paintEvent() draws the pieces from left to
 * right, and texts() returns the same pieces as strings. The setters change colours only and ask
 * for a repaint when the colour differs.
 */
#include "settings/key_map_row.h"

#include "ui_kit/tool_entry_look.h"

#include <QPainter>

namespace {
constexpr int kIconBox = 34, kIcon = 20;
}  // namespace

std::optional<QColor> KeyMapRow::fixedColor(const QString &type) { return tool_entry_look::fixedColor(type); }

KeyMapRow::KeyMapRow(const QColor &mainColor, QWidget *parent) : QWidget(parent), header_(true), main_(mainColor) {
  setObjectName(QStringLiteral("keyMapHeader"));
  setFixedSize(kWidth, kHeight);
  font_.setPixelSize(14);
  font_.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
}

// Delegates to the heading constructor for size and font, then overrides the object name and the
// header flag it set.
KeyMapRow::KeyMapRow(const tools::ToolEntry &entry, const QColor &mainColor, QWidget *parent)
    : KeyMapRow(mainColor, parent) {
  setObjectName(QStringLiteral("keyMapRow"));
  header_ = false;
  entry_ = entry;
}

QColor KeyMapRow::color() const { return header_ ? main_ : fixedColor(entry_.type).value_or(main_); }

// A piece without a colour takes the main colour at paint time.
QList<KeyMapRow::Segment> KeyMapRow::segments() const {
  QList<Segment> out;
  if (header_) {
    for (const char *text : {"功能", "    :   ", "快捷键", "    |   ", "markdown语法", " "})
      out.append({QString::fromUtf8(text), std::nullopt});
    return out;
  }
  const QColor own = color();
  out.append({entry_.name, own});
  out.append({QStringLiteral(" : "), own});
  out.append({entry_.key, keyColor()});
  if (!entry_.md.isEmpty()) {
    out.append({QStringLiteral(" | "), std::nullopt});
    out.append({entry_.md, keyColor()});
  }
  out.append({QStringLiteral(" "), std::nullopt});
  return out;
}

QStringList KeyMapRow::texts() const {
  const QList<Segment> parts = segments();
  QStringList out;
  if (header_) {
    for (const Segment &s : parts) out << s.text;
    return out;
  }
  // An entry gives two strings, the name and all the rest joined: undo gives "撤回" and " : Ctrl + Z
  // ".
  out << parts.first().text;
  QString rest;
  for (qsizetype i = 1; i < parts.size(); ++i) rest += parts[i].text;
  return out << rest;
}

// Rendered anew on each call at the widget's current pixel ratio and colour, so no stale picture
// is kept.
QPixmap KeyMapRow::icon() const { return header_ ? QPixmap() : tool_entry_look::icon(entry_.type, entry_.icon, color(), kIcon, devicePixelRatioF()); }

void KeyMapRow::setMainColor(const QColor &color) {
  if (main_ == color) return;
  main_ = color;
  update();
}

void KeyMapRow::setLineColor(const QColor &color) {
  if (line_ == color) return;
  line_ = color;
  update();
}

void KeyMapRow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!header_) {
    const QPixmap picture = icon();
    p.drawPixmap(QPointF((kIconBox - kIcon) / 2.0, (height() - kIcon) / 2.0), picture);
  }
  p.setFont(font_);
  const QFontMetricsF metrics(font_);
  // drawText() expects the baseline, not the top: in a height of 40, a font 16 high with an ascent
  // of 13 is drawn at 12 + 13 = 25.
  const qreal baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
  // Text starts after the icon box in the heading too, so it lines up with the entries.
  qreal x = kIconBox;
  for (const Segment &s : segments()) {
    p.setPen(s.color.value_or(main_));
    p.drawText(QPointF(x, baseline), s.text);
    // Measured with the font that draws, so the letter spacing is included and the pieces neither
    // overlap nor drift apart.
    x += metrics.horizontalAdvance(s.text);
  }
  // Nothing is drawn while the line colour is invalid. The line lies inside the bottom edge, where
  // the widget does not clip it.
  if (line_.isValid()) p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), line_);
}
