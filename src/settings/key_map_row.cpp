#include "settings/key_map_row.h"

#include "ui_kit/tool_glyphs.h"

#include <QHBoxLayout>
#include <QHash>
#include <QTextDocumentFragment>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int kIcon = 34;

QFont lineFont(const QFont &base) {
  QFont f = base;
  f.setPixelSize(14);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  return f;
}

QLabel *plainLabel(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(lineFont(l->font()));
  return l;
}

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

// The entry's picture in one colour: the resource when present, else a painted glyph or mark.
QPixmap tinted(const tools::ToolEntry &entry, const QColor &color, qreal dpr) {
  constexpr int size = 20;
  const QPixmap picture(QStringLiteral(":/") + entry.icon);
  if (entry.type == QLatin1String("undo") && picture.isNull()) return toolGlyph(ToolGlyph::undo, color, size, dpr);
  if (entry.type == QLatin1String("redo") && picture.isNull()) return toolGlyph(ToolGlyph::redo, color, size, dpr);
  QPixmap out(QSize(size, size) * dpr);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!picture.isNull()) {
    p.drawPixmap(QRect(0, 0, size, size), picture);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(0, 0, size, size), color);
  } else {
    QFont f;
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, markOf(entry.type));
  }
  return out;
}

QString hex(const QColor &c) { return c.name(QColor::HexRgb); }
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
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addSpacing(kIcon);
  for (const char *text : {"功能", "    :   ", "快捷键", "    |   ", "markdown语法", " "}) {
    QLabel *l = plainLabel(QString::fromUtf8(text), this);
    labels_ << l;
    row->addWidget(l, 0, Qt::AlignVCenter);
  }
  row->addStretch();
  applyColors();
}

KeyMapRow::KeyMapRow(const tools::ToolEntry &entry, const QColor &mainColor, QWidget *parent)
    : QWidget(parent), entry_(entry), main_(mainColor) {
  setObjectName(QStringLiteral("keyMapRow"));
  setFixedSize(kWidth, kHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  icon_ = new QToolButton(this);
  icon_->setObjectName(QStringLiteral("keyMapIcon"));
  icon_->setAutoRaise(true);
  icon_->setFixedSize(kIcon, kIcon);
  icon_->setIconSize(QSize(20, 20));
  icon_->setFocusPolicy(Qt::NoFocus);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  labels_ << plainLabel(entry.name, this);
  auto *rich = new QLabel(this);
  rich->setTextFormat(Qt::RichText);
  rich->setFont(lineFont(rich->font()));
  labels_ << rich;
  for (QLabel *l : std::as_const(labels_)) row->addWidget(l, 0, Qt::AlignVCenter);
  row->addStretch();
  applyColors();
}

QColor KeyMapRow::color() const { return header_ ? main_ : fixedColor(entry_.type).value_or(main_); }

QStringList KeyMapRow::texts() const {
  QStringList out;
  for (const QLabel *l : labels_) {
    if (l->textFormat() != Qt::RichText) out << l->text();
    else out << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
  }
  return out;
}

void KeyMapRow::setMainColor(const QColor &color) {
  if (main_ == color) return;
  main_ = color;
  applyColors();
}

void KeyMapRow::setLineColor(const QColor &color) {
  if (line_ == color) return;
  line_ = color;
  update();
}

QString KeyMapRow::richText() const {
  auto span = [](const QString &text, const QColor &c) {
    return QStringLiteral("<span style=\"white-space:pre; color:%1\">%2</span>").arg(hex(c), text.toHtmlEscaped());
  };
  QString html = span(QStringLiteral(" : "), color()) + span(entry_.key, keyColor());
  if (!entry_.md.isEmpty()) html += span(QStringLiteral(" | "), main_) + span(entry_.md, keyColor());
  return html + span(QStringLiteral(" "), main_);
}

void KeyMapRow::applyColors() {
  const QColor own = color();
  for (int i = 0; i < labels_.size(); ++i) {
    QLabel *l = labels_[i];
    if (l->textFormat() == Qt::RichText) {
      l->setText(richText());
      continue;
    }
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, header_ ? main_ : own);
    l->setPalette(p);
  }
  if (icon_) icon_->setIcon(QIcon(tinted(entry_, own, devicePixelRatioF())));
}

void KeyMapRow::paintEvent(QPaintEvent *) {
  if (!line_.isValid()) return;
  QPainter p(this);
  p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), line_);
}
