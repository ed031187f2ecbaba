// A small stand-in for the editor view's layout: text is laid out in lines of
// ten characters, each 10 wide and 20 high; blocks have one position.
#pragma once
#include "rich_editor/core/document.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/infrastructure/text_layout.h"

#include <QSet>
#include <cmath>
#include <map>

// Positions are plain character offsets and all geometry is integer arithmetic on them, so a test
// can work out expected points by hand. The text is read from the node on each call, so an edit to
// the node shows at once with no layout step.
class FakeTextComponent : public TextDocumentComponent {
public:
  static constexpr int perLine = 10, charWidth = 10, lineHeight = 20;
  explicit FakeTextComponent(TextNodePtr node) : node_(std::move(node)) {}

  QString text() const { return node_->text()->text(); }
  int length() const { return int(text().size()); }
  int lastLine() const { return length() == 0 ? 0 : (length() - 1) / perLine; }
  int lineOf(int offset) const { return std::min(offset / perLine, lastLine()); }
  static NodePosition at(int offset) { return TextNodePosition(offset); }

  std::optional<NodePosition> getPositionAtOffset(QPointF p) const override {
    // Points above or below the text snap to the first or last line.
    const int line = std::clamp(int(p.y() / lineHeight), 0, lastLine());
    // Rounds to the nearest boundary between characters: x = 14 gives column 1 and x = 15 gives
    // column 2.
    const int col = std::max(0, int(std::lround(p.x() / charWidth)));
    return at(std::min(line * perLine + std::min(col, perLine), length()));
  }
  QPointF getOffsetForPosition(const NodePosition &p) const override {
    const int line = lineOf(p.offset());
    return {qreal((p.offset() - line * perLine) * charWidth), qreal(line * lineHeight)};
  }
  QRectF getRectForPosition(const NodePosition &p) const override {
    return {getOffsetForPosition(p), QSizeF(0, lineHeight)};
  }
  NodePosition getBeginningPosition() const override { return at(0); }
  NodePosition getBeginningPositionNearX(qreal x) const override {
    // Looks at the first line only, which may be shorter than ten characters.
    return at(std::min<int>(std::lround(x / charWidth), std::min(perLine, length())));
  }
  NodePosition getEndPosition() const override { return at(length()); }
  NodePosition getEndPositionNearX(qreal x) const override {
    // Counts from the start of the last line: with 25 characters, x = 30 gives 23, and x = 80
    // gives 28, cut to 25.
    return at(std::min<int>(lastLine() * perLine + std::lround(x / charWidth), length()));
  }
  std::optional<NodePosition> movePositionLeft(const NodePosition &p, const MovementModifiers &m) const override {
    int o = p.offset();
    // An empty result means the caret cannot move further inside this node.
    if (o == 0) return std::nullopt;
    // Line is tested before word, so it wins when both are given. From 13 this goes to 10; from a
    // line's start it returns the same offset, not an empty result.
    if (m.contains(MovementModifier::line)) return at(lineOf(o) * perLine);
    // Spaces next to the caret are skipped before the word itself. In "ab cd", offset 5 goes to 3,
    // and 3 goes to 0.
    if (m.contains(MovementModifier::word)) {
      while (o > 0 && text()[o - 1] == u' ') --o;
      while (o > 0 && text()[o - 1] != u' ') --o;
      return at(o);
    }
    return at(getCharacterStartBounds(text(), o));
  }
  std::optional<NodePosition> movePositionRight(const NodePosition &p, const MovementModifiers &m) const override {
    int o = p.offset();
    if (o >= length()) return std::nullopt;
    // The end of a full line is the same offset as the start of the next: in 25 characters, 13
    // goes to 20, and 20 goes on to 25.
    if (m.contains(MovementModifier::line)) return at(std::min((lineOf(o) + 1) * perLine, length()));
    // Mirrors the leftward walk and stops at a word's end: in "ab cd", 0 goes to 2, and 2 goes to
    // 5.
    if (m.contains(MovementModifier::word)) {
      while (o < length() && text()[o] == u' ') ++o;
      while (o < length() && text()[o] != u' ') ++o;
      return at(o);
    }
    return at(getCharacterEndBounds(text(), o));
  }
  std::optional<NodePosition> movePositionUp(const NodePosition &p) const override {
    const int line = lineOf(p.offset());
    if (line == 0) return std::nullopt;
    // Keeps the column, so 13 goes to 3. No cap is needed, because a line above another is always
    // full.
    return at((line - 1) * perLine + (p.offset() - line * perLine));
  }
  std::optional<NodePosition> movePositionDown(const NodePosition &p) const override {
    const int line = lineOf(p.offset());
    if (line == lastLine()) return std::nullopt;
    // The line below may be shorter, hence the cap: in 25 characters, 18 gives 28, cut to 25.
    return at(std::min((line + 1) * perLine + (p.offset() - line * perLine), length()));
  }
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF) const override { return Qt::IBeamCursor; }

  TextNodeSelection getWordSelectionAt(const NodePosition &p) const override {
    // Both ends start at the position and grow until white space, with the end exclusive. In "ab
    // cd", offset 2 selects 0 to 2 and offset 3 selects 3 to 5; between two spaces the selection
    // is collapsed.
    int s = p.offset(), e = p.offset();
    while (s > 0 && !text()[s - 1].isSpace()) --s;
    while (e < length() && !text()[e].isSpace()) ++e;
    return TextNodeSelection(s, e);
  }
  QString getContiguousTextAt(const NodePosition &) const override { return text(); }
  NodePosition getPositionAtStartOfLine(const NodePosition &p) const override { return at(lineOf(p.offset()) * perLine); }
  NodePosition getPositionAtEndOfLine(const NodePosition &p) const override {
    return at(std::min((lineOf(p.offset()) + 1) * perLine, length()));
  }
  std::optional<NodePosition> getPositionOneLineUp(const NodePosition &p) const override { return movePositionUp(p); }
  std::optional<NodePosition> getPositionOneLineDown(const NodePosition &p) const override { return movePositionDown(p); }

private:
  TextNodePtr node_;
};

// With a single position there is nowhere to go inside the block: each move returns an empty
// result, so the caller has to leave the node on the first step.
class FakeBlockComponent : public DocumentComponent {
public:
  std::optional<NodePosition> getPositionAtOffset(QPointF) const override { return BinaryNodePosition(); }
  QPointF getOffsetForPosition(const NodePosition &) const override { return {}; }
  QRectF getRectForPosition(const NodePosition &) const override { return {0, 0, 0, 40}; }
  NodePosition getBeginningPosition() const override { return BinaryNodePosition(); }
  NodePosition getBeginningPositionNearX(qreal) const override { return BinaryNodePosition(); }
  NodePosition getEndPosition() const override { return BinaryNodePosition(); }
  NodePosition getEndPositionNearX(qreal) const override { return BinaryNodePosition(); }
  std::optional<NodePosition> movePositionLeft(const NodePosition &, const MovementModifiers &) const override { return {}; }
  std::optional<NodePosition> movePositionRight(const NodePosition &, const MovementModifiers &) const override { return {}; }
  std::optional<NodePosition> movePositionUp(const NodePosition &) const override { return {}; }
  std::optional<NodePosition> movePositionDown(const NodePosition &) const override { return {}; }
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF) const override { return {}; }
};

// Serves components by node id and builds each on first request. Lookups by document offset or
// region find nothing, and points pass between coordinate systems unchanged, so operations under
// test must work through components.
class FakeLayout : public DocumentLayout {
public:
  explicit FakeLayout(const MutableDocument &document) : document_(document) {}
  // Ids listed here get no component, even if one was already built, because the check comes
  // before the cache.
  QSet<QString> withoutComponent;

  DocumentComponent *getComponentByNodeId(const QString &id) const override {
    const auto node = document_.getNodeById(id);
    if (!node || withoutComponent.contains(id)) return nullptr;
    // Keyed by node object, not id, so a text node replaced under the same id gets its own
    // component instead of one showing the old text.
    auto &slot = components_[node.get()];
    if (!slot) {
      if (auto text = std::dynamic_pointer_cast<TextNode>(node))
        slot = std::make_unique<FakeTextComponent>(text);
      else
        slot = std::make_unique<FakeBlockComponent>();
    }
    return slot.get();
  }
  std::optional<DocumentPosition> getDocumentPositionAtOffset(QPointF) const override { return {}; }
  std::optional<DocumentPosition> getDocumentPositionNearestToOffset(QPointF) const override { return {}; }
  std::optional<DocumentSelection> getDocumentSelectionInRegion(QPointF, QPointF) const override { return {}; }
  std::optional<QRectF> getRectForPosition(const DocumentPosition &) const override { return {}; }
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF) const override { return {}; }
  QPointF getDocumentOffsetFromAncestorOffset(QPointF p, const QObject *) const override { return p; }
  QPointF getGlobalOffsetFromDocumentOffset(QPointF p) const override { return p; }

private:
  // Held by reference, so the document must outlive the layout.
  const MutableDocument &document_;
  // Filled from a const method, hence mutable. Entries are not erased, so returned pointers stay
  // valid as long as the layout does.
  mutable std::map<const DocumentNode *, std::unique_ptr<DocumentComponent>> components_;
};

// A document with its editor, composer, fake layout and operations.
struct OperationsFixture {
  // Members are initialised in declaration order: doc comes first because editor and layout are
  // built from it, and ops last because it takes the others' addresses. The lambda captures this,
  // so a fixture must stay where it was built.
  explicit OperationsFixture(QList<DocumentNodePtr> nodes)
      : doc(std::make_shared<MutableDocument>(std::move(nodes))), editor(doc), layout(*doc),
        ops(&editor, &composer, [this]() -> DocumentLayout * { return &layout; }) {}

  MutableDocumentPtr doc;
  DocumentEditor editor;
  DocumentComposer composer;
  FakeLayout layout;
  CommonEditorOperations ops;

  void select(const DocumentPosition &base, const DocumentPosition &extent) { composer.setSelection(DocumentSelection{base, extent}); }
  void place(const DocumentPosition &p) { composer.setSelection(DocumentSelection::collapsed(p)); }
  // Needs a selection to be set, since the result is dereferenced unchecked.
  DocumentSelection selection() const { return *composer.selection(); }
  // Null when the node at that index holds no text.
  TextNodePtr text(int i) const { return std::dynamic_pointer_cast<TextNode>(doc->nodes()[i]); }
  QStringList texts() const {
    QStringList out;
    for (const auto &n : doc->nodes()) {
      const auto t = std::dynamic_pointer_cast<TextNode>(n);
      // A node without text shows as its type in angle brackets, such as "<ImageNode>", so one
      // list can check both order and content.
      out << (t ? t->text()->text() : QStringLiteral("<") + n->typeName() + QStringLiteral(">"));
    }
    return out;
  }
};
