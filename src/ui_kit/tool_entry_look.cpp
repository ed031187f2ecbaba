/*
 * Produces the tinted icon of a tool entry and keeps it in a cache. icon() tries the shipped
 * picture first, then a painted glyph for undo and redo, and otherwise draws a short text mark.
 * The three ways give a pixmap of the same logical size, so callers need not know which was used.
 */
#include "ui_kit/tool_entry_look.h"

#include "ui_kit/shipped_picture.h"
#include "ui_kit/tool_glyphs.h"

#include <QFont>
#include <QHash>
#include <QPainter>

namespace tool_entry_look {
namespace {
// A short mark for entries whose picture is not among the resources.
QString markOf(const QString &type) {
  static const QHash<QString, QString> marks{
      {"image", "▣"},      {"todo", "☑"},        {"file", "▤"},           {"orderList", "1."},
      {"unOrderList", "•"}, {"emoji", "☺"},       {"table", "▦"},          {"tab", "⇥"},
      {"shiftTab", "⇤"},   {"clear", "⌫"},       {"blockquote", "❝"},     {"code", "{ }"},
      {"tag", "#"},         {"horizontalRule", "—"}, {"copy", "⧉"},       {"link", "↗"},
      {"tt", "A"},          {"label", "A"},       {"block", "B"},          {"underline", "U"},
      {"italics", "I"},     {"strikeThrough", "S"}, {"codeTxt", "`"},      {"clearTxt", "Tx"}};
  // Two-character types starting with H, such as "H1", are their own mark.
  if (type.size() == 2 && type.startsWith(QLatin1Char('H'))) return type;
  // An unlisted type falls back to its first letter in upper case, so "quote" would show "Q".
  return marks.value(type, type.left(1).toUpper());
}
}  // namespace

QPixmap icon(const QString &type, const QString &iconPath, const QColor &color, int size, qreal dpr) {
  // Lives as long as the program and drops nothing, so each new colour, size or ratio adds an
  // entry. Fallback drawings are kept as well.
  static QHash<QString, QPixmap> cache;
  const QString key = type + QLatin1Char('|') + iconPath + QLatin1Char('|') + QString::number(color.rgba()) +
                      QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(dpr);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const QPixmap picture = QPixmap::fromImage(shippedPicture(QStringLiteral(":/") + iconPath));
  QPixmap out;
  if (picture.isNull() && type == QLatin1String("undo")) {
    out = toolGlyph(ToolGlyph::undo, color, size, dpr);
  } else if (picture.isNull() && type == QLatin1String("redo")) {
    out = toolGlyph(ToolGlyph::redo, color, size, dpr);
  } else {
    // Allocates device pixels but paints in logical ones: size 20 at ratio 1.5 is 30 x 30 pixels,
    // drawn as 0 to 20.
    out = QPixmap(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isNull()) {
      p.drawPixmap(QRect(0, 0, size, size), picture);
      // SourceIn keeps the alpha already painted and replaces the colour, so the picture serves as
      // a stencil. It must be set after the picture is drawn.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(QRect(0, 0, size, size), color);
    } else {
      QFont f;
      // 65 % of the icon size in whole pixels: 20 gives 13, 24 gives 15.
      f.setPixelSize(std::max(1, size * 13 / 20));
      f.setBold(true);
      p.setFont(f);
      p.setPen(color);
      p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, markOf(type));
    }
  }
  cache.insert(key, out);
  return out;
}

std::optional<QColor> fixedColor(const QString &type) {
  if (type == QLatin1String("label")) return QColor(244, 67, 54);
  if (type == QLatin1String("tt")) return QColor(255, 152, 0);
  if (type == QLatin1String("link")) return QColor(3, 169, 244);
  return std::nullopt;
}

}  // namespace tool_entry_look
