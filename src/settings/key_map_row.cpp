#include "settings/key_map_row.h"

#include "ui_kit/tool_glyphs.h"

#include <QHash>
#include <QPainter>

namespace {
constexpr int kIconBox = 34, kIcon = 20;

// A short mark for entries whose picture is not among the resources.
QString markOf(const QString &type) {
  static const QHash<QString, QString> marks{
      {"image", "▣"},      {"todo", "☑"},        {"file", "▤"},           {"orderList", "1."},
      {"unOrderList", "•"}, {"emoji", "☺"},       {"table", "▦"},          {"tab", "⇥"},
      {"shiftTab", "⇤"},   {"clear", "⌫"},       {"blockquote", "❝"},     {"code", "{ }"},
      {"tag", "#"},         {"horizontalRule", "—"}, {"copy", "⧉"},       {"link", "↗"},
      {"tt", "A"},          {"label", "A"},       {"block", "B"},          {"underline", "U"},
      {"italics", "I"},     {"strikeThrough", "S"}, {"codeTxt", "`"},      {"clearTxt", "Tx"}};
  if (type.size() == 2 && type.startsWith(QLatin1Char('H'))) return type;
  return marks.value(type, type.left(1).toUpper());
}

// The entry's picture in one colour: the resource when present, else a
// painted glyph or mark. Kept per picture, colour and pixel ratio.
QPixmap tinted(const tools::ToolEntry &entry, const QColor &color, qreal dpr) {
  static QHash<QString, QPixmap> cache;
  const QString key = entry.type + QLatin1Char('|') + entry.icon + QLatin1Char('|') +
                      QString::number(color.rgba()) + QLatin1Char('|') + QString::number(dpr);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  const QPixmap picture(QStringLiteral(":/") + entry.icon);
  QPixmap out;
  if (picture.isNull() && entry.type == QLatin1String("undo")) {
    out = toolGlyph(ToolGlyph::undo, color, kIcon, dpr);
  } else if (picture.isNull() && entry.type == QLatin1String("redo")) {
    out = toolGlyph(ToolGlyph::redo, color, kIcon, dpr);
  } else {
    out = QPixmap(QSize(kIcon, kIcon) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture.isNull()) {
      p.drawPixmap(QRect(0, 0, kIcon, kIcon), picture);
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(QRect(0, 0, kIcon, kIcon), color);
    } else {
      QFont f;
      f.setPixelSize(13);
      f.setBold(true);
      p.setFont(f);
      p.setPen(color);
      p.drawText(QRect(0, 0, kIcon, kIcon), Qt::AlignCenter, markOf(entry.type));
    }
  }
  cache.insert(key, out);
  return out;
}
}  // namespace

std::optional<QColor> KeyMapRow::fixedColor(const QString &type) {
  if (type == QLatin1String("label")) return QColor(244, 67, 54);
  if (type == QLatin1String("tt")) return QColor(255, 152, 0);
  if (type == QLatin1String("link")) return QColor(3, 169, 244);
  return std::nullopt;
}

KeyMapRow::KeyMapRow(const QColor &mainColor, QWidget *parent) : QWidget(parent), header_(true), main_(mainColor) {
  setObjectName(QStringLiteral("keyMapHeader"));
  setFixedSize(kWidth, kHeight);
  font_.setPixelSize(14);
  font_.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
}

KeyMapRow::KeyMapRow(const tools::ToolEntry &entry, const QColor &mainColor, QWidget *parent)
    : KeyMapRow(mainColor, parent) {
  setObjectName(QStringLiteral("keyMapRow"));
  header_ = false;
  entry_ = entry;
}

QColor KeyMapRow::color() const { return header_ ? main_ : fixedColor(entry_.type).value_or(main_); }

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
  out << parts.first().text;
  QString rest;
  for (qsizetype i = 1; i < parts.size(); ++i) rest += parts[i].text;
  return out << rest;
}

QPixmap KeyMapRow::icon() const { return header_ ? QPixmap() : tinted(entry_, color(), devicePixelRatioF()); }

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
  const qreal baseline = (height() - metrics.height()) / 2.0 + metrics.ascent();
  qreal x = kIconBox;
  for (const Segment &s : segments()) {
    p.setPen(s.color.value_or(main_));
    p.drawText(QPointF(x, baseline), s.text);
    x += metrics.horizontalAdvance(s.text);
  }
  if (line_.isValid()) p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), line_);
}
