// The styled text of one text node laid out with QTextLayout: it answers the
// TextLayout queries and paints the text, its selection highlight and the
// caret. Every line is as high as its largest font size times its line height
// factor; the glyphs sit in it proportionally to their ascent and descent.
// The layout is redone only when the text, the pre-edit or the width changes;
// after an edit only the lines from just before the change are laid out
// again, up to where the old lines take over (moved along), so a key in a
// long paragraph costs a few lines.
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
                const std::function<bool(int next, qreal top)> &resync);
  bool layoutChange(const QString &shown, const Formats &formats, qreal width);
  Formats layoutFormats() const;

  StyledText text_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
  int preeditPosition_ = -1;
  QString preeditText_;
  int preeditCursor_ = 0;
  std::vector<std::shared_ptr<QTextLayout>> layouts_;
  QList<Line> lines_;
  // What the lines were laid out from; `reusable_` when an edit may keep them.
  QString shown_;
  Formats shownFormats_;
  bool reusable_ = false;
  bool laidOut_ = false;
  qreal width_ = 0;
  qreal layoutWidth_ = -1;
  qreal height_ = 0;
  qreal keptHeight_ = 0;
};

