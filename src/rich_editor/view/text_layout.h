// The geometric questions about one laid-out text: where a position is drawn,
// which position lies under a point, lines, words and glyph hits. Coordinates
// are relative to the top-left corner of the laid-out text.
#pragma once
#include "rich_editor/core/document_selection.h"

#include <QPointF>
#include <QRectF>
#include <optional>

class TextLayout {
public:
  virtual ~TextLayout() = default;
  virtual TextNodePosition getPositionAtOffset(QPointF localOffset) const = 0;
  // Top-left corner of the caret at the position.
  virtual QPointF getOffsetAtPosition(const TextNodePosition &position) const = 0;
  virtual QPointF getOffsetForCaret(const TextNodePosition &position) const = 0;
  virtual qreal getHeightForCaret(const TextNodePosition &position) const = 0;
  virtual qreal getLineHeightAtPosition(const TextNodePosition &position) const = 0;
  virtual QRectF getCharacterBox(const TextNodePosition &position) const = 0;
  virtual std::optional<TextNodePosition> getPositionOneLineUp(const TextNodePosition &position) const = 0;
  virtual std::optional<TextNodePosition> getPositionOneLineDown(const TextNodePosition &position) const = 0;
  virtual TextNodePosition getPositionAtStartOfLine(const TextNodePosition &position) const = 0;
  virtual TextNodePosition getPositionAtEndOfLine(const TextNodePosition &position) const = 0;
  virtual TextNodePosition getPositionInFirstLineAtX(qreal x) const = 0;
  virtual TextNodePosition getPositionInLastLineAtX(qreal x) const = 0;
  virtual TextNodeSelection getWordSelectionAt(const TextNodePosition &position) const = 0;
  virtual bool isTextAtOffset(QPointF localOffset) const = 0;
};

// Thrown by queries that need a laid-out text before the first layout.
class TextNotLaidOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
