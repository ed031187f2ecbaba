// The geometric questions the editor asks about a laid-out document, and
// those each node's component answers in its own coordinates (origin at the
// component's top-left corner). The editor view implements both; editing
// operations reach them through a layout resolver, anew on every use.
#pragma once
#include "rich_editor/core/document_selection.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QObject;

// How far a horizontal caret move goes: to the line's edge or by a word.
struct MovementModifier {
  QString id;
  static const MovementModifier line;
  static const MovementModifier word;
  friend bool operator==(const MovementModifier &a, const MovementModifier &b) { return a.id == b.id; }
};
inline const MovementModifier MovementModifier::line{QStringLiteral("line")};
inline const MovementModifier MovementModifier::word{QStringLiteral("word")};
using MovementModifiers = QList<MovementModifier>;

class DocumentComponent {
public:
  virtual ~DocumentComponent() = default;
  virtual std::optional<NodePosition> getPositionAtOffset(QPointF localOffset) const = 0;
  virtual QPointF getOffsetForPosition(const NodePosition &position) const = 0;
  virtual QRectF getRectForPosition(const NodePosition &position) const = 0;
  virtual NodePosition getBeginningPosition() const = 0;
  virtual NodePosition getBeginningPositionNearX(qreal x) const = 0;
  virtual NodePosition getEndPosition() const = 0;
  virtual NodePosition getEndPositionNearX(qreal x) const = 0;
  // None when the move would leave the node.
  virtual std::optional<NodePosition> movePositionLeft(const NodePosition &position,
                                                       const MovementModifiers &modifiers) const = 0;
  virtual std::optional<NodePosition> movePositionRight(const NodePosition &position,
                                                        const MovementModifiers &modifiers) const = 0;
  virtual std::optional<NodePosition> movePositionUp(const NodePosition &position) const = 0;
  virtual std::optional<NodePosition> movePositionDown(const NodePosition &position) const = 0;
  // None: no preference.
  virtual std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF localOffset) const = 0;
};

// The component of a text node adds the queries of its laid-out text.
class TextDocumentComponent : public DocumentComponent {
public:
  virtual TextNodeSelection getWordSelectionAt(const NodePosition &position) const = 0;
  // The node's whole plain text (the position is not used).
  virtual QString getContiguousTextAt(const NodePosition &position) const = 0;
  virtual NodePosition getPositionAtStartOfLine(const NodePosition &position) const = 0;
  virtual NodePosition getPositionAtEndOfLine(const NodePosition &position) const = 0;
  virtual std::optional<NodePosition> getPositionOneLineUp(const NodePosition &position) const = 0;
  virtual std::optional<NodePosition> getPositionOneLineDown(const NodePosition &position) const = 0;
};

class DocumentLayout {
public:
  virtual ~DocumentLayout() = default;
  virtual std::optional<DocumentPosition> getDocumentPositionAtOffset(QPointF layoutOffset) const = 0;
  virtual std::optional<DocumentPosition> getDocumentPositionNearestToOffset(QPointF layoutOffset) const = 0;
  virtual std::optional<DocumentSelection> getDocumentSelectionInRegion(QPointF baseOffset,
                                                                        QPointF extentOffset) const = 0;
  virtual std::optional<QRectF> getRectForPosition(const DocumentPosition &position) const = 0;
  // The node's component, or null.
  virtual DocumentComponent *getComponentByNodeId(const QString &nodeId) const = 0;
  virtual std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF layoutOffset) const = 0;
  // `ancestor` is a widget that contains the layout.
  virtual QPointF getDocumentOffsetFromAncestorOffset(QPointF ancestorOffset, const QObject *ancestor) const = 0;
  virtual QPointF getGlobalOffsetFromDocumentOffset(QPointF layoutOffset) const = 0;
};

// Answers the current layout, or null while no editor view is laid out.
using DocumentLayoutResolver = std::function<DocumentLayout *()>;
