// The styled text of one text node laid out with QTextLayout: it answers the
// TextLayout queries and paints the text, its selection highlight and the
// caret. Every line is as high as its largest font size times its line height
// factor; the glyphs sit in it proportionally to their ascent and descent.
// The layout is redone only when the text, the pre-edit or the width changes;
// after an edit only the lines from just before the change are laid out
// again, up to where the old lines take over (moved along), so a key in a
// long paragraph costs a few lines. A long left-to-right text is laid out
// in chunks of its own layouts, each cut at a line start (its lines break as
// in one layout of the whole text): a layout lays out its first chunk, and
// layOutMore() the next ones; until the last, height() counts the rest at
// the height per character of what is laid out. A query about a place not
// laid out yet lays out the chunks up to it first.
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
  // Lays out about `chars` more characters of a text laid out in chunks, and
  // at least down to `y` (when not negative); answers whether all of it is.
  bool layOutMore(int chars, qreal y = -1) const;
  bool isLayingOut() const { return laidOut_ && pendingFrom_ >= 0; }
  // Whether the line holding the text offset is laid out.
  bool isLaidOutAt(int offset) const { return laidOut_ && (pendingFrom_ < 0 || layoutOffset(offset) < pendingFrom_); }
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
                const std::function<bool(int next, qreal top)> &resync) const;
  bool layoutChange(const QString &before, const Formats &beforeFormats, qreal width);
  Formats layoutFormats() const;
  // The chunks from pendingFrom_ on, until `chars` characters or the line at `y` are laid out.
  void layOutChunks(int chars, qreal y) const;
  // A query's place laid out first: the layout offset, or the height.
  void layOutThrough(int layoutOffset) const;
  void layOutDownTo(qreal y) const;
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
  mutable QList<Line> lines_;
  mutable int pendingFrom_ = -1;  // the laid-out text's offset from which no line is laid out yet
  // What the lines were laid out from; `reusable_` when an edit may keep them.
  QString shown_;
  Formats shownFormats_;
  bool reusable_ = false;
  bool laidOut_ = false;
  qreal width_ = 0;
  qreal layoutWidth_ = -1;
  mutable qreal height_ = 0;
  mutable qreal estimate_ = -1;  // the height counted for a text laid out in part
  qreal keptHeight_ = 0;
};

