/*
 * Lays out and paints the pieces of a document, with one geometry for the preview and the PDF.
 * StyledTextLayout shapes text once in the PDF fonts and keeps the top and height of each line;
 * the text elements add marks, bars and padding around it, and single-line texts go through
 * paintStyledLine. An element gets its height when it is built, breaks gives the offsets between
 * its lines or rows, and paint draws the part between top and bottom or, for the small elements,
 * the whole. Fonts and emoji pictures are cached per thread, so layouts on different threads share
 * none of them.
 */
#include "pdf_export/pdf_element.h"

#include <QGlyphRun>
#include <QHash>
#include <QImageReader>
#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTextCharFormat>
#include <QFontMetricsF>
#include <QThreadStorage>
#include <cmath>

namespace {
// Emoji pictures in the PDF are drawn at this many pixels per point.
constexpr qreal kEmojiScale = 300.0 / 72.0;

// Judged by the family name alone, whatever the case of its letters.
bool isEmojiFont(const QRawFont &font) { return font.familyName().contains(QLatin1String("Emoji"), Qt::CaseInsensitive); }

// The size is rounded, so 15.6 and 16.2 pixels share one picture, which drawEmojiRun fits to the
// real size. The hash must cover the same fields as the comparison.
struct EmojiKey {
  QString family;
  quint32 glyph;
  int pixelSize;
  friend bool operator==(const EmojiKey &, const EmojiKey &) = default;
  friend size_t qHash(const EmojiKey &k, size_t seed = 0) { return qHashMulti(seed, k.family, k.glyph, k.pixelSize); }
};

// The colour glyph as a picture (raster painting draws colour glyphs; the
// PDF engine does not). One cache per thread: fonts are per thread.
QImage emojiImage(const QRawFont &font, quint32 glyph) {
  static QThreadStorage<QHash<EmojiKey, QImage>> caches;
  QHash<EmojiKey, QImage> &cache = caches.localData();
  const EmojiKey key{font.familyName(), glyph, qRound(font.pixelSize())};
  if (auto it = cache.constFind(key); it != cache.cend()) return *it;
  // Resized as a copy, so the caller's font keeps its size: a 12 pixel font is drawn at 50 here
  // and shrunk again when placed.
  QRawFont big = font;
  big.setPixelSize(font.pixelSize() * kEmojiScale);
  const QList<QPointF> advances = big.advancesForGlyphIndexes(QList<quint32>{glyph});
  // Without an advance the glyph is taken to be as wide as the font size. Both sides are at least
  // one pixel, since a painter cannot open an empty image.
  const qreal w = advances.isEmpty() ? big.pixelSize() : advances[0].x();
  const QSize size(qMax(1, qCeil(w)), qMax(1, qCeil(big.ascent() + big.descent())));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared before painting.
  image.fill(Qt::transparent);
  {
    // The painter ends with this block, before the image is copied into the cache.
    QPainter ip(&image);
    ip.setRenderHint(QPainter::SmoothPixmapTransform);
    QGlyphRun one;
    one.setRawFont(big);
    one.setGlyphIndexes({glyph});
    // Glyph positions lie on the baseline, so the glyph is moved down by the ascent to fall inside
    // the image.
    one.setPositions({QPointF(0, big.ascent())});
    ip.drawGlyphRun(QPointF(), one);
  }
  // The whole cache is dropped once it has grown past 512 pictures; the new one is inserted
  // afterwards and so survives.
  if (cache.size() > 512) cache.clear();
  cache.insert(key, image);
  return image;
}

void drawEmojiRun(QPainter &p, QPointF origin, const QGlyphRun &run) {
  const QRawFont font = run.rawFont();
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> positions = run.positions();
  const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    const QImage image = emojiImage(font, glyphs[i]);
    const qreal w = i < advances.size() ? advances[i].x() : font.pixelSize();
    // The run's positions are baseline points, so the box starts one ascent higher. It uses the
    // unscaled metrics, which brings the large picture back to text size.
    const QRectF target(origin + positions[i] - QPointF(0, font.ascent()), QSizeF(w, font.ascent() + font.descent()));
    p.drawImage(target, image);
  }
}

// An alpha of 31 out of 255 is black at about 12 percent.
QColor previewLine() { return QColor(0, 0, 0, 31); }

// The font a style is laid out in, made once per thread. Its lines are drawn by the layout's
// painting, run by run, so the font carries none.
const QFont &fontOf(const PdfTextStyle &style) {
  static QThreadStorage<QHash<QString, QFont>> caches;
  auto &cache = caches.localData();
  // The key holds what changes the shape of the text. Styles that differ in colour, background,
  // line height or drawn lines share one font.
  const QString key = style.family + u'|' + style.fallbacks.join(u',') + u'|' + QString::number(style.size) + u'|' +
                      QString::number(style.letterSpacing) + u'|' + QChar(u'0' + style.bold) + QChar(u'0' + style.italic);
  auto it = cache.find(key);
  if (it == cache.end()) {
    PdfTextStyle plain = style;
    plain.underline = plain.strike = false;
    it = cache.insert(key, plain.font());
  }
  // The reference points into the hash, where a later insert may move the entries. Use it before
  // the next call for another style, or copy it as the layout does with its base font.
  return *it;
}

// Draws the style's underline and strike line from x1 to x2 on the baseline at y.
void paintLines(QPainter &p, const PdfTextStyle &style, qreal x1, qreal x2, qreal y) {
  if (!style.underline && !style.strike) return;
  const QFontMetricsF metrics(fontOf(style));
  const qreal width = qMax<qreal>(metrics.lineWidth(), style.size / 16);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(style.color);
  // underlinePos counts downwards from the baseline and strikeOutPos upwards, hence the two signs;
  // half the width centres the bar on that position.
  if (style.underline) p.drawRect(QRectF(x1, y + metrics.underlinePos() - width / 2, x2 - x1, width));
  if (style.strike) p.drawRect(QRectF(x1, y - metrics.strikeOutPos() - width / 2, x2 - x1, width));
  p.restore();
}

// Whether the family has its own glyph for c (then the text keeps it).
bool faceHas(const QString &family, char32_t c) {
  static QThreadStorage<QHash<QPair<QString, char32_t>, bool>> caches;
  auto &cache = caches.localData();
  const QPair<QString, char32_t> key(family, c);
  // A "no" is cached as well as a "yes", so the raw font is loaded once per family and character
  // on each thread.
  if (auto it = cache.constFind(key); it != cache.cend()) return *it;
  QFont font(family);
  font.setPixelSize(16);
  // The raw font is the family's own file, without fallbacks.
  const bool has = QRawFont::fromFont(font).supportsCharacter(c);
  cache.insert(key, has);
  return has;
}

// An emoji as a square picture of `em` points, drawn with the emoji font at 300 dpi.
QImage emojiPicture(const QString &family, char32_t c, qreal em) {
  static QThreadStorage<QHash<QPair<QString, QPair<char32_t, int>>, QImage>> caches;
  auto &cache = caches.localData();
  // The side in pixels is part of the key: an em of 10 gives 41.67, rounded up to 42, and another
  // size gets a picture of its own.
  const int side = qMax(1, qCeil(em * kEmojiScale));
  const auto key = qMakePair(family, qMakePair(c, side));
  if (auto it = cache.constFind(key); it != cache.cend()) return *it;
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter ip(&image);
    QFont font(family);
    // The glyph takes 0.8 of the side, 34 pixels of 42, which leaves a margin around it in the
    // square.
    font.setPixelSize(qMax(1, qRound(side * 0.8)));
    ip.setFont(font);
    // A code point above 0xFFFF needs two QChars, which fromUcs4 produces.
    ip.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QString::fromUcs4(&c, 1));
  }
  if (cache.size() > 1024) cache.clear();
  cache.insert(key, image);
  return image;
}
}  // namespace

// ---- styled text ---------------------------------------------------------------

StyledTextLayout::StyledTextLayout(const QString &text, const QList<Run> &runs, qreal width)
    : text_(text), runs_(runs), layout_(std::make_unique<QTextLayout>()) {
  // A copy in which blanks stand for the emoji that paintEmoji draws later. It keeps the length of
  // the text, so run offsets fit both.
  QString shaped = text;
  for (int r = 0; r < runs_.size(); ++r) {
    const Run &run = runs_[r];
    // paintEmoji takes the last fallback as its emoji font, so a run without fallbacks must not
    // record any emoji.
    if (run.pdf.fallbacks.isEmpty()) continue;
    for (int i = run.start; i < run.start + run.length && i < text.size(); ++i) {
      // A lone surrogate is not a pair and is looked up as a single unit.
      const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
      const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
      if (isEmojiCodePoint(c) && !faceHas(run.pdf.family, c)) {
        emoji_.append({i, c, r});
        // The ideographic space keeps a full-width gap for the picture. The second half of a pair
        // becomes a zero-width space: a letter, a two-unit emoji and a letter stay four units
        // long.
        shaped[i] = QChar(0x3000);
        if (pair) shaped[i + 1] = QChar(0x200B);
      }
      // Steps over the low surrogate, which was handled with its partner.
      if (pair) ++i;
    }
  }
  shaped_ = shaped;
  layout_->setText(shaped);
  qreal maxSize = 0;
  // The first run's font is the layout's; only runs in another font need a format.
  const QFont base = runs_.isEmpty() ? QFont() : fontOf(runs_.first().pdf);
  QList<QTextLayout::FormatRange> formats;
  for (const Run &r : runs_) {
    // The tallest run sets the least height of each line in this layout, also of lines that the
    // run does not reach.
    maxSize = qMax(maxSize, r.pdf.size * r.pdf.lineHeight);
    const QFont &font = fontOf(r.pdf);
    if (font == base || r.length == 0) continue;
    QTextLayout::FormatRange f;
    f.start = r.start;
    f.length = r.length;
    f.format.setFont(font);
    formats.append(f);
  }
  layout_->setFont(base);
  if (!formats.isEmpty()) layout_->setFormats(formats);
  QTextOption option;
  // Breaks between words where it can, and inside a word that is wider than the line.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Design metrics do not depend on the screen's resolution, so the line breaks found here suit
  // the preview and the PDF alike.
  option.setUseDesignMetrics(true);
  layout_->setTextOption(option);
  // Keeps the shaped glyphs after endLayout, since paint asks for them again and again.
  layout_->setCacheEnabled(true);
  qreal y = 0;
  layout_->beginLayout();
  for (;;) {
    QTextLine line = layout_->createLine();
    // createLine returns an invalid line once the text is used up, which ends the loop.
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const qreal h = qMax(maxSize, line.height());
    line.setPosition(QPointF(0, y + (h - line.height()) / 2));
    naturalWidth_ = qMax(naturalWidth_, line.naturalTextWidth());
    // Tops are added in ascending order, which the binary search in paint relies on.
    lineY_.append(y);
    lineH_.append(h);
    y += h;
  }
  layout_->endLayout();
  height_ = y;
}

StyledTextLayout::~StyledTextLayout() = default;

// The first top is left out because a cut there would have nothing above it: tops 0, 18 and 36
// give 18 and 36.
QList<qreal> StyledTextLayout::lineTops() const { return lineY_.mid(1); }

int StyledTextLayout::lineCount() const { return int(lineY_.size()); }

// The glyphs come from the PDF fonts for both targets; the preview style supplies the colour, the
// background and the drawn lines.
void StyledTextLayout::paint(QPainter &p, QPointF origin, PaintTarget target, qreal top, qreal bottom) const {
  // The first line that reaches into [top, bottom].
  auto first = std::upper_bound(lineY_.cbegin(), lineY_.cend(), top - origin.y());
  // The search finds the first line that starts below top, so the one before it holds top. With
  // tops 0, 18 and 36 and top at 20 it finds index 2 and starts at 1; a top above the text starts
  // at 0.
  qsizetype i = qMax<qsizetype>(0, (first - lineY_.cbegin()) - 1);
  qsizetype run = 0;
  for (; i < lineY_.size() && origin.y() + lineY_[i] <= bottom; ++i) {
    const QTextLine line = layout_->lineAt(int(i));
    const int from = line.textStart(), to = from + line.textLength();
    while (run < runs_.size() && runs_[run].start + runs_[run].length <= from) ++run;
    // The run index only moves forward from line to line, so the runs must be in ascending order
    // of start.
    for (qsizetype r = run; r < runs_.size() && runs_[r].start < qMax(to, from + 1); ++r) {
      const Run &rn = runs_[r];
      // The part of the run on this line: a line from 10 to 20 and a run from 15 to 30 give 15 to
      // 20.
      const int s = qMax(from, rn.start), e = qMin(to, rn.start + rn.length);
      if (e <= s) continue;
      const PdfTextStyle &style = target == PaintTarget::preview ? rn.preview : rn.pdf;
      if (style.background.isValid()) {
        // In right-to-left text the end lies left of the start, so the two positions are ordered
        // before use.
        const qreal x1 = line.cursorToX(s), x2 = line.cursorToX(e);
        p.fillRect(QRectF(origin.x() + qMin(x1, x2), origin.y() + lineY_[i], qAbs(x2 - x1), lineH_[i]), style.background);
      }
      p.setPen(style.color);
      const QList<QGlyphRun> glyphs = line.glyphRuns(s, e - s);
      const bool colourGlyphs = std::any_of(glyphs.begin(), glyphs.end(), [](const QGlyphRun &g) { return isEmojiFont(g.rawFont()); });
      // Link text goes out as a text item, which would hand colour glyphs to the PDF engine, so a
      // piece with such glyphs takes the glyph-run path.
      if (target == PaintTarget::pdf && !rn.link.isEmpty() && !colourGlyphs) {
        paintLink(p, origin, int(i), rn, s, e);
      } else {
        for (const QGlyphRun &g : glyphs) {
          // A colour glyph outside the emoji ranges: a picture on the PDF too.
          if (target == PaintTarget::pdf && isEmojiFont(g.rawFont())) drawEmojiRun(p, origin, g);
          else p.drawGlyphRun(origin, g);
        }
      }
      const qreal x1 = line.cursorToX(s), x2 = line.cursorToX(e);
      // The fonts carry no underline or strike line, so both are drawn here, measured from the
      // baseline of this line.
      paintLines(p, style, origin.x() + qMin(x1, x2), origin.x() + qMax(x1, x2), origin.y() + line.y() + line.ascent());
    }
    // Comes after the runs so that no run's background covers the pictures.
    paintEmoji(p, origin, int(i), from, to);
  }
}

void StyledTextLayout::paintLink(QPainter &p, QPointF origin, int lineIndex, const Run &run, int from, int to) const {
  // The PDF engine makes a link annotation of a text item whose format names an address; the
  // layout's own text items are drawn as glyph runs, which carry no format.
  const QTextLine line = layout_->lineAt(lineIndex);
  // Taken from the shaped text, so emoji stay blank here too and paintEmoji fills them in.
  QTextLayout piece(shaped_.mid(from, to - from), fontOf(run.pdf));
  QTextCharFormat format;
  format.setAnchor(true);
  format.setAnchorHref(run.link);
  format.setForeground(run.pdf.color);
  piece.setFormats({{0, int(to - from), format}});
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  piece.setTextOption(option);
  piece.beginLayout();
  QTextLine only = piece.createLine();
  // So wide that the piece stays on one line; the wrapping was settled by the main layout.
  if (only.isValid()) only.setLineWidth(1e6);
  piece.endLayout();
  if (!only.isValid()) return;
  // Lines up the baselines: with ascents of 15 in the line and 12 in the piece, the piece starts 3
  // lower.
  const QPointF at(origin.x() + line.cursorToX(from), origin.y() + line.y() + line.ascent() - only.ascent());
  piece.draw(&p, at);
}

void StyledTextLayout::paintEmoji(QPainter &p, QPointF origin, int lineIndex, int from, int to) const {
  if (emoji_.isEmpty()) return;
  // Needs emoji_ sorted by offset, as the constructor leaves it when the runs come in ascending
  // order.
  auto it = std::lower_bound(emoji_.cbegin(), emoji_.cend(), from, [](const Emoji &e, int o) { return e.offset < o; });
  if (it == emoji_.cend() || it->offset >= to) return;
  const QTextLine line = layout_->lineAt(lineIndex);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (; it != emoji_.cend() && it->offset < to; ++it) {
    const PdfTextStyle &style = runs_[it->run].pdf;
    // Rounded to a whole size of at least 1, so a style size of 10.4 draws a picture of 10.
    const qreal em = qMax(1, qRound(style.size));
    const qreal x = line.cursorToX(it->offset);
    // Centred in the height of the line: a picture of 10 in a line of 18 starts 4 below its top.
    const QRectF box(origin.x() + x, origin.y() + lineY_[lineIndex] + (lineH_[lineIndex] - em) / 2, em, em);
    p.drawImage(box, emojiPicture(style.fallbacks.last(), it->codePoint, em));
  }
  p.restore();
}

void paintStyledLine(QPainter &p, const QRectF &rect, const QString &text, const PdfTextStyle &style,
                     Qt::Alignment align, PaintTarget target) {
  if (text.isEmpty()) return;
  PdfTextStyle s = style;
  // The caller has already chosen the style, so it serves as both preview and PDF style. The huge
  // width keeps long text from wrapping.
  const StyledTextLayout layout(text, {{0, int(text.size()), s, s}}, 1e6);
  const qreal w = layout.naturalWidth();
  qreal x = rect.left();
  if (align & Qt::AlignHCenter) x = rect.left() + (rect.width() - w) / 2;
  else if (align & Qt::AlignRight) x = rect.right() - w;
  qreal y = rect.top();
  const qreal h = layout.height();
  if (align & Qt::AlignBottom) y = rect.bottom() - h;
  else if (align & Qt::AlignVCenter) y = rect.top() + (rect.height() - h) / 2;
  p.save();
  // Text longer than the rectangle is cut off at its edge, within any clip already set.
  p.setClipRect(rect, Qt::IntersectClip);
  // Centred text of 140 in a width of 100 would start at -20; it starts at the left edge instead,
  // so its beginning stays visible.
  layout.paint(p, QPointF(qMax(rect.left(), x), y), target, rect.top(), rect.bottom());
  p.restore();
}

// ---- text elements ---------------------------------------------------------------

namespace {
constexpr qreal kBlockPadX = 14, kBlockPadY = 4;
}

PdfTextElement::PdfTextElement(const Spec &spec, std::unique_ptr<StyledTextLayout> layout, qreal width)
    : PdfElement(width, 0), spec_(spec), layout_(std::move(layout)) {
  if (spec_.block != Block::none) {
    textOrigin_ = QPointF(spec_.x + kBlockPadX, kBlockPadY);
    // The padding counts above and below: text 36 high makes a block of 44.
    height_ = layout_->height() + 2 * kBlockPadY;
  } else {
    // A list mark takes a column of 16 before the text, and the element is at least 15 high so
    // that the mark fits beside a small line.
    textOrigin_ = QPointF(spec_.lead == Lead::none ? 0 : spec_.x + 16, 0);
    height_ = qMax(layout_->height(), spec_.lead == Lead::none ? 0.0 : 12.0 + 3);
  }
}

QList<qreal> PdfTextElement::breaks() const {
  QList<qreal> out;
  // The layout counts from its own top, so the padding is added: in a block, a line at 18 can be
  // cut at 22.
  for (qreal t : layout_->lineTops()) out.append(t + textOrigin_.y());
  return out;
}

void PdfTextElement::paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const {
  const bool preview = target == PaintTarget::preview;
  if (spec_.block == Block::code) {
    // Fills only the slice asked for: with a height of 44, top at 20 and bottom at 100, the fill
    // runs from 20 to 44.
    p.fillRect(QRectF(0, qMax(0.0, top), width_, qMin(height_, bottom) - qMax(0.0, top)), QColor(35, 36, 31));
  } else if (spec_.block == Block::quote) {
    p.fillRect(QRectF(spec_.x, qMax(0.0, top), 4, qMin(height_, bottom) - qMax(0.0, top)),
               preview ? previewLine() : QColor(238, 238, 238));
  }
  p.setRenderHint(QPainter::Antialiasing);
  switch (spec_.lead) {
  case Lead::bullet:
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(spec_.x + 4, 1 + 4, 4, 4));
    break;
  case Lead::checkbox:
  case Lead::checked: {
    // The half-unit offset lets the outline, 1 thick, fall between whole coordinates, so the box
    // covers 12 by 12.
    const QRectF box(spec_.x + 0.5, 2.5, 11, 11);
    if (spec_.lead == Lead::checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(33, 150, 243));
      p.drawRoundedRect(box, 2, 2);
      QPainterPath tick;
      tick.moveTo(box.left() + 2.5, box.center().y());
      tick.lineTo(box.left() + 4.8, box.bottom() - 2.8);
      tick.lineTo(box.right() - 2.2, box.top() + 3);
      p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else {
      p.setPen(QPen(QColor(117, 117, 117), 1));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 2, 2);
    }
    break;
  }
  case Lead::number:
    // The rectangle reaches far past the mark's column of 16, so a long number is not clipped.
    paintStyledLine(p, QRectF(spec_.x, 0, 16 + width_, qMax(12.0, layout_->height())), spec_.number,
                    preview ? spec_.numberPreview : spec_.numberPdf, Qt::AlignLeft | Qt::AlignTop, target);
    break;
  case Lead::none:
    break;
  }
  layout_->paint(p, textOrigin_, target, top, bottom);
}

PdfLineElement::PdfLineElement(QString text, PdfTextStyle preview, PdfTextStyle pdf, qreal width, qreal height,
                               Qt::Alignment align)
    : PdfElement(width, height), text_(std::move(text)), preview_(std::move(preview)), pdf_(std::move(pdf)), align_(align) {}

void PdfLineElement::paint(QPainter &p, PaintTarget target, qreal, qreal) const {
  paintStyledLine(p, QRectF(0, 0, width_, height_), text_, target == PaintTarget::preview ? preview_ : pdf_, align_,
                  target);
}

// ---- blocks ------------------------------------------------------------------------

PdfRuleElement::PdfRuleElement(qreal width) : PdfElement(width, 16 + 10) {}

void PdfRuleElement::paint(QPainter &p, PaintTarget, qreal, qreal) const {
  p.fillRect(QRectF(0, 15, width_, 1), QColor(158, 158, 158));
}

PdfPlaceholderElement::PdfPlaceholderElement(QString text, PdfTextStyle preview, PdfTextStyle pdf, qreal width,
                                             qreal height)
    : PdfLineElement(std::move(text), std::move(preview), std::move(pdf), width, height, Qt::AlignCenter) {}

void PdfPlaceholderElement::paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const {
  // The grey goes down first, or it would cover the text.
  p.fillRect(QRectF(0, 0, width_, height_), QColor(245, 245, 245));
  PdfLineElement::paint(p, target, top, bottom);
}

PdfImageElement::PdfImageElement(Source source, QSizeF shown, pdf_images::Align align, qreal width)
    : PdfElement(width, shown.height()), source_(std::move(source)) {
  // Centred unless left or right is asked for: a picture 300 wide in 400 starts at 50.
  qreal x = (width - shown.width()) / 2;
  if (align == pdf_images::Align::left) x = 0;
  else if (align == pdf_images::Align::right) x = width - shown.width();
  picture_ = QRectF(QPointF(x, 0), shown);
}

QImage PdfImageElement::decode(qreal scale) const {
  // Declared before the reader, which keeps a pointer to it and is therefore destroyed first.
  QBuffer buffer;
  QImageReader reader;
  if (source_.path.isEmpty()) {
    buffer.setData(source_.bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
  } else {
    reader.setFileName(source_.path);
  }
  // Applies the orientation stored in the file, such as that of a turned photo.
  reader.setAutoTransform(true);
  const QSize want = (picture_.size() * scale).toSize().expandedTo(QSize(1, 1));
  const QSize full = reader.size();
  // Pictures are scaled down while they are read, never up: a small one keeps its own pixels and
  // is stretched when drawn.
  if (full.isValid() && full.width() * full.height() > want.width() * want.height()) reader.setScaledSize(want);
  return reader.read();
}

void PdfImageElement::paint(QPainter &p, PaintTarget target, qreal, qreal) const {
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (target == PaintTarget::pdf) {
    // 150 pixels per inch: sharp on paper, light in the file.
    const QImage image = decode(150.0 / 72.0);
    if (!image.isNull()) p.drawImage(picture_, image);
    return;
  }
  // The preview picture is decoded by the first painting that needs it and then kept, at that
  // device's pixel ratio. The lock covers both the decoding and the drawing; a picture that failed
  // to decode is tried again next time.
  QMutexLocker guard(&lock_);
  if (previewImage_.isNull()) previewImage_ = decode(p.device() ? p.device()->devicePixelRatioF() : 1.0);
  if (!previewImage_.isNull()) p.drawImage(picture_, previewImage_);
}

// The base class is initialised first, so the row count is read before rows is moved into its
// member.
PdfTableElement::PdfTableElement(QList<QStringList> rows, QStringList colAlign, qreal columnWidth,
                                 PdfTextStyle preview, PdfTextStyle pdf, qreal width)
    : PdfElement(width, rows.size() * kRowHeight + 2 * kSpace), rows_(std::move(rows)), colAlign_(std::move(colAlign)),
      columnWidth_(columnWidth), preview_(std::move(preview)), pdf_(std::move(pdf)) {}

QList<qreal> PdfTableElement::breaks() const {
  QList<qreal> out;
  // Cuts fall between rows, never through one: three rows give two places.
  for (qsizetype r = 1; r < rows_.size(); ++r) out.append(kSpace + r * kRowHeight);
  return out;
}

void PdfTableElement::paint(QPainter &p, PaintTarget target, qreal top, qreal bottom) const {
  const PdfTextStyle &style = target == PaintTarget::preview ? preview_ : pdf_;
  // Rows start kSpace below the top, and both bounds are held within the row count. The upper one
  // takes in a row more than the slice needs, so the row at its edge is not missed.
  const qsizetype first = qBound<qsizetype>(0, qsizetype(qFloor((top - kSpace) / kRowHeight)), rows_.size());
  const qsizetype last = qBound<qsizetype>(0, qsizetype(qCeil((bottom - kSpace) / kRowHeight)) + 1, rows_.size());
  // Keeps the thin cell borders sharp.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (qsizetype r = first; r < last; ++r) {
    const QStringList &cells = rows_[r];
    const qreal y = kSpace + r * kRowHeight;
    for (qsizetype c = 0; c < cells.size(); ++c) {
      const QRectF cell(c * columnWidth_, y, columnWidth_, kRowHeight);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(cell);
      // value gives an empty string for a column without an entry, which leaves the cell aligned
      // left.
      const QString align = colAlign_.value(c);
      Qt::Alignment a = Qt::AlignLeft;
      if (align == QLatin1String("center")) a = Qt::AlignHCenter;
      else if (align == QLatin1String("right")) a = Qt::AlignRight;
      // Four units stay free on each side, and text that does not fit is cut off there instead of
      // wrapping, since the row height is fixed.
      paintStyledLine(p, cell.adjusted(4, 0, -4, 0), cells[c], style, a | Qt::AlignVCenter, target);
    }
  }
}
