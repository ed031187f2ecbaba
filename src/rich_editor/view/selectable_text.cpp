/*
 * Breaks one styled text into lines with QTextLayout, maps between text offsets and points, and
 * paints the lines and selection boxes. The setters store their input and mark the layout stale;
 * layout() must run before a query gives a real answer, and until then queries return -1, nothing
 * or false, or throw TextNotLaidOutError. layout() compares the text with the one last laid out
 * and either patches the old lines through layoutChange() or builds them anew. Callers speak in
 * text offsets, while lines count the pre-edit too, so layoutOffset() and textOffset() translate
 * at the border. A long left-to-right text may keep gaps not yet laid out, which is why queries
 * first ask for the lines they need.
 */
#include "rich_editor/view/selectable_text.h"

#include "rich_editor/view/text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Width given to a selected box that has none, so that it still shows in the selection.
constexpr qreal kEmptyBoxWidth = 5;
// Added above and below each selection box.
constexpr qreal kSelectionOverhang = 2;
// After an edit: a layout this short is laid out whole again rather than
// kept in part; past the change at most this many characters are laid out
// while looking for the old lines to take over.
constexpr int kSmallLayout = 4000;
constexpr int kWindow = 1500;

using Formats = QList<QTextLayout::FormatRange>;

// Lines of a text without right-to-left runs or direction marks break the
// same when laid out from any line start.
bool leftToRightOnly(QStringView text) {
  // An empty text counts as left to right.
  for (const QChar c : text) {
    // Below Hebrew, and the East Asian scripts and full-width forms: left to right.
    const char16_t u = c.unicode();
    // These ranges skip the Unicode table lookup below, which matters as a new text is scanned in
    // full.
    if (u < 0x0590 || (u >= 0x2E80 && u < 0xD800) || (u >= 0xFF00 && u < 0xFFF0)) continue;
    // Embedding, override and isolate marks count as well as right-to-left letters: they act
    // across line starts, so a layout begun in the middle of the text would miss one opened
    // earlier.
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI: return false;
    default: break;
    }
  }
  return true;
}

// How many characters two texts share at their start, and then at their end
// (not overlapping the start): whole blocks compared first, as a long text
// is mostly the same.
std::pair<int, int> sameEnds(const QString &a, const QString &b) {
  // The shorter length bounds both searches. For "aaa" and "aaaa" the start takes p = 3, which
  // leaves q at most 0; without that bound the same three characters would be counted twice.
  const int most = int(qMin(a.size(), b.size()));
  constexpr int kBlock = 2048;
  int p = 0;
  while (p + kBlock <= most && std::memcmp(a.constData() + p, b.constData() + p, kBlock * sizeof(QChar)) == 0)
    p += kBlock;
  // Finds the exact end inside the first block that differs, or in the rest shorter than a block.
  p = int(std::mismatch(a.cbegin() + p, a.cbegin() + most, b.cbegin() + p).first - a.cbegin());
  const QChar *ea = a.constData() + a.size(), *eb = b.constData() + b.size();
  int q = 0;
  while (q + kBlock <= most - p &&
         std::memcmp(ea - q - kBlock, eb - q - kBlock, kBlock * sizeof(QChar)) == 0)
    q += kBlock;
  while (q < most - p && ea[-q - 1] == eb[-q - 1]) ++q;
  return {p, q};
}

// Ascent plus descent, without the font's leading.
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
  // The old lines were shaped and placed with these settings, so a change to one of them rules out
  // patching and the next layout() starts over. Other format changes are found later by comparing
  // the format ranges.
  if (alignment != alignment_ || direction != direction_ || text.baseFormat != text_.baseFormat) reusable_ = false;
  text_ = text;
  alignment_ = alignment;
  direction_ = direction;
  laidOut_ = false;
}

// An empty text ends the composition, whatever position came with it. The position is a text
// offset, held to -1 (no pre-edit) up to the text's length, and a call that changes nothing keeps
// the current layout.
void SelectableTextView::setPreedit(int position, const QString &text, int cursor) {
  if (text.isEmpty()) position = -1;
  if (position == preeditPosition_ && text == preeditText_ && cursor == preeditCursor_) return;
  preeditPosition_ = qBound(-1, position, textLength());
  preeditText_ = preeditPosition_ >= 0 ? text : QString();
  preeditCursor_ = cursor;
  laidOut_ = false;
}

qreal SelectableTextView::rootLineHeight() const { return styleLineHeight(text_.baseFormat); }

// The step used to move one line up or down and to aim at a line's middle. Unlike rootLineHeight()
// it falls back to a fixed 16, not to the font's height, when the base format has no factor.
qreal SelectableTextView::lineHeightEstimate() const {
  const auto factor = text_style::lineHeightFactor(text_.baseFormat);
  if (!factor) return 16;
  return text_style::fontSize(text_.baseFormat) * *factor;
}

// The first range holding the offset wins; text outside the ranges has the base format.
QTextCharFormat SelectableTextView::formatAt(int offset) const {
  for (const auto &r : text_.formats)
    if (offset >= r.start && offset < r.start + r.length) return r.format;
  return text_.baseFormat;
}

// An offset at the pre-edit's own position stays in front of it. With a pre-edit of 2 characters
// at 3, offset 3 stays 3 and 4 becomes 6.
int SelectableTextView::layoutOffset(int offset) const {
  if (preeditPosition_ >= 0 && offset > preeditPosition_) return offset + int(preeditText_.size());
  return offset;
}

// The way back from layoutOffset(): places inside the pre-edit fall on its position. With 2
// characters at 3, layout offsets 4 and 5 both give 3, and 6 gives 4.
int SelectableTextView::textOffset(int layoutOffset) const {
  if (preeditPosition_ < 0 || layoutOffset <= preeditPosition_) return layoutOffset;
  return qMax(preeditPosition_, layoutOffset - int(preeditText_.size()));
}

// Moves the text's format ranges into layout offsets and adds one for the pre-edit.
SelectableTextView::Formats SelectableTextView::layoutFormats() const {
  Formats formats;
  const int preLen = int(preeditText_.size());
  for (auto r : text_.formats) {
    // A range around the pre-edit is cut in two, so the composed text doesn't fall under it. Range
    // [2, 7) with a pre-edit of 3 characters at 4 becomes [2, 4) and [7, 10).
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
    QTextLayout::FormatRange pre;
    pre.start = preeditPosition_;
    pre.length = preLen;
    // Composed text looks like the character before it, or like the first one at the text's start,
    // with an underline added.
    pre.format = preeditPosition_ > 0 ? formatAt(preeditPosition_ - 1) : formatAt(0);
    pre.format.setFontUnderline(true);
    formats.append(pre);
  }
  return formats;
}

// The line feed is replaced one for one, so offsets into the layout's text match those of the text
// passed in. The result is shared because Line entries hold plain pointers into it: it must live
// as long as a line refers to it.
std::shared_ptr<QTextLayout> SelectableTextView::makeLayout(const QString &text, const Formats &formats) const {
  auto layout = std::make_shared<QTextLayout>();
  // A line feed breaks the line where it stands.
  if (text.contains(QLatin1Char('\n'))) layout->setText(QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator));
  else layout->setText(text);
  layout->setFont(text_.baseFormat.font());
  QTextOption option;
  option.setAlignment(alignment_);
  option.setTextDirection(direction_);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setFormats(formats);
  return layout;
}

// Breaks the layout's text into lines and appends them from `top` on, moving `top` below the last
// one. `shift` is where the layout's text begins in the shown text; formats are in the layout's
// own offsets. Returns false only if `stopAt` cut the work short; reaching the end and a stop by
// `resync` both give true.
bool SelectableTextView::addLines(QTextLayout &layout, int shift, qreal width, const Formats &formats, qreal &top,
                                  int stopAt, const std::function<bool(int, qreal)> &resync, QList<Line> &into) const {
  const qreal rootHeight = rootLineHeight();
  bool complete = true;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const int start = line.textStart();
    const int end = start + line.textLength();
    // A line reaching the cut is dropped, not kept: it was broken without sight of the text that
    // follows and could break differently with it.
    if (stopAt >= 0 && end + shift >= stopAt) {
      complete = false;
      break;
    }
    // The line is as tall as the tallest style on it, and at least as tall as the base format asks
    // for.
    qreal lh = rootHeight;
    for (const auto &r : formats)
      if (r.start < end && r.start + r.length > start) lh = qMax(lh, styleLineHeight(r.format));
    const qreal natural = line.ascent() + line.descent();
    // Spreads the difference between line height and glyph height above and below in the ratio of
    // ascent to descent. With ascent 12, descent 4 and line height 24 the line moves down by 12 *
    // (24 / 16 - 1) = 6, which puts the baseline 18 below the top.
    const qreal y = natural > 0 ? top + line.ascent() * (lh / natural - 1) : top;
    line.setPosition(QPointF(0, y));
    into.append({line, &layout, start + shift, line.textLength(), top, lh, shift, 0});
    top += lh;
    if (resync && resync(end + shift, top)) break;
  }
  layout.endLayout();
  return complete;
}

// The lines before the change stay; from two lines before it (or from the
// start of a short layout's lines) a layout of the text up to the end, or up
// to a window past the change, is made, until a line ends where an old line
// of the unchanged end began: from there the old lines and gaps are moved
// along. A long text lays out at most a chunk past the change; what follows
// is laid out later, as the chunks of a new layout are. A change inside a
// gap only moves what follows it.
bool SelectableTextView::layoutChange(int before, const Formats &beforeFormats, qreal width, int p, int q) {
  // `before` is the old shown size; p and q are the characters shared at the start and the end. A
  // return of false tells layout() to lay out everything again. The shown members must already
  // hold the new text, while lines_ and gaps_ still describe the old one.
  const Formats &formats = shownFormats_;
  const int n = shownSize(), o = before;
  // Lines in front of the change are kept as they are, which holds only if their formats are the
  // same too.
  if (clipped(formats, 0, p) != clipped(beforeFormats, 0, p)) return false;
  if (p == n && n == o) {
    keptHeight_ = 0;  // nothing of the text changed: what else did is not known here
    return true;
  }
  // The end's text is the same but its formats are not, so none of its old lines may be taken
  // over.
  if (q > 0 && clipped(formats, n - q, n) != clipped(beforeFormats, o - q, o)) q = 0;
  const int delta = n - o;
  // A change in a gap, past the text the breaks before it looked at.
  const auto inGap = std::find_if(gaps_.begin(), gaps_.end(), [&](const Gap &g) {
    return g.from <= p && (p < g.to || g.to == o);
  });
  // Closer to the gap's start than the margin, the lines before the gap may have been broken with
  // the changed text in view and need laying out again.
  if (inGap != gaps_.end() && p >= inGap->from + kChunkMargin) {
    // The change reaches past the gap into lines already laid out, so moving offsets is not
    // enough.
    if (o - q > inGap->to) return false;
    for (qsizetype i = firstLineFrom(inGap->to); i < lines_.size(); ++i) {
      lines_[i].start += delta;
      lines_[i].shift += delta;
    }
    inGap->to += delta;
    for (auto g = inGap + 1; g != gaps_.end(); ++g) {
      g->from += delta;
      g->to += delta;
    }
    keptHeight_ = inGap->top;
    return true;
  }
  // Starting two lines early covers words that now fit on an earlier line, as when a long word is
  // shortened.
  qsizetype k = qMax<qsizetype>(0, firstLineFrom(p + 1) - 1);
  k = qMax<qsizetype>(0, k - 2);
  while (k > 0 && lines_[k - 1].layout == lines_[k].layout && lines_[k - 1].shift == lines_[k].shift &&
         lines_[k].layout->text().size() <= kSmallLayout)
    --k;
  const int from = lines_[k].start;
  const bool chunked = n > longText_;
  // Looks a window past the change for a line start that matches an old one. If nothing is shared
  // at the end there is none to find, and the rest of the text is taken.
  int end = q > 0 ? qMin(n, qMax(p, n - q) + kWindow) : n;
  if (chunked) end = qMin(end, qMax(p, from) + chunk_);
  const int stopAt = end >= n ? -1 : chunked ? end - kChunkMargin : end;

  const qreal keptTop = lines_[k].top;
  qreal top = keptTop;
  const Formats local = clipped(formats, from, end);
  auto layout = makeLayout(shownMid(from, end - from), local);
  qsizetype taken = -1;
  // `next` is where the new line ends, in new offsets. If 3 characters are typed at 40 of 100,
  // delta is 3 and q is 60: a new line ending at 63 matches an old line starting at 60, and the
  // old lines go on from there. Ends before n - q are still inside the change and don't count.
  auto resync = [&](int next, qreal) {
    if (q == 0 || next < n - q) return false;
    const auto at = std::lower_bound(lines_.cbegin() + k, lines_.cend(), next - delta,
                                     [](const Line &l, int start) { return l.start < start; });
    if (at == lines_.cend() || at->start != next - delta) return false;
    taken = at - lines_.cbegin();
    return true;
  };
  // The gaps before the lines laid out again stay.
  const auto kept = std::find_if(gaps_.begin(), gaps_.end(), [&](const Gap &g) { return g.from >= from; });
  QList<Line> added;
  const bool resynced = addLines(*layout, from, width, local, top, stopAt, resync, added);
  // No match within the window means a full layout for a short text. A long one may go on with the
  // lines made so far, as its rest can become a gap, but it needs at least one line.
  if (!resynced && (!chunked || added.isEmpty())) return false;
  if (taken >= 0) {
    // The old lines from there on, moved along.
    const qreal move = top - lines_[taken].top;
    const int resumed = lines_[taken].start;
    // The lines keep their QTextLine untouched: `shift` corrects its offsets and `dy` its height
    // on the page, so no glyph is shaped again.
    for (qsizetype j = taken; j < lines_.size(); ++j) {
      Line &l = lines_[j];
      l.start += delta;
      l.shift += delta;
      l.top += move;
      l.dy += move;
    }
    auto after = std::find_if(kept, gaps_.end(), [&](const Gap &g) { return g.from >= resumed; });
    for (auto g = after; g != gaps_.end(); ++g) {
      g->from += delta;
      g->to += delta;
      g->top += move;
    }
    gaps_.erase(kept, after);
  } else {
    // The new lines reach the end or a new gap, so the old lines from k on and the gaps among them
    // all go.
    taken = lines_.size();
    gaps_.erase(kept, gaps_.end());
  }
  // The layouts of the lines replaced; a layout's lines are together, so
  // one that keeps a line keeps one next to the new lines.
  std::vector<const QTextLayout *> gone;
  // Must be gathered before lines_ changes, since the layouts are known only through the lines
  // about to be removed.
  for (qsizetype j = k; j < taken; ++j)
    if (gone.empty() || gone.back() != lines_[j].layout) gone.push_back(lines_[j].layout);
  lines_.remove(k, taken - k);
  lines_.insert(k, added.size(), Line{});
  std::move(added.begin(), added.end(), lines_.begin() + k);
  const qsizetype next = k + added.size();
  std::erase_if(gone, [&](const QTextLayout *l) {
    return (k > 0 && lines_[k - 1].layout == l) || (next < lines_.size() && lines_[next].layout == l);
  });
  // Freed after their lines have left lines_; a layout that still has a line there stays, or that
  // line would point to freed memory.
  std::erase_if(layouts_, [&](const std::shared_ptr<QTextLayout> &held) {
    return std::find(gone.cbegin(), gone.cend(), held.get()) != gone.cend();
  });
  if (!resynced) {
    // The rest is laid out later.
    gaps_.push_back({lines_.last().start + lines_.last().length, n, top, 0});
    roomFor(gaps_.size() - 1);
  }
  keptHeight_ = keptTop;
  keepLayout(std::move(layout), false);
  return true;
}

// Cuts a piece from the text with the pre-edit spliced in, without building the whole. For
// "abcdef" with "XY" at 3, shownMid(2, 4) joins "c", "XY" and "d".
QString SelectableTextView::shownMid(int from, int length) const {
  const int at = shownPreeditAt_, k = int(shownPreedit_.size());
  if (at < 0 || from + length <= at) return shownText_.mid(from, length);
  if (from >= at + k) return shownText_.mid(from - k, length);
  QString out;
  out.reserve(length);
  const int to = from + length;
  if (from < at) out.append(QStringView(shownText_).mid(from, at - from));
  out.append(QStringView(shownPreedit_).mid(qMax(0, from - at), qMin(to, at + k) - qMax(from, at)));
  if (to > at + k) out.append(QStringView(shownText_).mid(at, to - at - k));
  return out;
}

// Checks [from, to) in shown offsets, where each part's `shift` leads back to its own string.
// Empty parts pass.
bool SelectableTextView::shownLeftToRightOnly(int from, int to) const {
  const int at = shownPreeditAt_, k = int(shownPreedit_.size());
  if (at < 0) return leftToRightOnly(QStringView(shownText_).mid(from, to - from));
  // Before the pre-edit, the pre-edit, after it.
  auto part = [&](const QString &text, int begin, int end, int shift) {
    const int b = qMax(from, begin), e = qMin(to, end);
    return b >= e || leftToRightOnly(QStringView(text).mid(b - shift, e - b));
  };
  return part(shownText_, 0, at, 0) && part(shownPreedit_, at, at + k, at) && part(shownText_, at + k, shownSize(), k);
}

// Returns how many characters the old and new shown texts share at the start and the end, trying
// the cheapest proof first. The counts stop at a pre-edit, old or new, so they hold for the shown
// texts as well as for the bare ones.
std::pair<int, int> SelectableTextView::changedEnds(const QString &before, int beforePreedit) const {
  const QString &now = shownText_;
  const qsizetype o = before.size(), n = now.size();
  // The texts share their first `a` and last `s` characters.
  qsizetype a = 0, s = 0;
  const TextEdit &edit = text_.edit;
  // The same buffer and size mean the same text, without comparing characters.
  const bool same = now.constData() == before.constData() && n == o;
  // The recorded edit is used only if it started from the very buffer last laid out and its sizes
  // add up to the new length; otherwise the texts are compared.
  const bool edited = edit.from == before.constData() && edit.fromSize == o && edit.at >= 0 && edit.removed >= 0 &&
                      edit.at + edit.removed <= o && o - edit.removed + edit.added == n;
  if (same) {
    // Cut where a pre-edit stands.
    a = n;
    if (beforePreedit >= 0) a = qMin<qsizetype>(a, beforePreedit);
    if (shownPreeditAt_ >= 0) a = qMin<qsizetype>(a, shownPreeditAt_);
    // With 10 characters and a new pre-edit at 4, a is 4 and s is 10 - 4 = 6. With no pre-edit on
    // either side a is 10 and s is 0, which layoutChange() takes as unchanged text.
    s = n - std::max({a, qsizetype(beforePreedit), qsizetype(shownPreeditAt_)});
  } else if (edited) {
    a = edit.at;
    s = o - edit.at - edit.removed;
  } else {
    std::tie(a, s) = sameEnds(before, now);
  }
  // A pre-edit ends what is shared on its side.
  qsizetype p = a, q = s;
  if (beforePreedit >= 0) {
    p = qMin<qsizetype>(p, beforePreedit);
    q = qMin<qsizetype>(q, o - beforePreedit);
  }
  if (shownPreeditAt_ >= 0) {
    p = qMin<qsizetype>(p, shownPreeditAt_);
    q = qMin<qsizetype>(q, n - shownPreeditAt_);
  }
  return {int(p), int(q)};
}

// Does nothing if the layout is current for this width. The width is at least 1.
void SelectableTextView::layout(qreal width) {
  width = qMax<qreal>(1, width);
  if (laidOut_ && qFuzzyCompare(width, layoutWidth_)) return;
  // The pre-edit is laid out as part of the text; line feeds are made line
  // separators in each layout's own text.
  const bool plain = !(alignment_ & Qt::AlignJustify) && direction_ == Qt::LeftToRight;
  // After an edit of a left-to-right text only what changed is looked at.
  const bool edit = plain && reusable_ && shownLeftToRight_ && !lines_.isEmpty() && qFuzzyCompare(width, layoutWidth_);
  // Read before the members below are replaced, as it must be the size of the text last laid out.
  const int before = shownSize();
  const QString beforeText = std::exchange(shownText_, text_.text);
  const int beforePreeditAt = std::exchange(shownPreeditAt_, preeditPosition_);
  shownPreedit_ = preeditPosition_ >= 0 ? preeditText_ : QString();
  const auto [p, q] = edit ? changedEnds(beforeText, beforePreeditAt) : std::pair<int, int>(0, 0);
  const int n = shownSize();
  // For an edit the shared ends were already found left to right last time, so only the middle is
  // scanned. Otherwise p and q are 0 and the whole text is.
  const bool leftToRight = plain && shownLeftToRightOnly(p, n - q);
  const Formats beforeFormats = std::exchange(shownFormats_, layoutFormats());
  shownLeftToRight_ = leftToRight;
  width_ = width;
  layoutWidth_ = width;
  // Rebuilds when patching is ruled out or layoutChange() gave up.
  if (!edit || !leftToRight || !layoutChange(before, beforeFormats, width, p, q)) {
    lines_.clear();
    layouts_.clear();
    gaps_.clear();
    moves_.clear();
    keptHeight_ = 0;
    if (leftToRight && n > longText_) {
      // A long text begins as a single gap over all of it instead of one large layout.
      gaps_.push_back({0, n, 0, 0});
      grow(0);
    } else {
      auto layout = makeLayout(shownMid(0, n), shownFormats_);
      qreal top = 0;
      addLines(*layout, 0, width, shownFormats_, top, -1, {}, lines_);
      layouts_ = {std::move(layout)};
    }
  }
  countHeight();
  reusable_ = true;
  laidOut_ = true;
}

// Turns a query made too early into an exception that names what was asked for.
void SelectableTextView::requireLaidOut(const char *what) const {
  if (!laidOut_)
    throw TextNotLaidOutError(QStringLiteral("SelectableText does not yet have a RenderParagraph. Can't %1.")
                                  .arg(QLatin1String(what))
                                  .toStdString());
}

// The character at a layout offset, with a line feed of the text given as the line separator the
// layouts hold. Outside the text it is a null character.
QChar SelectableTextView::layoutChar(int lo) const {
  if (preeditPosition_ >= 0 && lo >= preeditPosition_ && lo < preeditPosition_ + preeditText_.size())
    return preeditText_.at(lo - preeditPosition_);
  const int o = textOffset(lo);
  if (o < 0 || o >= text_.text.size()) return QChar();
  const QChar c = text_.text.at(o);
  return c == QLatin1Char('\n') ? QChar(QChar::LineSeparator) : c;
}

// Lays out up to the offset first; -1 means there are no lines.
int SelectableTextView::lineIndexFor(int offset, TextAffinity affinity) const {
  const int lo = layoutOffset(offset);
  layOutThrough(lo);
  if (lines_.isEmpty()) return -1;
  // The first line ending after the offset, else the last.
  const int i = int(std::min<qsizetype>(
      lines_.size() - 1, std::partition_point(lines_.cbegin(), lines_.cend(),
                                              [lo](const Line &l) { return l.start + l.length <= lo; }) -
                             lines_.cbegin()));
  const Line &l = lines_[i];
  // At a soft wrap one offset belongs to two lines. With lines [0, 10) and [10, 18), offset 10 is
  // on the second, or at the end of the first when upstream. After a line separator, or where a
  // gap lies between, it stays on the later line.
  if (affinity == TextAffinity::upstream && i > 0 && lo == l.start) {
    const Line &prev = lines_[i - 1];
    if (prev.start + prev.length == l.start && layoutChar(prev.start + prev.length - 1) != QChar::LineSeparator)
      return i - 1;
  }
  return i;
}

// A point above or below the lines is answered from the nearest line laid out.
TextNodePosition SelectableTextView::getPositionAtOffset(QPointF p) const {
  if (!laidOut_ || lines_.isEmpty()) return TextNodePosition(-1);
  layOutDownTo(p.y());
  const qsizetype i = std::min(lines_.size() - 1, firstLineBelow(p.y()));
  const Line &l = lines_[i];
  int lo = l.line.xToCursor(p.x(), QTextLine::CursorBetweenCharacters) + l.shift;
  const int end = l.start + l.length;
  lo = qBound(l.start, lo, end);
  const bool wrapped = i < lines_.size() - 1 && layoutChar(end - 1) != QChar::LineSeparator;
  // Right of a line that ends in a line feed, the position goes before the feed: for "ab\ncd" it
  // is 2, not 3, which would be on the next line. The length check spares the empty line after a
  // final feed.
  if (lo == end && !wrapped && l.length > 0 && layoutChar(end - 1) == QChar::LineSeparator) lo = end - 1;
  const int offset = qBound(0, textOffset(lo), textLength());
  // Upstream keeps the end of a wrapped line on that line; downstream would show it at the start
  // of the next.
  return TextNodePosition(offset, lo == end && wrapped ? TextAffinity::upstream : TextAffinity::downstream);
}

// The x of the position and the top of its line, not the top of its glyphs.
QPointF SelectableTextView::getOffsetAtPosition(const TextNodePosition &position) const {
  requireLaidOut("getOffsetForPosition()");
  const int i = lineIndexFor(position.offset(), position.affinity());
  if (i < 0) return {};
  const Line &l = lines_[i];
  int lo = layoutOffset(qBound(0, position.offset(), textLength()));
  // While composing, the caret stands at the input method's cursor within the pre-edit.
  if (preeditPosition_ >= 0 && position.offset() == preeditPosition_) lo = preeditPosition_ + preeditCursor_;
  return {l.line.cursorToX(lo - l.shift), l.top};
}

QPointF SelectableTextView::getOffsetForCaret(const TextNodePosition &position) const {
  if (!laidOut_) requireLaidOut("getBoxesForSelection()");
  return getOffsetAtPosition(position);
}

// The same for every position, whatever the style there.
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
    // getCharacterBox() throws if no character of the text has a box with a width; a fixed height
    // stands in.
    return 30;
  }
}

// Lays out as far as the later end before collecting, unlike selectionRects(), which takes the
// lines as they are.
QList<QRectF> SelectableTextView::getBoxesForSelection(int start, int end) const {
  if (laidOut_ && start >= 0 && end >= 0) layOutThrough(layoutOffset(qBound(0, qMax(start, end), textLength())));
  return boxes(start, end);
}

// The boxes of the lines laid out so far.
QList<QRectF> SelectableTextView::boxes(int start, int end) const {
  // One box per line touched, from offsets in either order. A selection that spans the pre-edit's
  // position covers the pre-edit too: with 2 characters at 3, [3, 4) becomes [3, 6). Negative
  // offsets give no boxes.
  QList<QRectF> boxes;
  if (!laidOut_ || start < 0 || end < 0) return boxes;
  if (start > end) std::swap(start, end);
  const int ls = layoutOffset(qBound(0, start, textLength()));
  const int le = layoutOffset(qBound(0, end, textLength()));
  // Starts one line early, since the line holding `ls` may begin before it.
  for (qsizetype i = qMax<qsizetype>(0, firstLineFrom(ls) - 1); i < lines_.size() && lines_[i].start < le; ++i) {
    const Line &l = lines_[i];
    const int s = qMax(ls, l.start), e = qMin(le, l.start + l.length);
    if (s < e) boxes.append(lineBox(l, s, e));
  }
  return boxes;
}

// The box of the layout offsets [s, e) of one line.
QRectF SelectableTextView::lineBox(const Line &l, int s, int e) {
  const QTextLine &line = l.line;
  const qreal x1 = line.cursorToX(s - l.shift), x2 = line.cursorToX(e - l.shift);
  const qreal y = line.y() + l.dy;
  // As tall as the glyphs, not the line. In a right-to-left run the second x is the smaller one,
  // hence the minimum and maximum.
  return QRectF(QPointF(qMin(x1, x2), y), QPointF(qMax(x1, x2), y + line.ascent() + line.descent()));
}

QList<QRectF> SelectableTextView::selectionRects(int start, int end) const {
  QList<QRectF> rects;
  // What is not laid out yet is not painted either.
  for (QRectF box : boxes(start, end)) {
    if (box.width() <= 0) box.setWidth(kEmptyBoxWidth);
    rects.append(box.adjusted(0, -kSelectionOverhang, 0, kSelectionOverhang));
  }
  return rects;
}

// The box of the character at the position, or of the last one at the text's end. If that one has
// no width, the search goes back to the start and then forward, and throws if nothing is found. An
// empty text gives a box without width at the root line height.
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
  // Aims at the middle of an estimated line above. With an estimate of 20, a line at 40 gives y =
  // 30; the first line gives -10, which means there is no line above.
  const qreal y = corner.y() + est / 2 - est;
  if (y < 0) return std::nullopt;
  return getPositionAtOffset({corner.x(), y});
}

std::optional<TextNodePosition> SelectableTextView::getPositionOneLineDown(const TextNodePosition &position) const {
  if (!laidOut_) return std::nullopt;
  const qreal est = lineHeightEstimate();
  const QPointF corner = getOffsetAtPosition(position);
  const qreal y = corner.y() + est / 2 + est;
  // Comes before the test against height_, which would otherwise rest on the height known before
  // these lines were laid out.
  layOutDownTo(y);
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
  // At a soft wrap this gives an upstream position, so the caret stays on the line it came from.
  return getPositionAtOffset({width_, corner.y() + lineHeightEstimate() / 2});
}

TextNodePosition SelectableTextView::getPositionInFirstLineAtX(qreal x) const {
  if (!laidOut_) return TextNodePosition(-1);
  return getPositionAtOffset({x, 0});
}

TextNodePosition SelectableTextView::getPositionInLastLineAtX(qreal x) const {
  if (!laidOut_) return TextNodePosition(-1);
  // The end's line, laid out where it falls.
  layOutThrough(layoutOffset(textLength()));
  const Line &last = lines_.last();
  // The middle of the line keeps the point off the border with the line above.
  return getPositionAtOffset({x, last.top + last.height / 2});
}

// Takes the stretch between the word boundaries around the position. In "foo bar", 5 gives [4, 7),
// and so does 4, because a boundary counts as the start of what follows it.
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
  // Set again, as the search for the start may have moved the finder.
  finder.setPosition(at);
  int end = finder.toNextBoundary();
  if (start < 0) start = 0;
  if (end < 0) end = int(t.size());
  return TextNodeSelection(start, end);
}

// True only on the glyph boxes, so the empty space right of a short line does not count as text.
bool SelectableTextView::isTextAtOffset(QPointF p) const {
  if (!laidOut_ || text_.text.isEmpty()) return false;
  layOutDownTo(p.y());
  // The boxes of the whole text, of the lines whose height holds the point.
  const int lengthAfter = layoutOffset(textLength());
  // Starts one line early, as glyphs taller than their line height reach outside their own line.
  for (qsizetype i = qMax<qsizetype>(0, firstLineBelow(p.y()) - 1); i < lines_.size(); ++i) {
    const Line &l = lines_[i];
    if (l.top - l.height > p.y()) break;
    const qreal y = l.line.y() + l.dy;
    if (!(y <= p.y() && p.y() < y + l.line.ascent() + l.line.descent())) continue;
    const int e = qMin(lengthAfter, l.start + l.length);
    if (l.start >= e) continue;
    const QRectF box = lineBox(l, l.start, e);
    if (box.left() <= p.x() && p.x() < box.right()) return true;
  }
  return false;
}

std::optional<QRectF> SelectableTextView::caretRect(const TextNodePosition &position, qreal caretWidth) const {
  if (!laidOut_ || position.offset() < 0) return std::nullopt;
  // The caret is placed downstream whatever the position asks for, so at a soft wrap it shows at
  // the start of the next line.
  const TextNodePosition downstream(position.offset(), TextAffinity::downstream);
  const qreal lineHeight = getLineHeightAtPosition(downstream);
  const qreal caretHeight = getHeightForCaret(downstream);
  // An empty text has no character to stand at: the caret goes to the left edge, centred in the
  // line height.
  const QPointF offset = text_.text.isEmpty() && !hasPreedit() ? QPointF(0, (lineHeight - caretHeight) / 2)
                                                               : getOffsetForCaret(downstream);
  if (offset.x() < 0 || offset.y() < 0) return std::nullopt;
  return QRectF(offset.x(), offset.y(), caretWidth, caretHeight);
}

void SelectableTextView::paintText(QPainter &painter, QPointF origin, const QRectF &clip) const {
  if (!laidOut_) return;
  // A text once painted keeps its shaped glyphs: scrolling paints it again
  // without shaping it anew (texts never painted keep none).
  for (const auto &layout : layouts_)
    if (!layout->cacheEnabled()) layout->setCacheEnabled(true);
  // A null clip paints every line laid out; otherwise painting begins one line above the clip, for
  // glyphs that reach down into it.
  const qsizetype first = clip.isNull() ? 0 : qMax<qsizetype>(0, firstLineBelow(clip.top() - origin.y()) - 1);
  for (qsizetype i = first; i < lines_.size(); ++i) {
    const Line &l = lines_[i];
    const QPointF at = origin + QPointF(0, l.dy);
    if (!clip.isNull()) {
      if (origin.y() + l.top - l.height > clip.bottom()) break;
      // A line's glyphs may reach into the next line: one line height beyond.
      const QRectF r = l.line.naturalTextRect().translated(at);
      if (r.top() - l.height > clip.bottom() || r.bottom() + l.height < clip.top()) continue;
    }
    l.line.draw(&painter, at);
  }
}
