// Inline markdown of an attributed text: the markers its runs want, opened in an order the
// reader gives back, and the text escaped where it would read as markup.
#include "rich_editor/serialization/inline_markdown.h"

#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "rich_editor/default_editor/attributions.h"
#include "markdown/util.h"
#include "utils/ecma_regex.h"
#include "rich_editor/serialization/markdown_serialization.h"

namespace markdown {

namespace {

// Style markers in the order they open; they close in reverse.
const QList<QPair<const NamedAttribution *, QString>> &styleMarkers() {
  static const QList<QPair<const NamedAttribution *, QString>> list = {
      {&codeAttribution, QStringLiteral("`")},      {&boldAttribution, QStringLiteral("**")},
      {&underlineAttribution, QStringLiteral("~")}, {&italicsAttribution, QStringLiteral("*")},
      {&strikethroughAttribution, QStringLiteral("~~")},
      {&labelAttribution, QStringLiteral("__")},    {&ttAttribution, QStringLiteral("_")},
  };
  return list;
}


// What each character of an encoded line is: a marker the writer put there, or a character of
// the note's text (inside a link's text or not).
enum class Origin : quint8 { marker, text, linkText };

bool isWhite(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// What follows each "<" of a line, answered in constant time so that a line full of "<" is
// still scanned in linear time.
class AngleScan {
 public:
  explicit AngleScan(const QString &line) : line_(line) {
    if (!line.contains(u'<')) return;
    const qsizetype n = line.size();
    stop_.assign(size_t(n) + 1, n);
    greater_.assign(size_t(n) + 1, n);
    colonsOrAts_.assign(size_t(n) + 1, 0);
    for (qsizetype i = n - 1; i >= 0; --i) {
      const QChar c = line.at(i);
      stop_[size_t(i)] = isWhite(c) || c == u'>' ? i : stop_[size_t(i) + 1];
      greater_[size_t(i)] = c == u'>' ? i : greater_[size_t(i) + 1];
    }
    for (qsizetype i = 0; i < n; ++i) {
      const QChar c = line.at(i);
      colonsOrAts_[size_t(i) + 1] = colonsOrAts_[size_t(i)] + (c == u':' || c == u'@');
    }
  }
  bool any() const { return !stop_.empty(); }
  // The first white space or ">" at or after i.
  qsizetype stopAfter(qsizetype i) const { return stop_[size_t(i)]; }
  qsizetype colonsOrAts(qsizetype from, qsizetype to) const { return colonsOrAts_[size_t(to)] - colonsOrAts_[size_t(from)]; }
  // One past the ">" of an HTML tag at i ("<", an optional "/", "!" or "?", a name, then ">"
  // or white space and anything up to the first ">"), or -1.
  qsizetype tagEnd(qsizetype i) const {
    const qsizetype n = line_.size();
    auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    qsizetype j = i + 1;
    if (j < n && (line_.at(j) == u'/' || line_.at(j) == u'!' || line_.at(j) == u'?')) ++j;
    if (j >= n || !letter(line_.at(j))) return -1;
    while (j < n && (markdown::isAsciiAlnum(line_.at(j).unicode()) || line_.at(j) == u'-')) ++j;
    if (j >= n) return -1;
    if (line_.at(j) == u'>') return j + 1;
    if (!ecma::isSpace(line_.at(j).unicode())) return -1;
    const qsizetype greater = greater_[size_t(j)];
    return greater < n ? greater + 1 : -1;
  }

 private:
  const QString &line_;
  std::vector<qsizetype> stop_, greater_, colonsOrAts_;
};

// The line with a backslash in front of every text character that the reader would otherwise
// take for markup, added to `out`. Markers stay as they are.
void escapeText(const QString &line, const std::vector<Origin> &origin, QString &out) {
  const qsizetype n = line.size();
  thread_local std::vector<char> escape;
  escape.assign(size_t(n), false);
  auto fromText = [&](qsizetype i) { return origin[size_t(i)] != Origin::marker; };
  // The ASCII characters the line holds, found in one pass.
  std::array<bool, 128> holds{};
  for (const QChar c : line)
    if (c.unicode() < 128) holds[c.unicode()] = true;

  // Runs of a delimiter character can pair when two of them may open or close.
  for (const char16_t c : {u'*', u'_', u'~', u'`'}) {
    if (!holds[c]) continue;
    struct Run {
      qsizetype from, to;
    };
    std::vector<Run> active;
    for (qsizetype i = 0; i < n;) {
      if (line.at(i) != c) {
        ++i;
        continue;
      }
      qsizetype j = i;
      while (j < n && line.at(j) == c) ++j;
      const QChar before = i > 0 ? line.at(i - 1) : QChar(u'\n');
      const QChar after = j < n ? line.at(j) : QChar(u'\n');
      // Text characters in one run with a marker would lengthen the marker. Escaped, they part
      // the marker from the white space around the run, so it takes part in pairing.
      bool marker = false, text = false;
      for (qsizetype k = i; k < j; ++k) (fromText(k) ? text : marker) = true;
      if (marker && text)
        for (qsizetype k = i; k < j; ++k)
          if (fromText(k)) escape[size_t(k)] = true;
      if (marker || !(isWhite(before) && isWhite(after))) active.push_back({i, j});
      i = j;
    }
    if (active.size() < 2) continue;
    for (const Run &run : active)
      for (qsizetype i = run.from; i < run.to; ++i)
        if (fromText(i)) escape[size_t(i)] = true;
  }

  // A closing bracket ends a link when "(" follows it or when it stands in a link's text.
  bool openBefore = false;
  for (qsizetype i = holds[']'] ? 0 : n; i < n; ++i) {
    const QChar ch = line.at(i);
    if (ch == u']' && fromText(i) &&
        (origin[size_t(i)] == Origin::linkText || (openBefore && i + 1 < n && line.at(i + 1) == u'(')))
      escape[size_t(i)] = true;
    if (ch == u'[') openBefore = true;
  }
  // An opening bracket opens a link when a closing bracket with "(" follows; in a link's text
  // it would take the place of the link's own.
  bool closeAfter = false;
  for (qsizetype i = holds['['] ? n - 1 : -1; i >= 0; --i) {
    const QChar ch = line.at(i);
    if (ch == u']' && !escape[size_t(i)] && i + 1 < n && line.at(i + 1) == u'(') closeAfter = true;
    if (ch == u'[' && fromText(i) && (closeAfter || origin[size_t(i)] == Origin::linkText))
      escape[size_t(i)] = true;
  }

  const AngleScan angles(line);
  const bool others = angles.any() || holds['\\'] || holds['!'] || holds['&'] || holds['\n'];
  for (qsizetype i = others ? 0 : n; i < n; ++i) {
    if (!fromText(i)) continue;
    const QChar ch = line.at(i);
    const QChar next = i + 1 < n ? line.at(i + 1) : QChar();
    if (ch == u'\\') {
      // An escape, or a hard line break.
      if (i + 1 < n && (markdown::isAsciiPunctuation(next.unicode()) || next == u'\n')) escape[size_t(i)] = true;
    } else if (ch == u'!') {
      if (next == u'[' && !escape[size_t(i + 1)]) escape[size_t(i)] = true;
    } else if (ch == u'&') {
      // A typed reference to white space would read as that white space.
      const qsizetype length = markdown::characterReferenceAt(line, i);
      if (length > 0 && markdown::whiteSpaceReference(QStringView(line).mid(i, length))) escape[size_t(i)] = true;
    } else if (ch == u'<') {
      // An address in angle brackets: no white space up to the ">", a scheme or an "@".
      const qsizetype stop = angles.stopAfter(i + 1);
      if (stop < n && line.at(stop) == u'>' && angles.colonsOrAts(i + 1, stop) > 0) escape[size_t(i)] = true;
    } else if (ch == u'\n') {
      // A line feed that would end the block (an empty line, or the block's first line empty)
      // is written as a backslash line break.
      if (i == 0 || line.at(i - 1) == u'\n') escape[size_t(i)] = true;
    }
  }

  // An HTML tag is read as it stands, so a marker or an escape inside it would show as typed.
  // Its span runs to the first ">" after the "<", so one scan from the right knows whether
  // anything up to that ">" is a marker or escaped.
  if (angles.any()) {
    bool inside = false;
    for (qsizetype i = n - 1; i >= 0; --i) {
      const QChar ch = line.at(i);
      if (ch == u'<' && fromText(i) && !escape[size_t(i)] && inside && angles.tagEnd(i) > i) escape[size_t(i)] = true;
      const bool marked = escape[size_t(i)] || !fromText(i);
      inside = ch == u'>' ? marked : inside || marked;
    }
  }

  // The stretches between escapes are copied whole.
  qsizetype from = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (!escape[size_t(i)]) continue;
    out += QStringView(line).mid(from, i - from);
    out += u'\\';
    from = i;
  }
  out += QStringView(line).mid(from);
}

}  // namespace

namespace {

bool flanksMarker(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Whether a link's address needs its parentheses escaped as a destination: those that do not
// pair would end it early or never.
bool unpairedParentheses(QStringView address) {
  int depth = 0;
  for (const QChar c : address) {
    if (c == u'(') ++depth;
    if (c == u')' && --depth < 0) return true;
  }
  return depth != 0;
}

// Links are the same markup when their values are equal.
bool sameLink(const Attribution *a, const Attribution *b) {
  return a->identity() == b->identity() || *a == *b;
}

// A run of text with one formatting and the markup it wants open, in the order it opens: a link
// (order 0) and the styles (order m + 1 for styleMarkers()[m]). Sixteen bytes: a long text's
// runs are walked three times. A run ends where the next starts.
struct WantedRun {
  int start = 0;
  quint32 bits = 0;  // bit m: styleMarkers()[m]; from bit 7, three bits an order
  const Attribution *link = nullptr;

  quint32 styles() const { return bits & 0x7f; }
  void addStyle(int m) { bits |= quint32(1) << m; }
  int count() const {
    // A table: the target has no population count instruction.
    static constexpr auto bitCounts = [] {
      std::array<quint8, 128> counts{};
      for (size_t i = 1; i < counts.size(); ++i) counts[i] = quint8(counts[i / 2] + (i & 1));
      return counts;
    }();
    return bitCounts[styles()] + (link ? 1 : 0);
  }
  int order(int i) const { return int(bits >> (7 + 3 * i) & 7); }
  void setOrder(int i, int order) {
    const int shift = 7 + 3 * i;
    bits = (bits & ~(quint32(7) << shift)) | quint32(order) << shift;
  }
};
static_assert(sizeof(WantedRun) == 16 || sizeof(void *) != 8);

// The last offset of run r of a text of `length` code units.
int runEnd(const std::vector<WantedRun> &runs, size_t r, int length) {
  return r + 1 < runs.size() ? runs[r + 1].start - 1 : length - 1;
}

// The marker of a style: its shared value, or one of the same id; -1 for other attributions.
int styleMarkerOf(const Attribution &a) {
  static const auto shared = [] {
    std::array<const void *, 7> values;
    for (size_t m = 0; m < values.size(); ++m) values[m] = styleMarkers()[qsizetype(m)].first->identity();
    return values;
  }();
  for (size_t m = 0; m < shared.size(); ++m)
    if (a.identity() == shared[m]) return int(m);
  const auto &markers = styleMarkers();
  for (int m = 0; m < markers.size(); ++m)
    if (a.id() == markers[m].first->id()) return m;
  return -1;
}

// The runs of spans in offset order, inside the text, where the spans of each style and the
// links follow one another apart: one pass over the markers, splitting where any marker does.
// False for other spans.
bool wantedRunsOf(const AttributedSpans &spans, int length, std::vector<WantedRun> &out) {
  const QList<SpanMarker> &markers = spans.markers();
  const SpanMarker *m = markers.constData();
  const qsizetype n = markers.size();
  int from = 0;
  const Attribution *link = nullptr;
  quint32 styles = 0;
  auto endRun = [&](int end) {
    out.push_back({from, styles, link});
    from = end + 1;
  };
  constexpr int kLink = -1, kOther = -2;
  std::array<int, 16> kind;  // of a block's markers: a style's marker, kLink or kOther
  for (qsizetype i = 0, j = 0; i < n; i = j) {
    // The markers at one offset: those that start spans, then those that end them.
    const int offset = m[i].offset;
    if (offset < from || offset > length - 1) return false;
    bool starts = false, ends = false;
    for (j = i; j < n && m[j].offset == offset; ++j) {
      if (j - i == qsizetype(kind.size())) return false;
      const Attribution &a = m[j].attribution;
      const int style = a.isLink() ? kLink : styleMarkerOf(a);
      kind[size_t(j - i)] = style < 0 && !a.isLink() ? kOther : style;
      (m[j].isStart() ? starts : ends) = true;
    }
    if (starts && offset > from) endRun(offset - 1);
    for (qsizetype k = i; k < j && starts; ++k) {
      const int style = kind[size_t(k - i)];
      if (!m[k].isStart() || style == kOther) continue;
      if (style == kLink) {
        if (link) return false;
        link = &m[k].attribution;
      } else {
        if (styles >> style & 1) return false;
        styles |= quint32(1) << style;
      }
    }
    if (!ends) continue;
    endRun(offset);
    for (qsizetype k = i; k < j; ++k) {
      const int style = kind[size_t(k - i)];
      if (!m[k].isEnd() || style == kOther) continue;
      if (style == kLink) {
        if (!link || !sameLink(link, &m[k].attribution)) return false;
        link = nullptr;
      } else {
        if (!(styles >> style & 1)) return false;
        styles &= ~(quint32(1) << style);
      }
    }
  }
  if (link || styles) return false;
  if (from <= length - 1) endRun(length - 1);
  return true;
}

// The same runs from the spans collapsed: a run's link is the first it holds.
void wantedRunsOf(const CollapsedRuns &collapsed, std::vector<WantedRun> &out) {
  for (const CollapsedRuns::Run &run : collapsed.runs) {
    WantedRun &w = out.emplace_back(WantedRun{run.start});
    for (int k = run.first; k < run.first + run.count; ++k) {
      const Attribution *a = collapsed.attributions[size_t(k)];
      if (a->isLink()) {
        if (!w.link) w.link = a;
      } else if (const int m = styleMarkerOf(*a); m >= 0) {
        w.addStyle(m);
      }
    }
  }
}

// The order each run opens its markup in: of what opens together, what lasts longest opens
// first, so the rest close inside it; then links before styles, styles in their fixed order.
// Returns the room the markup takes at most, but for escapes in addresses.
qsizetype orderMarkup(std::vector<WantedRun> &runs) {
  std::array<int, 8> lastRun{};  // per order: the last run of the stretch run r + 1 is in
  const WantedRun none{};
  qsizetype room = 0;
  for (qsizetype r = qsizetype(runs.size()) - 1; r >= 0; --r) {
    // The values of links a few runs on are read soon: asked for now, they are on their way.
    if (r >= 8 && runs[size_t(r) - 8].link) __builtin_prefetch(runs[size_t(r) - 8].link->identity());
    const WantedRun &next = r + 1 < qsizetype(runs.size()) ? runs[size_t(r) + 1] : none;
    WantedRun &w = runs[size_t(r)];
    std::array<quint8, 8> order;
    int count = 0;
    if (w.link) {
      if (!next.link || !sameLink(w.link, next.link)) lastRun[0] = int(r);
      if (next.link != w.link) room += w.link->urlText().size() + 4;
      order[size_t(count++)] = 0;
    }
    for (quint32 bits = w.styles(); bits; bits &= bits - 1) {
      const int m = std::countr_zero(bits);
      if (!(next.styles() >> m & 1)) lastRun[size_t(m) + 1] = int(r);
      order[size_t(count++)] = quint8(m + 1);
      room += 4;
    }
    // A few entries: an insertion sort, stable as the order of markers must stay.
    for (int i = 1; i < count; ++i)
      for (int j = i; j > 0 && lastRun[order[size_t(j)]] > lastRun[order[size_t(j) - 1]]; --j)
        std::swap(order[size_t(j)], order[size_t(j) - 1]);
    for (int i = 0; i < count; ++i) w.setOrder(i, order[size_t(i)]);
  }
  return room;
}

// The line while its pieces are put together, after what a string holds already: the string
// is sized ahead and its room written in place, then cut to what was written.
class LineBuffer {
public:
  void start(QString &target, qsizetype expected) {
    target_ = &target;
    base_ = size_ = target.size();
    target.resize(base_ + expected);
    data_ = reinterpret_cast<char16_t *>(target.data());
    end_ = target.size();
  }
  // Cuts the string to what was written.
  void finish() { target_->resize(size_); }
  // Cuts the string to what it held before.
  void undo() { target_->resize(base_); }
  void put(QStringView piece) {
    const qsizetype n = piece.size();
    room(n);
    char16_t *to = data_ + size_;
    if (n <= 4)
      for (qsizetype k = 0; k < n; ++k) to[k] = piece.utf16()[k];
    else
      std::memcpy(to, piece.utf16(), size_t(n) * sizeof(char16_t));
    size_ += n;
  }
  qsizetype size() const { return size_ - base_; }
  char16_t back() const { return data_[size_ - 1]; }
  QStringView view() const { return QStringView(data_ + base_, size_ - base_); }

private:
  void room(qsizetype n) {
    if (size_ + n <= end_) return;
    target_->resize(std::max(2 * end_, size_ + n));
    data_ = reinterpret_cast<char16_t *>(target_->data());
    end_ = target_->size();
  }
  QString *target_ = nullptr;
  char16_t *data_ = nullptr;
  qsizetype base_ = 0, size_ = 0, end_ = 0;
};

// Working lists of encodeInline, kept per thread: a note's many texts reuse their memory.
struct EncodeLists {
  std::vector<WantedRun> runs;
  std::vector<Origin> origin;
  std::vector<qsizetype> asReference, runAt;
  CollapsedRuns collapsed;
  LineBuffer line;
  QString scratch;  // the line where it is reworked before it is added
};

// What a text holds that its line may need: characters escapeText may escape, and characters
// that would end the line for the block reader.
struct Holds {
  bool escapable = false;
  bool lineEnds = false;
};
constexpr std::array<char, 11> kEscapable{'*', '_', '~', '`', '[', ']', '<', '\\', '!', '&', '\n'};

Holds holdsOf(QStringView text) {
  static constexpr auto table = [] {
    std::array<quint8, 128> t{};
    for (const char c : kEscapable) t[size_t(c)] = 1;
    t['\r'] = 2;
    return t;
  }();
  quint8 found = 0;
  const char16_t *chars = text.utf16();
  const qsizetype n = text.size();
  qsizetype k = 0;
#ifdef __SSE2__
  // Blocks of 64 characters, eight at a time compared with each one looked for.
  const auto escapableIn = [&]<size_t... I>(__m128i v, std::index_sequence<I...>) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi16(v, _mm_set1_epi16(kEscapable[I])))), ...);
    return any;
  };
  for (; k + 64 <= n && found != 3; k += 64) {
    __m128i escapable = _mm_setzero_si128(), ends = _mm_setzero_si128();
    for (qsizetype b = k; b < k + 64; b += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + b));
      escapable = _mm_or_si128(escapable, escapableIn(v, std::make_index_sequence<kEscapable.size()>{}));
      ends = _mm_or_si128(ends, _mm_cmpeq_epi16(v, _mm_set1_epi16('\r')));
      // U+2028 and U+2029.
      ends = _mm_or_si128(ends, _mm_cmpeq_epi16(_mm_or_si128(v, _mm_set1_epi16(1)), _mm_set1_epi16(0x2029)));
    }
    if (_mm_movemask_epi8(escapable)) found |= 1;
    if (_mm_movemask_epi8(ends)) found |= 2;
  }
#endif
  for (; k < n && found != 3; ++k) {
    const char16_t u = chars[k];
    if (u < 128)
      found |= table[u];
    else if (u == 0x2028 || u == 0x2029)
      found |= 2;
  }
  return {(found & 1) != 0, (found & 2) != 0};
}

}  // namespace

void appendInline(const AttributedText &text, KeptEnds ends, QString &out) {
  const QString &chars = text.text();
  thread_local EncodeLists lists;
  std::vector<WantedRun> &runs = lists.runs;
  runs.clear();
  if (!wantedRunsOf(text.spans(), int(chars.size()), runs)) {
    runs.clear();
    text.spans().collapseSpansInto(int(chars.size()), lists.collapsed);
    wantedRunsOf(lists.collapsed, runs);
  }
  // Room for the line: the text and its markup.
  const qsizetype expected = chars.size() + 16 + orderMarkup(runs);

  const Holds holds = holdsOf(chars);
  auto isSpace = [&](qsizetype k) { return ecma::isSpace(chars.at(k).unicode()); };
  // White space at the ends is written as references, found through where the runs went.
  const bool spaceAtEnds =
      !chars.isEmpty() && ((ends.leading && isSpace(0)) || (ends.trailing && isSpace(chars.size() - 1)));
  LineBuffer &buffer = lists.line;
  std::vector<Origin> &origin = lists.origin;                // of each character, when kept
  std::vector<qsizetype> &asReference = lists.asReference;  // line positions of text characters written as references
  std::vector<qsizetype> &runAt = lists.runAt;              // line position of each run's text
  const auto &markers = styleMarkers();
  // What is open, outermost first: a style that goes on into the next run stays open, so its
  // markers never meet a marker of the same kind in the middle of a word.
  auto write = [&](QString &target, bool keepOrigin) {
    buffer.start(target, expected);
    origin.clear();
    asReference.clear();
    runAt.clear();
    Origin last = Origin::marker;  // of the last piece
    auto put = [&](QStringView piece, Origin o) {
      buffer.put(piece);
      if (keepOrigin) origin.insert(origin.end(), size_t(piece.size()), o);
      last = o;
    };
    auto addMarker = [&](QStringView marker, bool delimiter) {
      // A delimiter closing right after white space could not close.
      const qsizetype size = buffer.size();
      if (delimiter && size > 0 && last != Origin::marker && flanksMarker(QChar(buffer.back())))
        if (asReference.empty() || asReference.back() != size - 1) asReference.push_back(size - 1);
      put(marker, Origin::marker);
    };
    struct Open {
      int order;
      const Attribution *link;
    };
    QVarLengthArray<Open, 8> open;
    const Attribution *openLink = nullptr;
    quint32 openStyles = 0;
    auto closeLast = [&] {
      const Open o = open.back();
      open.pop_back();
      if (o.order != 0) {
        openStyles &= ~(quint32(1) << (o.order - 1));
        return addMarker(markers[o.order - 1].second, true);
      }
      openLink = nullptr;
      addMarker(u"](", false);
      const QString &address = o.link->urlText();
      if (!unpairedParentheses(address)) {
        put(address, Origin::marker);
      } else {
        for (const QChar c : address) {
          if (c == u'(' || c == u')') put(u"\\", Origin::marker);
          put(QStringView(&c, 1), Origin::marker);
        }
      }
      put(u")", Origin::marker);
    };
    for (size_t r = 0; r < runs.size(); ++r) {
      const WantedRun &w = runs[r];
      // A link's address a few runs on is read soon.
      if (r + 8 < runs.size() && runs[r + 8].link) __builtin_prefetch(runs[r + 8].link->urlText().constData());
      auto isWanted = [&](const Open &o) {
        return o.order == 0 ? w.link && sameLink(o.link, w.link) : (w.styles() >> (o.order - 1) & 1) != 0;
      };
      qsizetype keep = 0;
      while (keep < open.size() && isWanted(open[keep])) ++keep;
      while (open.size() > keep) closeLast();
      // What stays open is wanted: a link open is this run's.
      bool delimiterOpened = false;
      for (int i = 0, count = w.count(); i < count; ++i) {
        const int order = w.order(i);
        if (order == 0) {
          if (openLink) continue;
          addMarker(u"[", false);
          open.push_back({0, openLink = w.link});
          continue;
        }
        const quint32 bit = quint32(1) << (order - 1);
        if (openStyles & bit) continue;
        addMarker(markers[order - 1].second, false);
        delimiterOpened = true;
        openStyles |= bit;
        open.push_back({order, nullptr});
      }
      const QStringView runText = QStringView(chars).mid(w.start, runEnd(runs, r, int(chars.size())) - w.start + 1);
      // A delimiter opening right before white space could not open.
      if (delimiterOpened && flanksMarker(runText.front())) asReference.push_back(buffer.size());
      if (spaceAtEnds) runAt.push_back(buffer.size());
      put(runText, openLink ? Origin::linkText : Origin::text);
    }
    while (!open.empty()) closeLast();
    buffer.finish();
  };
  // The line goes straight into `out` unless it is reworked: escapes and references.
  if (!(holds.lineEnds || holds.escapable || spaceAtEnds)) {
    write(out, false);
    if (asReference.empty()) return;
    buffer.undo();
  }
  QString &line = lists.scratch;
  line.resize(0);
  write(line, true);

  // The ends of the text, in line positions: the runs cover every character, in order.
  auto lineAt = [&](qsizetype k) {
    qsizetype r = std::upper_bound(runs.begin(), runs.end(), k,
                                   [](qsizetype c, const WantedRun &run) { return c < run.start; }) -
                  runs.begin() - 1;
    return runAt[size_t(r)] + (k - runs[size_t(r)].start);
  };
  qsizetype lead = 0;
  if (ends.leading && spaceAtEnds)
    for (; lead < chars.size() && isSpace(lead); ++lead) asReference.push_back(lineAt(lead));
  if (ends.trailing && spaceAtEnds)
    for (qsizetype k = chars.size() - 1; k >= lead && isSpace(k); --k) asReference.push_back(lineAt(k));
  // A carriage return or a line or paragraph separator would end the line for the block reader.
  const bool lineEnds = holds.lineEnds;
  const bool needsEscapes = holds.escapable;
  for (qsizetype at = lineEnds ? 0 : line.size(); at < line.size(); ++at)
    if (origin[size_t(at)] != Origin::marker &&
        (line.at(at) == u'\r' || line.at(at) == u'\u2028' || line.at(at) == u'\u2029'))
      asReference.push_back(at);
  if (asReference.empty()) {
    if (needsEscapes)
      escapeText(line, origin, out);
    else
      out += line;
    return;
  }
  std::sort(asReference.begin(), asReference.end());
  asReference.erase(std::unique(asReference.begin(), asReference.end()), asReference.end());
  QString withReferences;
  std::vector<Origin> referenceOrigin;
  qsizetype from = 0;
  for (const qsizetype at : asReference) {
    withReferences += QStringView(line).mid(from, at - from);
    referenceOrigin.insert(referenceOrigin.end(), origin.begin() + from, origin.begin() + at);
    const QString reference = QStringLiteral("&#%1;").arg(int(line.at(at).unicode()));
    withReferences += reference;
    referenceOrigin.insert(referenceOrigin.end(), size_t(reference.size()), Origin::marker);
    from = at + 1;
  }
  withReferences += QStringView(line).mid(from);
  referenceOrigin.insert(referenceOrigin.end(), origin.begin() + from, origin.end());
  escapeText(withReferences, referenceOrigin, out);
}

QString encodeInline(const AttributedText &text, KeptEnds ends) {
  QString out;
  appendInline(text, ends, out);
  return out;
}

QString toMarkdown(const AttributedText &text) { return encodeInline(text, {}); }

}  // namespace markdown
