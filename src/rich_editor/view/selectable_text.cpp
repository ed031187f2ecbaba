#include "rich_editor/view/selectable_text.h"

#include "rich_editor/view/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {
constexpr qreal kEmptyBoxWidth = 5;
constexpr qreal kSelectionOverhang = 2;

qreal naturalHeight(const QTextCharFormat &format) {
  const QFontMetricsF fm(format.font());
  return fm.ascent() + fm.descent();
}

// Line box height of a style: font size times line height factor, else the font's own height.
qreal styleLineHeight(const QTextCharFormat &format) {
  const auto factor = text_style::lineHeightFactor(format);
  return factor ? text_style::fontSize(format) * *factor : naturalHeight(format);
}
}  // namespace

SelectableTextView::SelectableTextView() = default;
SelectableTextView::~SelectableTextView() = default;

void SelectableTextView::setText(const StyledText &text, Qt::Alignment alignment, Qt::LayoutDirection direction) {
  text_ = text;
  alignment_ = alignment;
  direction_ = direction;
  laidOut_ = false;
}

void SelectableTextView::setPreedit(int position, const QString &text, int cursor) {
  if (text.isEmpty()) position = -1;
  if (position == preeditPosition_ && text == preeditText_ && cursor == preeditCursor_) return;
  preeditPosition_ = qBound(-1, position, textLength());
  preeditText_ = preeditPosition_ >= 0 ? text : QString();
  preeditCursor_ = cursor;
  laidOut_ = false;
}

qreal SelectableTextView::rootLineHeight() const { return styleLineHeight(text_.baseFormat); }

qreal SelectableTextView::lineHeightEstimate() const {
  const auto factor = text_style::lineHeightFactor(text_.baseFormat);
  if (!factor) return 16;
  return text_style::fontSize(text_.baseFormat) * *factor;
}

QTextCharFormat SelectableTextView::formatAt(int offset) const {
  for (const auto &r : text_.formats)
    if (offset >= r.start && offset < r.start + r.length) return r.format;
  return text_.baseFormat;
}

int SelectableTextView::layoutOffset(int offset) const {
  if (preeditPosition_ >= 0 && offset > preeditPosition_) return offset + int(preeditText_.size());
  return offset;
}

int SelectableTextView::textOffset(int layoutOffset) const {
  if (preeditPosition_ < 0 || layoutOffset <= preeditPosition_) return layoutOffset;
  return qMax(preeditPosition_, layoutOffset - int(preeditText_.size()));
}

void SelectableTextView::layout(qreal width) {
  width = qMax<qreal>(1, width);
  if (laidOut_ && qFuzzyCompare(width, layoutWidth_)) return;
  layout_ = std::make_unique<QTextLayout>();
  QString shown = text_.text;
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout_->setText(shown);
  layout_->setFont(text_.baseFormat.font());
  QTextOption option;
  option.setAlignment(alignment_);
  option.setTextDirection(direction_);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_->setTextOption(option);

  QList<QTextLayout::FormatRange> formats;
  const int preLen = int(preeditText_.size());
  for (auto r : text_.formats) {
    if (preeditPosition_ >= 0 && r.start < preeditPosition_ && r.start + r.length > preeditPosition_) {
      QTextLayout::FormatRange tail = r;
      r.length = preeditPosition_ - r.start;
      tail.start = preeditPosition_ + preLen;
      tail.length -= r.length;
      formats.append(r);
      formats.append(tail);
      continue;
    }
    if (preeditPosition_ >= 0 && r.start >= preeditPosition_) r.start += preLen;
    formats.append(r);
  }
  if (preeditPosition_ >= 0) {
    layout_->setPreeditArea(preeditPosition_, preeditText_);
    QTextLayout::FormatRange pre;
    pre.start = preeditPosition_;
    pre.length = preLen;
    pre.format = preeditPosition_ > 0 ? formatAt(preeditPosition_ - 1) : formatAt(0);
    pre.format.setFontUnderline(true);
    formats.append(pre);
  }
  layout_->setFormats(formats);

  lines_.clear();
  qreal top = 0;
  const qreal rootHeight = rootLineHeight();
  layout_->beginLayout();
  for (;;) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const int start = line.textStart();
    const int end = start + line.textLength();
    qreal lh = rootHeight;
    for (const auto &r : formats)
      if (r.start < end && r.start + r.length > start) lh = qMax(lh, styleLineHeight(r.format));
    const qreal natural = line.ascent() + line.descent();
    const qreal y = natural > 0 ? top + line.ascent() * (lh / natural - 1) : top;
    line.setPosition(QPointF(0, y));
    lines_.append({line.lineNumber(), start, line.textLength(), top, lh});
    top += lh;
  }
  layout_->endLayout();
  height_ = top;
  width_ = width;
  layoutWidth_ = width;
  laidOut_ = true;
}

void SelectableTextView::requireLaidOut(const char *what) const {
  if (!laidOut_)
    throw TextNotLaidOutError(QStringLiteral("SelectableText does not yet have a RenderParagraph. Can't %1.")
                                  .arg(QLatin1String(what))
                                  .toStdString());
}

QChar SelectableTextView::layoutChar(int lo) const {
  if (preeditPosition_ >= 0 && lo >= preeditPosition_ && lo < preeditPosition_ + preeditText_.size())
    return preeditText_.at(lo - preeditPosition_);
  const int o = textOffset(lo);
  if (o < 0 || o >= text_.text.size()) return QChar();
  const QChar c = text_.text.at(o);
  return c == QLatin1Char('\n') ? QChar(QChar::LineSeparator) : c;
}

int SelectableTextView::lineIndexFor(int offset, TextAffinity affinity) const {
  if (lines_.isEmpty()) return -1;
  const int lo = layoutOffset(offset);
  for (int i = 0; i < lines_.size(); ++i) {
    const Line &l = lines_[i];
    if (lo < l.start + l.length || i == lines_.size() - 1) {
      if (affinity == TextAffinity::upstream && i > 0 && lo == l.start) {
        const Line &prev = lines_[i - 1];
        if (layoutChar(prev.start + prev.length - 1) != QChar::LineSeparator) return i - 1;
      }
      return i;
    }
  }
  return int(lines_.size()) - 1;
}

TextNodePosition SelectableTextView::getPositionAtOffset(QPointF p) const {
  if (!laidOut_ || lines_.isEmpty()) return TextNodePosition(-1);
  int i = 0;
  while (i < lines_.size() - 1 && p.y() >= lines_[i].top + lines_[i].height) ++i;
  const Line &l = lines_[i];
  const QTextLine line = layout_->lineAt(l.index);
  int lo = line.xToCursor(p.x(), QTextLine::CursorBetweenCharacters);
  const int end = l.start + l.length;
  lo = qBound(l.start, lo, end);
  const bool wrapped = i < lines_.size() - 1 && layoutChar(end - 1) != QChar::LineSeparator;
  if (lo == end && !wrapped && l.length > 0 && layoutChar(end - 1) == QChar::LineSeparator) lo = end - 1;
  const int offset = qBound(0, textOffset(lo), textLength());
  return TextNodePosition(offset, lo == end && wrapped ? TextAffinity::upstream : TextAffinity::downstream);
}

QPointF SelectableTextView::getOffsetAtPosition(const TextNodePosition &position) const {
  requireLaidOut("getOffsetForPosition()");
  const int i = lineIndexFor(position.offset(), position.affinity());
  if (i < 0) return {};
  const QTextLine line = layout_->lineAt(lines_[i].index);
  int lo = layoutOffset(qBound(0, position.offset(), textLength()));
  if (preeditPosition_ >= 0 && position.offset() == preeditPosition_) lo = preeditPosition_ + preeditCursor_;
  return {line.cursorToX(lo), lines_[i].top};
}

QPointF SelectableTextView::getOffsetForCaret(const TextNodePosition &position) const {
  if (!laidOut_) requireLaidOut("getBoxesForSelection()");
  return getOffsetAtPosition(position);
}

qreal SelectableTextView::getHeightForCaret(const TextNodePosition &) const {
  requireLaidOut("getBoxesForSelection()");
  return rootLineHeight();
}

qreal SelectableTextView::getLineHeightAtPosition(const TextNodePosition &position) const {
  requireLaidOut("getBoxesForSelection()");
  const double factor = text_style::lineHeightFactor(text_.baseFormat).value_or(1.0);
  if (text_.text.isEmpty()) return rootLineHeight() * factor;
  try {
    return getCharacterBox(position).height() * factor;
  } catch (const std::exception &) {
    return 30;
  }
}

QList<QRectF> SelectableTextView::getBoxesForSelection(int start, int end) const {
  QList<QRectF> boxes;
  if (!laidOut_ || start < 0 || end < 0) return boxes;
  if (start > end) std::swap(start, end);
  const int ls = layoutOffset(qBound(0, start, textLength()));
  const int le = layoutOffset(qBound(0, end, textLength()));
  for (const Line &l : lines_) {
    const int s = qMax(ls, l.start), e = qMin(le, l.start + l.length);
    if (s >= e) continue;
    const QTextLine line = layout_->lineAt(l.index);
    const qreal x1 = line.cursorToX(s), x2 = line.cursorToX(e);
    boxes.append(QRectF(QPointF(qMin(x1, x2), line.y()), QPointF(qMax(x1, x2), line.y() + line.ascent() + line.descent())));
  }
  return boxes;
}

QList<QRectF> SelectableTextView::selectionRects(int start, int end) const {
  QList<QRectF> rects;
  for (QRectF box : getBoxesForSelection(start, end)) {
    if (box.width() <= 0) box.setWidth(kEmptyBoxWidth);
    rects.append(box.adjusted(0, -kSelectionOverhang, 0, kSelectionOverhang));
  }
  return rects;
}

QRectF SelectableTextView::getCharacterBox(const TextNodePosition &position) const {
  if (!laidOut_) return {};
  const int length = textLength();
  if (length == 0) return QRectF(0, 0, 0, rootLineHeight());
  int i = position.offset() >= length ? length - 1 : qMax(0, position.offset());
  auto boxAt = [&](int k) -> std::optional<QRectF> {
    const auto boxes = getBoxesForSelection(k, k + 1);
    if (boxes.isEmpty() || boxes.first().width() <= 0) return std::nullopt;
    return boxes.first();
  };
  auto box = boxAt(i);
  while (!box && i > 0) box = boxAt(--i);
  while (!box && i < length - 1) box = boxAt(++i);
  if (!box) throw std::runtime_error("No character box at the position");
  return *box;
}

std::optional<TextNodePosition> SelectableTextView::getPositionOneLineUp(const TextNodePosition &position) const {
  if (!laidOut_) return std::nullopt;
  const qreal est = lineHeightEstimate();
  const QPointF corner = getOffsetAtPosition(position);
  const qreal y = corner.y() + est / 2 - est;
  if (y < 0) return std::nullopt;
  return getPositionAtOffset({corner.x(), y});
}

std::optional<TextNodePosition> SelectableTextView::getPositionOneLineDown(const TextNodePosition &position) const {
  if (!laidOut_) return std::nullopt;
  const qreal est = lineHeightEstimate();
  const QPointF corner = getOffsetAtPosition(position);
  const qreal y = corner.y() + est / 2 + est;
  if (y > height_) return std::nullopt;
  return getPositionAtOffset({corner.x(), y});
}

TextNodePosition SelectableTextView::getPositionAtStartOfLine(const TextNodePosition &position) const {
  if (!laidOut_) return TextNodePosition(-1);
  const QPointF corner = getOffsetAtPosition(position);
  return getPositionAtOffset({0, corner.y() + lineHeightEstimate() / 2});
}

TextNodePosition SelectableTextView::getPositionAtEndOfLine(const TextNodePosition &position) const {
  if (!laidOut_) return TextNodePosition(-1);
  const QPointF corner = getOffsetAtPosition(position);
  return getPositionAtOffset({width_, corner.y() + lineHeightEstimate() / 2});
}

TextNodePosition SelectableTextView::getPositionInFirstLineAtX(qreal x) const {
  if (!laidOut_) return TextNodePosition(-1);
  return getPositionAtOffset({x, 0});
}

TextNodePosition SelectableTextView::getPositionInLastLineAtX(qreal x) const {
  if (!laidOut_) return TextNodePosition(-1);
  return getPositionAtOffset({x, height_});
}

TextNodeSelection SelectableTextView::getWordSelectionAt(const TextNodePosition &position) const {
  if (!laidOut_) return TextNodeSelection::collapsed(-1);
  const QString &t = text_.text;
  const int p = qBound(0, position.offset(), int(t.size()));
  if (t.isEmpty()) return TextNodeSelection(0, 0);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, t);
  // The word holding the character at p (the one before p at the text's end).
  const int at = p == t.size() ? p - 1 : p;
  finder.setPosition(at);
  int start = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
  finder.setPosition(at);
  int end = finder.toNextBoundary();
  if (start < 0) start = 0;
  if (end < 0) end = int(t.size());
  return TextNodeSelection(start, end);
}

bool SelectableTextView::isTextAtOffset(QPointF p) const {
  if (!laidOut_ || text_.text.isEmpty()) return false;
  for (const QRectF &box : getBoxesForSelection(0, textLength()))
    if (box.left() <= p.x() && p.x() < box.right() && box.top() <= p.y() && p.y() < box.bottom()) return true;
  return false;
}

std::optional<QRectF> SelectableTextView::caretRect(const TextNodePosition &position, qreal caretWidth) const {
  if (!laidOut_ || position.offset() < 0) return std::nullopt;
  const TextNodePosition downstream(position.offset(), TextAffinity::downstream);
  const qreal lineHeight = getLineHeightAtPosition(downstream);
  const qreal caretHeight = getHeightForCaret(downstream);
  const QPointF offset = text_.text.isEmpty() && !hasPreedit() ? QPointF(0, (lineHeight - caretHeight) / 2)
                                                               : getOffsetForCaret(downstream);
  if (offset.x() < 0 || offset.y() < 0) return std::nullopt;
  return QRectF(offset.x(), offset.y(), caretWidth, caretHeight);
}

void SelectableTextView::paintText(QPainter &painter, QPointF origin, const QRectF &clip) const {
  if (!laidOut_ || !layout_) return;
  // A text once painted keeps its shaped glyphs: scrolling paints it again
  // without shaping it anew (texts never painted keep none).
  if (!layout_->cacheEnabled()) layout_->setCacheEnabled(true);
  layout_->draw(&painter, origin, {}, clip);
}

