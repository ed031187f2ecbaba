// Node components of the editor view. A builder turns a node and its share of
// the selection into an immutable ComponentView; the layout keeps one
// ComponentState per node id that takes each new view, lays the node out and
// paints it. Text kinds share TextComponent (the node's DocumentComponent);
// rules and block contents share BoxComponent (one position per block).
#pragma once
#include "rich_editor/core/document.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/view/selectable_text.h"
#include "rich_editor/view/text_style.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

// The extensions the layout hands to every component: "editor.text_styles"
// and "editor.selection_styles".
struct LayoutExtensions {
  TextStyleFunction textStyles;
  std::optional<SelectionStyle> selectionStyles;
};

struct ComponentContext {
  QWidget *buildContext = nullptr;  // the editor view
  const MutableDocument *document = nullptr;
  DocumentNodePtr documentNode;
  bool showCaret = false;
  std::optional<DocumentNodeSelection> nodeSelection;
  const LayoutExtensions *extensions = nullptr;
};

// One byte: every row of a long note's layout holds one.
enum class ComponentKind : quint8 {
  paragraph,
  unorderedListItem,
  orderedListItem,
  checkboxItem,
  blockquote,
  code,
  horizontalRule,
  box,
  unknown
};

// What a block shows inside its BoxComponent: painted content or a hosted
// child widget that the layout positions.
class BoxContent {
public:
  virtual ~BoxContent() = default;
  virtual qreal heightForWidth(qreal width) const = 0;
  virtual void paint(QPainter &, const QRectF &) const {}
  // A child widget of `parent`, made once per component state; null for painted content.
  virtual QWidget *createWidget(QWidget *) { return nullptr; }
  // Takes over the widget the previous build's content made (giving it this
  // build's inputs); false makes the component replace it.
  virtual bool reuseWidget(QWidget *) { return false; }
};

// The immutable configuration a builder answers for one node.
struct ComponentView {
  ComponentKind kind = ComponentKind::unknown;
  // Text kinds.
  AttributedTextPtr text;
  TextStyleFunction textStyle;     // the editor's style function (gutter sizes and colours)
  TextStyleFunction textLayoutStyle;  // the style the text is laid out with
  QVariantMap metadata;
  std::optional<NodeSelection> textSelection;
  QColor selectionColor = Qt::transparent;
  bool showCaret = false;
  QColor caretColor = Qt::transparent;
  Qt::Alignment alignment = Qt::AlignLeft;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  int indent = 0;
  int number = 0;
  bool checked = false;
  bool fenceLine = false;
  std::function<void()> checkAction;
  // Rule and blocks.
  bool selected = false;
  std::shared_ptr<BoxContent> content;

  bool isText() const { return text != nullptr; }
};

using NodeComponentBuilder = std::function<std::optional<ComponentView>(const ComponentContext &)>;

struct ComponentPaintContext {
  const EditorTheme *theme = nullptr;
  QRectF clip;               // in the component row's coordinates
  bool caretVisible = true;  // blink phase
};

// The per-node state that survives rebuilds while the node id stays.
class ComponentState {
public:
  virtual ~ComponentState() = default;
  static std::unique_ptr<ComponentState> create(const ComponentView &view);

  ComponentKind kind() const { return view_.kind; }
  const ComponentView &view() const { return view_; }
  virtual bool canUpdate(const ComponentView &view) const = 0;
  // contentChanged: the node's content or style changed (relayout needed).
  virtual void update(ComponentView view, bool contentChanged) = 0;
  virtual bool needsLayout(qreal width) const = 0;
  virtual void layout(qreal width) = 0;
  // Height of the row content (before the row's minimum).
  virtual qreal height() const = 0;
  // The DocumentComponent's box in the row content's coordinates.
  virtual QRectF componentRect() const = 0;
  virtual void paint(QPainter &painter, const ComponentPaintContext &context) const = 0;
  virtual DocumentComponent *documentComponent() { return nullptr; }
  // Caret rectangle in the row content's coordinates, when this node shows one.
  virtual std::optional<QRectF> caretRect() const { return std::nullopt; }
  // The height from the top that the last layout left as it was (an edit
  // further down a long text): 0 when all of it may have changed.
  virtual qreal keptHeight() const { return 0; }
  // A long text is laid out a chunk at a time: whether some of it is still
  // to come, and laying out about `chars` more characters in order, and what
  // lies between `top` and `bottom` (row content coordinates) when `bottom`
  // is not negative.
  virtual bool isLayingOut() const { return false; }
  virtual void layOutMore(int /*chars*/, qreal /*bottom*/, qreal /*top*/ = -1) {}
  // What laying out more changed since the last call (row content coordinates).
  virtual SelectableTextView::Changes takeChanges(qreal /*y*/) { return {}; }
  virtual bool isLaidOutAt(const NodePosition &) const { return true; }
  // The hosted child widget, if any.
  virtual QWidget *widget() const { return nullptr; }
  virtual void ensureWidget(QWidget *) {}

protected:
  ComponentView view_;
};

class TextComponent : public ComponentState, public TextDocumentComponent {
public:
  explicit TextComponent(ComponentView view);
  bool canUpdate(const ComponentView &view) const override { return view.isText(); }
  void update(ComponentView view, bool contentChanged) override;
  bool needsLayout(qreal width) const override;
  void layout(qreal width) override;
  qreal height() const override;
  QRectF componentRect() const override;
  void paint(QPainter &painter, const ComponentPaintContext &context) const override;
  DocumentComponent *documentComponent() override { return this; }
  std::optional<QRectF> caretRect() const override;
  qreal keptHeight() const override;
  bool isLayingOut() const override { return text_.isLayingOut(); }
  void layOutMore(int chars, qreal bottom, qreal top = -1) override;
  SelectableTextView::Changes takeChanges(qreal y) override;
  bool isLaidOutAt(const NodePosition &position) const override {
    return !position.isText() || text_.isLaidOutAt(position.offset());
  }

  SelectableTextView &textView() { return text_; }
  const SelectableTextView &textView() const { return text_; }
  // The gutter's width for the view's kind and indent.
  static qreal gutterWidth(const ComponentView &view);
  // The check box picture's rectangle in row content coordinates (checkbox items).
  QRectF checkboxRect() const;
  void setPreedit(int position, const QString &text, int cursor);

  // DocumentComponent
  std::optional<NodePosition> getPositionAtOffset(QPointF localOffset) const override;
  QPointF getOffsetForPosition(const NodePosition &position) const override;
  QRectF getRectForPosition(const NodePosition &position) const override;
  NodePosition getBeginningPosition() const override { return TextNodePosition(0); }
  NodePosition getBeginningPositionNearX(qreal x) const override;
  NodePosition getEndPosition() const override;
  NodePosition getEndPositionNearX(qreal x) const override;
  std::optional<NodePosition> movePositionLeft(const NodePosition &position,
                                               const MovementModifiers &modifiers) const override;
  std::optional<NodePosition> movePositionRight(const NodePosition &position,
                                                const MovementModifiers &modifiers) const override;
  std::optional<NodePosition> movePositionUp(const NodePosition &position) const override;
  std::optional<NodePosition> movePositionDown(const NodePosition &position) const override;
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF localOffset) const override;
  // TextDocumentComponent
  TextNodeSelection getWordSelectionAt(const NodePosition &position) const override;
  QString getContiguousTextAt(const NodePosition &position) const override;
  NodePosition getPositionAtStartOfLine(const NodePosition &position) const override;
  NodePosition getPositionAtEndOfLine(const NodePosition &position) const override;
  std::optional<NodePosition> getPositionOneLineUp(const NodePosition &position) const override;
  std::optional<NodePosition> getPositionOneLineDown(const NodePosition &position) const override;

private:
  void applyText();
  TextNodePosition requireTextPosition(const NodePosition &position) const;
  qreal baseFontSize() const;
  QTextCharFormat baseStyle() const;

  SelectableTextView text_;
  qreal width_ = -1;
  qreal insetBottom_ = 0;
  QPointF textOrigin_;  // the text's top-left corner in row content coordinates
  qreal textWidth_ = 0;
  qreal gutterHeight_ = 0;
  bool boxed_ = false;  // quote and code items: insets around gutter and text
  bool restyled_ = false;  // the view's kind, indent, number or alignment changed since the last layout
  qreal kept_ = 0;         // the text's kept height at the last layout
};

class BoxComponent : public ComponentState, public DocumentComponent {
public:
  explicit BoxComponent(ComponentView view) { view_ = std::move(view); }
  ~BoxComponent() override;
  bool canUpdate(const ComponentView &view) const override {
    return view.kind == ComponentKind::horizontalRule || view.kind == ComponentKind::box;
  }
  void update(ComponentView view, bool contentChanged) override;
  bool needsLayout(qreal width) const override { return width != width_ || dirty_; }
  void layout(qreal width) override;
  qreal height() const override { return height_; }
  QRectF componentRect() const override { return QRectF(0, 0, width_, height_); }
  void paint(QPainter &painter, const ComponentPaintContext &context) const override;
  DocumentComponent *documentComponent() override { return this; }
  QWidget *widget() const override { return widget_; }
  void ensureWidget(QWidget *parent) override;

  std::optional<NodePosition> getPositionAtOffset(QPointF) const override { return BinaryNodePosition(); }
  QPointF getOffsetForPosition(const NodePosition &position) const override;
  QRectF getRectForPosition(const NodePosition &position) const override;
  NodePosition getBeginningPosition() const override { return BinaryNodePosition(); }
  NodePosition getBeginningPositionNearX(qreal) const override { return BinaryNodePosition(); }
  NodePosition getEndPosition() const override { return BinaryNodePosition(); }
  NodePosition getEndPositionNearX(qreal) const override { return BinaryNodePosition(); }
  std::optional<NodePosition> movePositionLeft(const NodePosition &, const MovementModifiers &) const override {
    return std::nullopt;
  }
  std::optional<NodePosition> movePositionRight(const NodePosition &, const MovementModifiers &) const override {
    return std::nullopt;
  }
  std::optional<NodePosition> movePositionUp(const NodePosition &) const override { return std::nullopt; }
  std::optional<NodePosition> movePositionDown(const NodePosition &) const override { return std::nullopt; }
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF) const override { return std::nullopt; }

private:
  void requireBinary(const NodePosition &position) const;
  qreal width_ = -1;
  qreal height_ = 0;
  bool dirty_ = true;
  QPointer<QWidget> widget_;
};

// The placeholder of a node no other builder shows; it has no DocumentComponent.
class UnknownComponent : public ComponentState {
public:
  explicit UnknownComponent(ComponentView view) { view_ = std::move(view); }
  bool canUpdate(const ComponentView &view) const override { return view.kind == ComponentKind::unknown; }
  void update(ComponentView view, bool) override { view_ = std::move(view); }
  bool needsLayout(qreal width) const override { return width != width_; }
  void layout(qreal width) override { width_ = width; }
  qreal height() const override { return 100; }
  QRectF componentRect() const override { return QRectF(0, 0, width_, 100); }
  void paint(QPainter &painter, const ComponentPaintContext &context) const override;

private:
  qreal width_ = -1;
};

// Block pictures drawn in a colour, loaded from the resources.
QPixmap tintedPicture(const QString &resource, const QColor &color, int size);

namespace paragraph {
std::optional<ComponentView> paragraphBuilder(const ComponentContext &context);
}
namespace list_items {
std::optional<ComponentView> unorderedListItemBuilder(const ComponentContext &context);
std::optional<ComponentView> checkboxItemBuilder(const ComponentContext &context);
std::optional<ComponentView> orderedListItemBuilder(const ComponentContext &context);
std::optional<ComponentView> blockquoteBuilder(const ComponentContext &context);
std::optional<ComponentView> codeBuilder(const ComponentContext &context);
// The number an ordered item shows, given the document (writes nothing).
int orderedNumberFor(const MutableDocument &document, int index);
}  // namespace list_items
namespace horizontal_rule {
std::optional<ComponentView> horizontalRuleBuilder(const ComponentContext &context);
}
namespace unknown_component {
std::optional<ComponentView> unknownComponentBuilder(const ComponentContext &context);
}

// The builders of the text layer in their order, without the image, file and
// table builders that the note page inserts after the paragraph builder.
QList<NodeComponentBuilder> defaultComponentBuilders();
