// The styled text of one text node laid out with QTextLayout: it answers the
// TextLayout queries and paints the text, its selection highlight and the
// caret. Every line is as high as its largest font size times its line height
// factor; the glyphs sit in it proportionally to their ascent and descent.
// The layout is redone only when the text, the pre-edit or the width changes;
// after an edit only the lines from just before the change are laid out
// again, up to where the old lines take over (moved along), so a key in a
// long paragraph costs a few lines. The pre-edit is laid out as part of the
// text, so each step of composing is such an edit. A long left-to-right text is laid out
// in chunks of its own layouts, each cut at a line start: a layout lays out
// its first chunk, and layOutMore() the next ones. What is not laid out yet
// is kept as gaps, each as high as its characters at the height per
// character of what is laid out (or as the room it had). A place asked
// about or shown far into a gap is laid out first, as a run of lines of its
// own started near it (its top placed in proportion within the gap); when
// the lines laid out in order reach such a run, they go on until one ends
// where a line of the run starts, and the run's lines from there are taken
// over (moved to where they now fall), so that laid out to its end the text
// breaks as in one layout of the whole text.
#pragma once
#include "rich_editor/infrastructure/attributed_text.h"
#include "rich_editor/view/text_layout.h"

#include <QColor>
#include <QList>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

class SelectableTextView : public TextLayout {
public:
  SelectableTextView();
  ~SelectableTextView() override;

  // Takes the text and style; the layout is redone at the next layout().
  void setText(const StyledText &text, Qt::Alignment alignment = Qt::AlignLeft,
               Qt::LayoutDirection direction = Qt::LeftToRight);
  // Composing text of the input method, shown at `position` and never stored.
  void setPreedit(int position, const QString &text, int cursor);
  void clearPreedit() { setPreedit(-1, QString(), 0); }
  bool hasPreedit() const { return preeditPosition_ >= 0; }

  void layout(qreal width);
  // Lays out about `chars` more characters of a text laid out in chunks, in
  // order, and every part between `top` and `bottom` (when `bottom` is not
  // negative); answers whether all of it is.
  bool layOutMore(int chars, qreal bottom = -1, qreal top = -1) const;
  bool isLayingOut() const { return laidOut_ && !gaps_.empty(); }
  // Whether the line holding the text offset is laid out.
  bool isLaidOutAt(int offset) const { return laidOut_ && gapAt(layoutOffset(offset)) < 0; }
  // What the chunks laid out since the last call changed: the first y laid
  // out or moved there (negative: nothing), and how far what lies above `y`
  // moved down.
  struct Changes {
    qreal from = -1;
    qreal movedAbove = 0;
  };
  Changes takeChanges(qreal y) const;
  bool isLaidOut() const { return laidOut_; }
  bool needsLayout() const { return !laidOut_; }
  qreal width() const { return width_; }
  qreal height() const { return height_; }
  // The height of the lines the last layout kept from the one before (an
  // edit of the text below them); 0 after a whole layout.
  qreal keptHeight() const { return keptHeight_; }
  int textLength() const { return int(text_.text.size()); }
  const QString &plainText() const { return text_.text; }
  // Line height estimate used to step between lines.
  qreal lineHeightEstimate() const;

  // TextLayout
  TextNodePosition getPositionAtOffset(QPointF localOffset) const override;
  QPointF getOffsetAtPosition(const TextNodePosition &position) const override;
  QPointF getOffsetForCaret(const TextNodePosition &position) const override;
  qreal getHeightForCaret(const TextNodePosition &position) const override;
  qreal getLineHeightAtPosition(const TextNodePosition &position) const override;
  QRectF getCharacterBox(const TextNodePosition &position) const override;
  std::optional<TextNodePosition> getPositionOneLineUp(const TextNodePosition &position) const override;
  std::optional<TextNodePosition> getPositionOneLineDown(const TextNodePosition &position) const override;
  TextNodePosition getPositionAtStartOfLine(const TextNodePosition &position) const override;
  TextNodePosition getPositionAtEndOfLine(const TextNodePosition &position) const override;
  TextNodePosition getPositionInFirstLineAtX(qreal x) const override;
  TextNodePosition getPositionInLastLineAtX(qreal x) const override;
  TextNodeSelection getWordSelectionAt(const TextNodePosition &position) const override;
  bool isTextAtOffset(QPointF localOffset) const override;

  // The rectangles the selection [start, end) covers, one per line, before
  // the painter widens them.
  QList<QRectF> getBoxesForSelection(int start, int end) const;
  // Selection rectangles as painted: 2 beyond each box above and below, 5
  // wide for empty boxes; nothing for a negative or collapsed selection.
  QList<QRectF> selectionRects(int start, int end) const;
  // Caret rectangle of the position as painted (before pixel snapping).
  std::optional<QRectF> caretRect(const TextNodePosition &position, qreal caretWidth) const;

  void paintText(QPainter &painter, QPointF origin, const QRectF &clip) const;

  // Texts longer than `longText` characters are laid out in chunks of `chunk`.
  static void setChunksForTesting(int longText, int chunk);

private:
  using Formats = QList<QTextLayout::FormatRange>;
  // Text of the laid-out text not laid out yet, [from, to), and its room.
  struct Gap {
    int from;
    int to;
    qreal top;
    qreal height;
  };
  struct Move {
    qreal y;   // where the first thing that moved was
    qreal by;  // down
  };
  // Texts longer than longText_ characters are laid out in chunks of chunk_;
  // a chunk keeps its lines up to kChunkMargin characters before its end,
  // where the next chunk starts (where a line breaks depends on what follows it).
  static int longText_;
  static int chunk_;
  static constexpr int kChunkMargin = 256;
  struct Line {
    QTextLine line;  // in one of layouts_
    const QTextLayout *layout;
    int start;       // in the laid-out text
    int length;
    qreal top;
    qreal height;
    int shift;       // laid-out offset = offset in the line's layout + shift
    qreal dy;        // painted y = the QTextLine's y + dy
  };
  void requireLaidOut(const char *what) const;
  int lineIndexFor(int offset, TextAffinity affinity) const;
  QChar layoutChar(int layoutOffset) const;
  int layoutOffset(int offset) const;  // text offset → offset in the laid-out text (pre-edit included)
  int textOffset(int layoutOffset) const;
  qreal rootLineHeight() const;
  QTextCharFormat formatAt(int offset) const;
  std::shared_ptr<QTextLayout> makeLayout(const QString &text, const Formats &formats) const;
  // Lays out `layout` from `top` on into lines_ (its offsets + shift); stops
  // at a line that reaches `stopAt` (false) or whose end `resync` says the
  // old lines take over from (true).
  bool addLines(QTextLayout &layout, int shift, qreal width, const Formats &formats, qreal &top, int stopAt,
                const std::function<bool(int next, qreal top)> &resync, QList<Line> &into) const;
  // `p` and `q`: how many characters the texts share at their start and end;
  // `before`: the length of the text laid out before.
  bool layoutChange(int before, const Formats &beforeFormats, qreal width, int p, int q);
  // Of the text laid out (the pre-edit in it): its length, a part, whether a
  // part has left-to-right characters only.
  int shownSize() const { return int(shownText_.size() + shownPreedit_.size()); }
  QString shownMid(int from, int length) const;
  QChar shownAt(int i) const {
    const int at = shownPreeditAt_, k = int(shownPreedit_.size());
    return at < 0 || i < at ? shownText_.at(i) : i < at + k ? shownPreedit_.at(i - at) : shownText_.at(i - k);
  }
  bool shownLeftToRightOnly(int from, int to) const;
  // (p, q) of the text laid out against the one laid out before it: the
  // text's own edit tells where it changed, when it came from that text.
  std::pair<int, int> changedEnds(const QString &before, int beforePreedit) const;
  Formats layoutFormats() const;
  static Formats clipped(const Formats &formats, int from, int to);
  // The gap holding a layout offset (a text's end too, in a gap that reaches it), or -1.
  int gapAt(int layoutOffset) const;
  // The first line starting at or after a layout offset.
  qsizetype firstLineFrom(int layoutOffset) const;
  // The first line whose bottom is below y.
  qsizetype firstLineBelow(qreal y) const;
  // The next chunk of gap `g` laid out after the lines before it; an island
  // of lines made from `at` in it.
  void grow(size_t g) const;
  void island(size_t g, int at) const;
  // Places new lines at `index`, in place of `drop` lines there; the lines
  // and gaps after them are moved by `by`.
  void placeLines(qsizetype index, qsizetype drop, QList<Line> &&added, qreal by) const;
  // Gives gap `g` the room its characters take at least, moving what follows.
  void roomFor(size_t g) const;
  void moveFrom(qsizetype line, size_t gap, qreal by) const;
  qreal heightPerChar() const;
  void keepLayout(std::shared_ptr<QTextLayout> layout, bool dropped = true) const;
  // Lays out the parts met by [top, bottom]; the line holding a layout offset.
  void layOutBetween(qreal top, qreal bottom) const;
  void layOutThrough(int layoutOffset) const;
  void layOutDownTo(qreal y) const { layOutBetween(y, y); }
  qreal laidHeight() const { return lines_.isEmpty() ? 0 : lines_.last().top + lines_.last().height; }
  void countHeight() const;
  QList<QRectF> boxes(int start, int end) const;
  static QRectF lineBox(const Line &line, int start, int end);

  StyledText text_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
  int preeditPosition_ = -1;
  QString preeditText_;
  int preeditCursor_ = 0;
  // Laid out in chunks: the layouts and lines may grow in a const query.
  mutable std::vector<std::shared_ptr<QTextLayout>> layouts_;
  mutable QList<Line> lines_;     // in text order, and so from the top down
  mutable std::vector<Gap> gaps_;  // in text order
  mutable std::vector<Move> moves_;
  mutable qreal changedFrom_ = -1;
  // What the lines were laid out from (the text, and the pre-edit put in at
  // shownPreeditAt_); `reusable_` when an edit may keep them.
  QString shownText_;
  QString shownPreedit_;
  int shownPreeditAt_ = -1;
  Formats shownFormats_;
  bool reusable_ = false;
  bool shownLeftToRight_ = false;  // the text shown has no right-to-left text and is laid out left to right
  bool laidOut_ = false;
  qreal width_ = 0;
  qreal layoutWidth_ = -1;
  mutable qreal height_ = 0;
  qreal keptHeight_ = 0;
};

