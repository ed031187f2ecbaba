// SelectableTextView: a long text laid out a chunk at a time, in order and
// where it is looked at, and the gaps between what is laid out.
#include "rich_editor/view/selectable_text.h"

#include <algorithm>
#include <optional>

int SelectableTextView::longText_ = 65536;
int SelectableTextView::chunk_ = 8192;

void SelectableTextView::setChunksForTesting(int longText, int chunk) {
  longText_ = longText;
  chunk_ = qMax(chunk, 4 * kChunkMargin);
}

// The ranges within [from, to), moved to start at 0.
SelectableTextView::Formats SelectableTextView::clipped(const Formats &formats, int from, int to) {
  Formats out;
  for (auto r : formats) {
    const int s = qMax(r.start, from), e = qMin(r.start + r.length, to);
    if (s >= e) continue;
    r.start = s - from;
    r.length = e - s;
    out.append(r);
  }
  return out;
}

int SelectableTextView::gapAt(int lo) const {
  auto it = std::upper_bound(gaps_.cbegin(), gaps_.cend(), lo, [](int v, const Gap &g) { return v < g.from; });
  if (it == gaps_.cbegin()) return -1;
  --it;
  if (lo < it->to || (lo == it->to && it->to == shownSize())) return int(it - gaps_.cbegin());
  return -1;
}

qsizetype SelectableTextView::firstLineFrom(int lo) const {
  return std::lower_bound(lines_.cbegin(), lines_.cend(), lo, [](const Line &l, int v) { return l.start < v; }) -
         lines_.cbegin();
}

qsizetype SelectableTextView::firstLineBelow(qreal y) const {
  return std::partition_point(lines_.cbegin(), lines_.cend(), [y](const Line &l) { return l.top + l.height <= y; }) -
         lines_.cbegin();
}

// From at most about 2,000 lines spread over the laid-out ones.
qreal SelectableTextView::heightPerChar() const {
  qreal height = 0;
  qint64 chars = 0;
  const qsizetype step = qMax<qsizetype>(1, lines_.size() / 2048);
  for (qsizetype i = 0; i < lines_.size(); i += step) {
    height += lines_[i].height;
    chars += lines_[i].length;
  }
  return chars > 0 ? height / qreal(chars) : rootLineHeight() / 40;
}

void SelectableTextView::moveFrom(qsizetype line, size_t gap, qreal by) const {
  if (by == 0) return;
  qreal y = -1;
  if (line < lines_.size()) y = lines_[line].top;
  if (gap < gaps_.size() && (y < 0 || gaps_[gap].top < y)) y = gaps_[gap].top;
  if (y < 0) return;
  for (qsizetype i = line; i < lines_.size(); ++i) {
    lines_[i].top += by;
    lines_[i].dy += by;
  }
  for (size_t i = gap; i < gaps_.size(); ++i) gaps_[i].top += by;
  moves_.push_back({y, by});
  changedFrom_ = changedFrom_ < 0 ? y : qMin(changedFrom_, y);
}

void SelectableTextView::roomFor(size_t g) const {
  Gap &gap = gaps_[g];
  const qreal need = (gap.to - gap.from) * heightPerChar();
  if (gap.height >= need) return;
  const qreal by = need - gap.height;
  gap.height = need;
  moveFrom(firstLineFrom(gap.to), g + 1, by);
}

// The layouts some line still comes from stay (a layout's lines are
// together); with no line dropped, all of them.
void SelectableTextView::keepLayout(std::shared_ptr<QTextLayout> layout, bool dropped) const {
  if (!dropped) {
    if (layout) layouts_.push_back(std::move(layout));
    return;
  }
  std::vector<const QTextLayout *> used;
  for (const Line &l : lines_)
    if (used.empty() || used.back() != l.layout) used.push_back(l.layout);
  std::sort(used.begin(), used.end());
  std::erase_if(layouts_, [&](const std::shared_ptr<QTextLayout> &held) {
    return !std::binary_search(used.cbegin(), used.cend(), static_cast<const QTextLayout *>(held.get()));
  });
  if (layout) layouts_.push_back(std::move(layout));
}

void SelectableTextView::placeLines(qsizetype index, qsizetype drop, QList<Line> &&added, qreal by) const {
  lines_.remove(index, drop);
  lines_.insert(index, added.size(), Line{});
  std::move(added.begin(), added.end(), lines_.begin() + index);
  const qsizetype after = index + added.size();
  const int next = after < lines_.size() ? lines_[after].start : shownSize();
  const size_t gap = std::lower_bound(gaps_.cbegin(), gaps_.cend(), next,
                                      [](const Gap &g, int v) { return g.from < v; }) - gaps_.cbegin();
  moveFrom(after, gap, by);
}

// From the gap's start a chunk is laid out, on into the lines after the gap
// until one ends where one of them starts: those from there are taken over.
// Otherwise the lines it reached are dropped, and what is left of the text
// before the next lines kept is a gap.
void SelectableTextView::grow(size_t g) const {
  const int n = shownSize();
  const Gap gap = gaps_[g];
  const int from = gap.from;
  int end = qMin(n, from + chunk_);
  const qsizetype at = firstLineFrom(from);
  qsizetype join = -1;
  auto resync = [&](int next, qreal) {
    if (next < gap.to) return false;
    const qsizetype j = firstLineFrom(next);
    if (j >= lines_.size() || lines_[j].start != next) return false;
    join = j;
    return true;
  };
  Formats local = clipped(shownFormats_, from, end);
  auto layout = makeLayout(shownMid(from, end - from), local);
  qreal bottom = gap.top;
  QList<Line> added;
  if (!addLines(*layout, from, layoutWidth_, local, bottom, end < n ? end - kChunkMargin : -1, resync, added) &&
      added.isEmpty()) {
    // No line ends before the chunk's margin: the rest as one layout.
    end = n;
    local = clipped(shownFormats_, from, n);
    layout = makeLayout(shownMid(from, n - from), local);
    bottom = gap.top;
    addLines(*layout, from, layoutWidth_, local, bottom, -1, resync, added);
  }
  const int e = added.isEmpty() ? from : added.last().start + added.last().length;
  changedFrom_ = changedFrom_ < 0 ? gap.top : qMin(changedFrom_, gap.top);
  bool dropped = false;
  if (join >= 0) {
    const qreal by = bottom - lines_[join].top;
    const auto last = std::lower_bound(gaps_.cbegin() + g, gaps_.cend(), e, [](const Gap &x, int v) { return x.from < v; });
    gaps_.erase(gaps_.cbegin() + g, last);
    dropped = join > at;
    placeLines(at, join - at, std::move(added), by);
  } else {
    // The lines it reached go; the text after them up to what is kept is a gap.
    qsizetype m = at;
    while (m < lines_.size() && lines_[m].start < e) ++m;
    size_t covered = g;
    while (covered < gaps_.size() && gaps_[covered].to <= e) ++covered;
    const int nextStart = m < lines_.size() ? lines_[m].start : n;
    const qreal nextTop = m < lines_.size() ? lines_[m].top : height_;
    std::optional<Gap> rest;
    if (covered < gaps_.size() && gaps_[covered].from <= nextStart) {
      const Gap &kept = gaps_[covered];
      rest = Gap{e, kept.to, bottom, kept.top + kept.height - bottom};
      ++covered;
    } else if (e < n) {
      rest = Gap{e, nextStart, bottom, nextTop - bottom};
    }
    gaps_.erase(gaps_.cbegin() + g, gaps_.cbegin() + covered);
    if (rest) gaps_.insert(gaps_.cbegin() + g, *rest);
    dropped = m > at;
    placeLines(at, m - at, std::move(added), 0);
    if (rest) roomFor(g);
  }
  keepLayout(std::move(layout), dropped);
}

// A run of lines of its own, started near `at` (after a space when one is
// close before it), its top where `at` falls in the gap's room.
void SelectableTextView::island(size_t g, int at) const {
  const int n = shownSize();
  const Gap gap = gaps_[g];
  int s = qBound(gap.from + 1, at - chunk_ / 8, qMax(gap.from + 1, gap.to - chunk_ / 2));
  for (int k = 0; k < 32 && s - k > gap.from + 1; ++k)
    if (shownAt(s - k - 1).isSpace()) {
      s -= k;
      break;
    }
  const int end = qMin(gap.to, s + chunk_);
  const qreal top = gap.top + gap.height * qreal(s - gap.from) / qreal(gap.to - gap.from);
  Formats local = clipped(shownFormats_, s, end);
  auto layout = makeLayout(shownMid(s, end - s), local);
  qreal bottom = top;
  QList<Line> added;
  if (!addLines(*layout, s, layoutWidth_, local, bottom, end < n ? end - kChunkMargin : -1, {}, added) &&
      added.isEmpty()) {
    bottom = top;
    addLines(*layout, s, layoutWidth_, local, bottom, -1, {}, added);
  }
  if (added.isEmpty()) return;
  const int e = added.last().start + added.last().length;
  changedFrom_ = changedFrom_ < 0 ? top : qMin(changedFrom_, top);
  const qreal gapBottom = gap.top + gap.height;
  gaps_[g] = Gap{gap.from, s, gap.top, top - gap.top};
  const bool rest = e < gap.to;
  if (rest) gaps_.insert(gaps_.cbegin() + g + 1, Gap{e, gap.to, bottom, gapBottom - bottom});
  placeLines(firstLineFrom(s), 0, std::move(added), rest ? 0 : bottom - gapBottom);
  if (rest) roomFor(g + 1);
  keepLayout(std::move(layout), false);
}

void SelectableTextView::layOutBetween(qreal top, qreal bottom) const {
  if (!laidOut_) return;
  for (int pass = 0; pass < 16 && !gaps_.empty(); ++pass) {
    auto it = std::find_if(gaps_.cbegin(), gaps_.cend(), [&](const Gap &g) {
      return g.top <= bottom && g.top + g.height >= top;
    });
    if (it == gaps_.cend()) break;
    const size_t g = size_t(it - gaps_.cbegin());
    const qreal y = qMax(top, it->top);
    const int at = it->height > 0 ? it->from + int((y - it->top) / it->height * (it->to - it->from)) : it->from;
    if (at - it->from <= chunk_) grow(g);
    else island(g, at);
  }
  countHeight();
}

void SelectableTextView::layOutThrough(int lo) const {
  if (!laidOut_) return;
  for (int pass = 0; pass < 64; ++pass) {
    const int g = gapAt(lo);
    if (g < 0) break;
    if (lo - gaps_[size_t(g)].from <= chunk_) grow(size_t(g));
    else island(size_t(g), lo);
  }
  countHeight();
}

bool SelectableTextView::layOutMore(int chars, qreal bottom, qreal top) const {
  if (!laidOut_) return true;
  if (bottom >= 0) layOutBetween(top < 0 ? bottom : top, bottom);
  for (; chars > 0 && !gaps_.empty(); chars -= chunk_) grow(0);
  countHeight();
  return !isLayingOut();
}

// The gaps count for the room they have: the height is the last line's or gap's end.
void SelectableTextView::countHeight() const {
  height_ = qMax(laidHeight(), gaps_.empty() ? 0 : gaps_.back().top + gaps_.back().height);
}

SelectableTextView::Changes SelectableTextView::takeChanges(qreal y) const {
  Changes changes{changedFrom_, 0};
  for (const Move &m : moves_)
    if (m.y <= y) changes.movedAbove += m.by;
  moves_.clear();
  changedFrom_ = -1;
  return changes;
}
