/*
 * Lays out a shape's text once per size and paints the lines that show. The constructor turns the
 * style into the text and font to lay out; blockRect, insetRect and paint each call layOut when
 * their size differs from the last one. layOut sets the inset box, the block and the lines
 * together, so the three belong to the same size. With an empty text or an inset box without area
 * there is no layout, and paint draws nothing.
 */
#include "flow_editor/shapes/shape_text.h"

#include "diagram_editor/utils/painters.h"
#include "flow_editor/shapes/shape_painters.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace {
// Text sizes beyond this are drawn at this size.
constexpr double kMaxTextSize = 2000;

// The text up to the first character that cannot show in a box of this size
// at this text size: no line is shorter than 0.8 of the size and no glyph
// that takes room narrower than a tenth of it. Spaces, marks and format
// characters take no room at a line's end and are not counted.
QString showable(const QString &text, QSizeF box, double textSize) {
  // A box 100 wide and 24 high at text size 10 gives 3 + 1 = 4 lines of 100 + 1 = 101 characters,
  // a budget of 404.
  const double lines = std::floor(box.height() / (0.8 * textSize)) + 1;
  const double perLine = std::floor(box.width() / (0.1 * textSize)) + 1;
  const double budget = lines * perLine;
  if (double(text.size()) <= budget) return text;
  double counted = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // Skipping low surrogates counts a pair once and also keeps the cut below from splitting one.
    // Line separators do count, since each uses up a line.
    if (c.isLowSurrogate() || (c.isSpace() && c != QChar::LineSeparator)) continue;
    const QChar::Category k = c.category();
    if (k == QChar::Mark_NonSpacing || k == QChar::Mark_Enclosing || k == QChar::Other_Format) continue;
    if (++counted > budget) return text.left(i);
  }
  return text;
}
}  // namespace

ShapeText::ShapeText(Style style) : style_(std::move(style)) {
  shown_ = style_.vertical ? verticalText(style_.text) : style_.text;
  // QTextLayout starts a new line at U+2028 but not at a newline character.
  shown_.replace(u'\n', QChar::LineSeparator);
  font_ = QGuiApplication::font();
  const double px = std::isfinite(style_.size) ? std::min(style_.size, kMaxTextSize) : 0;
  // A size of 0.3 rounds to 0 and is raised to 1, because QFont accepts only pixel sizes above
  // zero.
  if (px > 0) font_.setPixelSize(std::max(1, int(std::lround(px))));
  font_.setWeight(style_.bold ? QFont::Bold : QFont::Normal);
}

ShapeText::~ShapeText() = default;

QString ShapeText::verticalText(const QString &text) {
  QString out;
  // One code unit yields at most two, itself and its break.
  out.reserve(text.size() * 2);
  for (qsizetype i = 0; i < text.size(); ++i) {
    out.append(text[i]);
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) out.append(text[++i]);
    out.append(u'\n');
  }
  return out;
}

void ShapeText::layOut(QSizeF size) {
  laidOutFor_ = size;
  layout_.reset();
  lines_ = 0;
  insetBox_ = QRectF(QPointF(0, 0), size).marginsRemoved(style_.insets);
  block_ = QRectF();
  const double width = insetBox_.width(), height = insetBox_.height();
  // The negated comparisons also catch NaN. Insets wider than the box end here too: 4 on each side
  // of a box 6 wide leave -2.
  if (shown_.isEmpty() || !(style_.size > 0) || !(width > 0) || !(height > 0)) return;
  QString text = showable(shown_, insetBox_.size(), font_.pixelSize());
  if (style_.oneLine) {
    // More than one line can show is left out before measuring.
    text.truncate(qsizetype(std::min(width, 1e6)) + 1);
    // Only the first line is made below, so text after a remaining break would be lost.
    text.replace(QChar::LineSeparator, u' ');
    text = QFontMetricsF(font_).elidedText(text, Qt::ElideRight, width);
  }
  layout_ = std::make_unique<QTextLayout>(text, font_);
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(style_.oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_->setTextOption(option);
  layout_->setCacheEnabled(true);
  double y = 0, blockWidth = 0;
  layout_->beginLayout();
  while (y < height) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    blockWidth = std::max(blockWidth, line.naturalTextWidth());
    ++lines_;
    if (style_.oneLine) break;
  }
  layout_->endLayout();
  const QSizeF block(std::min(blockWidth, width), std::min(y, height));
  // A coordinate c places (c + 1) / 2 of the spare room before the block: -1 none, 0 half, 1 all.
  // A block 40 wide in a width of 100 starts 30 in for c = 0.
  const double ax = alignment::x(style_.alignment) + 1, ay = alignment::y(style_.alignment) + 1;
  block_ = QRectF(insetBox_.topLeft() + QPointF((width - block.width()) * ax / 2, (height - block.height()) * ay / 2),
                  block);
}

QRectF ShapeText::blockRect(QSizeF size) {
  if (laidOutFor_ != size) layOut(size);
  return block_;
}

QRectF ShapeText::insetRect(QSizeF size) {
  if (laidOutFor_ != size) layOut(size);
  return insetBox_;
}

QColor ShapeText::shownColor(std::optional<QRgb> under) const { return diagram_paint::shown(style_.color, 4.5, under); }

int ShapeText::lineCount() const { return lines_; }

void ShapeText::paint(QPainter &painter, QSizeF size, std::optional<QRgb> under) {
  if (laidOutFor_ != size) layOut(size);
  if (!layout_ || block_.isEmpty()) return;
  painter.save();
  // When the visible area cannot be told, the whole inset box counts as visible.
  const QRectF visible = shape_paint::visibleArea(painter).value_or(insetBox_).intersected(insetBox_);
  painter.setClipRect(insetBox_, Qt::IntersectClip);
  painter.setPen(shownColor(under));
  const QPointF origin = block_.topLeft();
  for (int i = 0; i < layout_->lineCount(); ++i) {
    const QTextLine line = layout_->lineAt(i);
    const double top = origin.y() + line.y();
    // Lines are stored from top to bottom, so the first one below the visible area ends the loop,
    // while those above it are only skipped.
    if (top > visible.bottom()) break;
    if (top + line.height() < visible.top()) continue;
    line.draw(&painter, origin);
  }
  painter.restore();
}
