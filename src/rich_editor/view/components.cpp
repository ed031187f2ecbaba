/*
 * Builds component views from document nodes, then lays out and paints the state kept for each. A
 * builder answers nullopt for a node it does not handle. ComponentState::create picks the state
 * class from a view, and later views go in through update, which notes what the next layout must
 * redo. Layout has to come before painting and hit testing, because it sets the text origin,
 * widths and gutter height they read. Painting, caretRect and checkboxRect work in row
 * coordinates, while the position queries of a text component work in the text's own.
 */
#include "rich_editor/view/components.h"

#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/text_tools.h"
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/infrastructure/text_layout.h"
#include "rich_editor/view/caret.h"
#include "ui_kit/shipped_picture.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include "rich_editor/default_editor/horizontal_rule.h"

namespace {
constexpr qreal kQuoteBorder = 6;
constexpr qreal kBoxInsetX = 4;
constexpr qreal kBoxInsetY = 6;
const QColor kCodeFill = QColor::fromRgba(0xFF23241F);
const QColor kRuleColor = QColor::fromRgba(0xFF9E9E9E);
const QColor kUnknownColor = QColor::fromRgba(0xFF455A64);
}  // namespace

// Q_INIT_RESOURCE declares a function at the scope where it stands, so this one must stay outside
// any namespace. The static local makes the registration run once, on the first picture asked for.
static void initViewResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(view_resources);
    return true;
  }();
  Q_UNUSED(done);
}

// Each mix of resource, colour and size is drawn once and then kept for the life of the process,
// under a key such as "name|#ff000000|16". The cache has no lock and QPixmap belongs to the GUI
// thread, so call this only from there.
QPixmap tintedPicture(const QString &resource, const QColor &color, int size) {
  initViewResources();
  static QHash<QString, QPixmap> cache;
  const QString key = resource + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is turned into a pixmap.
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, size, size), shippedPicture(resource));
    // SourceIn keeps the alpha already drawn and replaces the colour: a pixel of the picture at
    // half alpha becomes the tint at half alpha, so smooth edges survive.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  return *cache.insert(key, QPixmap::fromImage(image));
}

// Text is tested first, so a view that carries text gets a TextComponent whatever its kind says.
std::unique_ptr<ComponentState> ComponentState::create(const ComponentView &view) {
  if (view.isText()) return std::make_unique<TextComponent>(view);
  if (view.kind == ComponentKind::unknown) return std::make_unique<UnknownComponent>(view);
  return std::make_unique<BoxComponent>(view);
}

// ---- TextComponent ----

TextComponent::TextComponent(ComponentView view) {
  view_ = std::move(view);
  applyText();
}

// Text and style functions are not compared here, so the caller must report a change in them
// through contentChanged. When neither that nor a geometry field changed, only the view is
// replaced: a moved selection or caret costs a repaint and no layout.
void TextComponent::update(ComponentView view, bool contentChanged) {
  const bool geometry = view.kind != view_.kind || view.indent != view_.indent || view.number != view_.number ||
                        view.alignment != view_.alignment || view.direction != view_.direction ||
                        view.fenceLine != view_.fenceLine;
  view_ = std::move(view);
  // The flag gathers over several updates before one layout; a later update without a geometry
  // change must not clear what an earlier one set.
  restyled_ = restyled_ || geometry;
  if (contentChanged || geometry) {
    applyText();
    // No real width equals -1, so needsLayout answers true even if the row's width stays the same.
    width_ = -1;
  }
}

void TextComponent::applyText() {
  // The layout style wins for the text itself, while baseStyle keeps using textStyle for the
  // gutter and its font size.
  const TextStyleFunction &style = view_.textLayoutStyle ? view_.textLayoutStyle : view_.textStyle;
  StyledText styled = style ? view_.text->computeTextSpan(style) : StyledText{};
  // With no style function, or a span that came out empty, the plain text is laid out instead, so
  // offsets still match the node's text.
  if (styled.text.isEmpty()) styled.text = view_.text->text();
  text_.setText(styled, view_.alignment, view_.direction);
}

// Input method text changes the line breaks, so a layout is forced. restyled_ is left alone, which
// lets that layout still report the height above the edit as kept.
void TextComponent::setPreedit(int position, const QString &text, int cursor) {
  text_.setPreedit(position, text, cursor);
  width_ = -1;
}

// The style for an empty attribution set stands for the whole item: bullet, number and gutter
// heights follow it and not the attributions inside the text.
QTextCharFormat TextComponent::baseStyle() const {
  return view_.textStyle ? view_.textStyle(AttributionSet()) : text_style::Style().format();
}

qreal TextComponent::baseFontSize() const { return text_style::fontSize(baseStyle()); }

// A bullet item at indent 0 gets 25 * 1 - 2 = 23, and at indent 2 it gets 25 * 3 - 2 = 73. Both
// layout and paint call this, so text and gutter marks move together when a figure changes.
qreal TextComponent::gutterWidth(const ComponentView &view) {
  // A fence line has a negative indent. Counted as 0 it gets the 20 pixel gutter of an unindented
  // code line, where -1 would give 20 * 0 = 0.
  const int indent = view.kind == ComponentKind::code && view.indent < 0 ? 0 : view.indent;
  switch (view.kind) {
  case ComponentKind::unorderedListItem:
  case ComponentKind::checkboxItem: return 25.0 * (indent + 1) - 2;
  // Numbers of two digits or more need the wider step: at indent 0, item 9 has a gutter of 27 and
  // item 10 one of 33.
  case ComponentKind::orderedListItem: return (view.number <= 9 ? 27.0 : 33.0) * (indent + 1);
  case ComponentKind::blockquote:
  case ComponentKind::code: return 20.0 * (indent + 1);
  default: return 0;
  }
}

bool TextComponent::needsLayout(qreal width) const { return width != width_ || text_.needsLayout(); }

// Splits the row into gutter, insets and text, then lays out the text in what is left. In a row
// 500 wide at indent 0, a bullet item has left = 23 + 3 = 26 and a text width of 474; a quote has
// left = 6 + 4 + 20 = 30, right = 4 and a text width of 466.
void TextComponent::layout(qreal width) {
  width_ = width;
  const qreal w = gutterWidth(view_);
  const qreal h = baseFontSize();
  qreal left = 0, top = 0, right = 0, bottom = 0;
  boxed_ = false;
  switch (view_.kind) {
  case ComponentKind::unorderedListItem:
    left = w + 3;
    gutterHeight_ = 3 + h + 2;
    break;
  case ComponentKind::orderedListItem:
    left = w;
    gutterHeight_ = 3 + h * 1.15;
    break;
  case ComponentKind::checkboxItem:
    left = w + 4;
    gutterHeight_ = 4 + h + 2;
    break;
  case ComponentKind::blockquote:
    boxed_ = true;
    left = kQuoteBorder + kBoxInsetX + w;
    right = kBoxInsetX;
    top = bottom = kBoxInsetY;
    gutterHeight_ = 2 + h;
    break;
  case ComponentKind::code:
    boxed_ = true;
    left = kBoxInsetX + w;
    right = kBoxInsetX;
    top = bottom = kBoxInsetY;
    gutterHeight_ = 2 + h;
    break;
  default: gutterHeight_ = 0; break;
  }
  // Deep indents in a narrow view can use up the whole row; the text is then still given a width
  // of 1, not zero or less.
  textWidth_ = qMax<qreal>(1, width - left - right);
  text_.layout(textWidth_);
  // After a change of kind, indent or number the gutter or the text's origin may differ although
  // the lines do not, so nothing counts as kept. The flag is cleared only after this has read it.
  kept_ = restyled_ ? 0 : text_.keptHeight();
  restyled_ = false;
  textOrigin_ = QPointF(left, top);
  insetBottom_ = bottom;
}

// A text laid out in chunks grows as they come.
qreal TextComponent::height() const {
  // A boxed item puts its insets around the taller of gutter and text, while other kinds measure
  // the gutter from the row's top. With font size 16 and a text 20 high, a quote is 6 + max(20,
  // 18) + 6 = 32 and a bullet item max(20, 21) = 21.
  const qreal h = textOrigin_.y() + qMax(text_.height(), boxed_ ? gutterHeight_ : 0) + insetBottom_;
  return boxed_ ? h : qMax(h, gutterHeight_);
}

// Turns row coordinates into text coordinates. Negative bounds mean "none" and pass through
// unchanged, while real ones stop at 0: in a quote, whose text starts at 6, a bottom of 4 becomes
// 0 and not -2, which would read as none.
void TextComponent::layOutMore(int chars, qreal bottom, qreal top) {
  const qreal dy = textOrigin_.y();
  text_.layOutMore(chars, bottom < 0 ? bottom : qMax<qreal>(0, bottom - dy), top < 0 ? top : qMax<qreal>(0, top - dy));
}

SelectableTextView::Changes TextComponent::takeChanges(qreal y) {
  SelectableTextView::Changes changes = text_.takeChanges(y - textOrigin_.y());
  // A negative start means there is no such place and must stay negative; adding an origin of 6 to
  // -1 would make it look like a height of 5.
  if (changes.from >= 0) changes.from += textOrigin_.y();
  return changes;
}

// When nothing was kept the answer is 0 and not the top inset, because 0 is what tells the caller
// that all of the row may have changed.
qreal TextComponent::keptHeight() const { return kept_ > 0 ? textOrigin_.y() + kept_ : 0; }

QRectF TextComponent::componentRect() const { return QRectF(textOrigin_, QSizeF(textWidth_, text_.height())); }

// With a gutter of 23 and a font size of 16 the picture lies at x = 2, y = 5; with a font size of
// 20 it moves down to y = 7 to stay centred on the line.
QRectF TextComponent::checkboxRect() const {
  const qreal w = gutterWidth(view_), h = baseFontSize();
  // Inner box: border 1 inside the gutter, top margin 4; picture centre-right with a right margin 4.
  return QRectF(w - 1 - 4 - 16, 4 + 1 + (h - 16) / 2, 16, 16);
}

// The caret stands at the selection's extent, the end that moves, also when the selection is not
// collapsed. The result is shifted by the text origin, so paint draws it in row coordinates.
std::optional<QRectF> TextComponent::caretRect() const {
  if (!view_.showCaret || !view_.textSelection || !view_.textSelection->isText()) return std::nullopt;
  const int extent = view_.textSelection->extentOffset();
  // A caret in the part of a long text still to be laid out is laid out around it first.
  try {
    auto r = text_.caretRect(TextNodePosition(extent), caret::kCaretWidth);
    if (!r) return std::nullopt;
    return r->translated(textOrigin_);
  } catch (const std::exception &) {
    // paint calls this method, so an offset that the text cannot place means no caret for now and
    // not an exception leaving the paint event.
    return std::nullopt;
  }
}

// Draws from back to front: fill and gutter mark, selection, text, caret. Gutter marks use row
// coordinates and so come before the translate to the text origin.
void TextComponent::paint(QPainter &painter, const ComponentPaintContext &context) const {
  const EditorTheme &theme = *context.theme;
  const QTextCharFormat base = baseStyle();
  const qreal w = gutterWidth(view_), h = baseFontSize();
  painter.save();
  switch (view_.kind) {
  case ComponentKind::blockquote: {
    painter.fillRect(QRectF(0, 0, width_, height()), theme.onInverseSurface.value_or(theme.surface));
    painter.fillRect(QRectF(0, 0, kQuoteBorder, height()), theme.outline);
    break;
  }
  case ComponentKind::code: painter.fillRect(QRectF(0, 0, width_, height()), kCodeFill); break;
  case ComponentKind::unorderedListItem: {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(base.foreground().color());
    // With a gutter of 23 this is 1 + 21 - 10 = 12, so the dot spans x 8 to 12; at font size 16 it
    // spans y 10 to 14.
    const qreal right = 1 + (w - 2) - 10;
    painter.drawEllipse(QRectF(right - 4, 4 + h / 2 - 2, 4, 4));
    break;
  }
  case ComponentKind::orderedListItem: {
    painter.setFont(base.font());
    painter.setPen(base.foreground().color());
    // The box is two font sizes high around the same centre as a bullet, so the number is not cut
    // off: at size 16 it runs from y = -4 to 28, centred on 12. Right alignment lines up the dots
    // after 9 and 10 when their gutters are equally wide.
    const QRectF box(1, 4 + h / 2 - h, w - 2 - 5, 2 * h);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(view_.number) + QLatin1Char('.'));
    break;
  }
  case ComponentKind::checkboxItem: {
    const QString picture = view_.checked ? QStringLiteral(":/assets/images/checkbox-checked.png")
                                          : QStringLiteral(":/assets/images/checkbox.png");
    painter.drawPixmap(checkboxRect().topLeft(), tintedPicture(picture, theme.onSurface, 16));
    break;
  }
  default: break;
  }
  painter.translate(textOrigin_);
  // The clip arrives in row coordinates, but the painter has moved to the text origin, so it has
  // to be shifted back by the same amount.
  const QRectF clip = context.clip.translated(-textOrigin_);
  if (view_.textSelection && view_.textSelection->isText()) {
    for (const QRectF &r : text_.selectionRects(view_.textSelection->start(), view_.textSelection->end()))
      painter.fillRect(r, view_.selectionColor);
  }
  text_.paintText(painter, QPointF(0, 0), clip);
  painter.restore();
  // The painter is restored first because caretRect has already added the text origin; drawing
  // before the restore would add it twice.
  if (auto c = caretRect()) {
    const QColor colour = caret::paintColor(view_.caretColor, context.caretVisible);
    if (colour.alpha() > 0) painter.fillRect(caret::snappedRect(*c), colour);
  }
}

// Throws std::invalid_argument for a position that is not a text one, so getOffsetForPosition and
// getRectForPosition do not read a block's position as a text offset.
TextNodePosition TextComponent::requireTextPosition(const NodePosition &position) const {
  if (!position.isText())
    throw std::invalid_argument(
        ("Expected nodePosition of type TextPosition but received: " + position.toString()).toStdString());
  return TextNodePosition(position.offset(), position.affinity());
}

// Until the first layout there are no lines to search, so the answer is nullopt.
std::optional<NodePosition> TextComponent::getPositionAtOffset(QPointF localOffset) const {
  if (!text_.isLaidOut()) return std::nullopt;
  return text_.getPositionAtOffset(localOffset);
}

QPointF TextComponent::getOffsetForPosition(const NodePosition &position) const {
  return text_.getOffsetAtPosition(requireTextPosition(position));
}

// The rectangle has no width: it marks the caret's place and height before the character, not the
// character's box.
QRectF TextComponent::getRectForPosition(const NodePosition &position) const {
  const TextNodePosition p = requireTextPosition(position);
  return QRectF(text_.getOffsetAtPosition(p), QSizeF(0, text_.getHeightForCaret(p)));
}

NodePosition TextComponent::getBeginningPositionNearX(qreal x) const { return text_.getPositionInFirstLineAtX(x); }
NodePosition TextComponent::getEndPosition() const { return TextNodePosition(int(view_.text->text().size())); }
NodePosition TextComponent::getEndPositionNearX(qreal x) const { return text_.getPositionInLastLineAtX(x); }

// Answers nullopt at the start of the text, when there is nothing left to move over in this node,
// and for an offset beyond the end. The line modifier is looked at first and wins over the word
// modifier.
std::optional<NodePosition> TextComponent::movePositionLeft(const NodePosition &position,
                                                            const MovementModifiers &modifiers) const {
  if (!position.isText()) return std::nullopt;
  const QString &t = view_.text->text();
  const int o = position.offset(), L = int(t.size());
  if (o == 0 || o > L) return std::nullopt;
  if (modifiers.contains(MovementModifier::line)) return getPositionAtStartOfLine(TextNodePosition(o));
  // One user-perceived character: a surrogate pair, an emoji sequence or a
  // letter with its combining marks is never split.
  int n = getCharacterStartBounds(t, o);
  // The one-character step above comes first, so a move that starts just after a space crosses it.
  // In "hello big", offset 9 goes to 8 and on to 6, where the space at 5 stops it; offset 6 goes
  // to 5 and on to 0. Only the plain space ends a word here.
  if (modifiers.contains(MovementModifier::word)) {
    while (n > 0) {
      if (t.at(n - 1) == QLatin1Char(' ')) break;
      --n;
    }
  }
  return TextNodePosition(n);
}

std::optional<NodePosition> TextComponent::movePositionRight(const NodePosition &position,
                                                             const MovementModifiers &modifiers) const {
  if (!position.isText()) return std::nullopt;
  const QString &t = view_.text->text();
  const int o = position.offset(), L = int(t.size());
  if (o >= L) return std::nullopt;
  if (modifiers.contains(MovementModifier::line)) {
    const NodePosition e = getPositionAtEndOfLine(TextNodePosition(o));
    // A line that ends neither at the text's end nor at a newline was wrapped, and its end offset
    // is also the start of the next line. Stepping back one whole character keeps the caret on
    // this line: an end of 3 in "ab cd" becomes 2.
    if (e.offset() != L && e.offset() >= 0 && e.offset() < L && t.at(e.offset()) != QLatin1Char('\n'))
      return TextNodePosition(getCharacterStartBounds(t, e.offset()));
    return e;
  }
  int n = getCharacterEndBounds(t, o);
  // Mirrors the leftward move: in "hello big", offset 0 goes to 5, just before the space, and
  // offset 5 crosses the space and goes to 9, the end.
  if (modifiers.contains(MovementModifier::word)) {
    while (n < L) {
      if (t.at(n) == QLatin1Char(' ')) break;
      ++n;
    }
  }
  return TextNodePosition(n);
}

std::optional<NodePosition> TextComponent::movePositionUp(const NodePosition &position) const {
  // An offset can be out of range if the text became shorter since the position was taken, so it
  // is checked before the lines are searched. The affinity is passed on because at a wrap it tells
  // which of two lines is meant.
  if (!position.isText() || position.offset() < 0 || position.offset() > view_.text->text().size())
    return std::nullopt;
  auto p = text_.getPositionOneLineUp(TextNodePosition(position.offset(), position.affinity()));
  if (!p) return std::nullopt;
  return NodePosition(*p);
}

std::optional<NodePosition> TextComponent::movePositionDown(const NodePosition &position) const {
  if (!position.isText() || position.offset() < 0 || position.offset() > view_.text->text().size())
    return std::nullopt;
  auto p = text_.getPositionOneLineDown(TextNodePosition(position.offset(), position.affinity()));
  if (!p) return std::nullopt;
  return NodePosition(*p);
}

std::optional<Qt::CursorShape> TextComponent::getDesiredCursorAtOffset(QPointF localOffset) const {
  if (text_.isTextAtOffset(localOffset)) return Qt::IBeamCursor;
  return std::nullopt;
}

TextNodeSelection TextComponent::getWordSelectionAt(const NodePosition &position) const {
  return text_.getWordSelectionAt(TextNodePosition(position.offset(), position.affinity()));
}

QString TextComponent::getContiguousTextAt(const NodePosition &) const { return view_.text->text(); }

NodePosition TextComponent::getPositionAtStartOfLine(const NodePosition &position) const {
  return text_.getPositionAtStartOfLine(TextNodePosition(position.offset(), position.affinity()));
}

NodePosition TextComponent::getPositionAtEndOfLine(const NodePosition &position) const {
  return text_.getPositionAtEndOfLine(TextNodePosition(position.offset(), position.affinity()));
}

// Takes the offset as it is, without the kind and range checks of movePositionUp, so the caller
// must pass a text position inside the text.
std::optional<NodePosition> TextComponent::getPositionOneLineUp(const NodePosition &position) const {
  auto p = text_.getPositionOneLineUp(TextNodePosition(position.offset(), position.affinity()));
  if (!p) return std::nullopt;
  return NodePosition(*p);
}

std::optional<NodePosition> TextComponent::getPositionOneLineDown(const NodePosition &position) const {
  auto p = text_.getPositionOneLineDown(TextNodePosition(position.offset(), position.affinity()));
  if (!p) return std::nullopt;
  return NodePosition(*p);
}

// ---- BoxComponent ----

// A hosted widget may be the one whose event changed the document: it goes
// away at once from the screen and is deleted when its event has returned.
static void retireWidget(QPointer<QWidget> &widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
  // A QPointer clears itself only on deletion, which comes later. Clearing it now lets
  // ensureWidget make the next widget at once.
  widget = nullptr;
}

BoxComponent::~BoxComponent() { retireWidget(widget_); }

void BoxComponent::update(ComponentView view, bool contentChanged) {
  // The same content keeps its widget without being asked. New content is offered the old widget
  // while view_ still holds the previous content, and the widget is retired if it declines or if
  // there is no new content.
  if (view.content != view_.content && !(widget_ && view.content && view.content->reuseWidget(widget_)))
    retireWidget(widget_);
  view_ = std::move(view);
  // New content alone asks for no layout; contentChanged has to report it. The flag then stays set
  // until layout clears it.
  dirty_ = dirty_ || contentChanged;
}

// Can be called again and again: once a widget exists nothing happens. Painted content answers
// null and is simply asked again next time.
void BoxComponent::ensureWidget(QWidget *parent) {
  if (widget_ || !view_.content) return;
  widget_ = view_.content->createWidget(parent);
  // A child created under a parent that is already visible stays hidden until it is shown.
  if (widget_) widget_->show();
}

void BoxComponent::layout(qreal width) {
  width_ = width;
  dirty_ = false;
  if (view_.kind == ComponentKind::horizontalRule) height_ = 16 + 2;
  else height_ = view_.content ? view_.content->heightForWidth(width) : 0;
}

void BoxComponent::paint(QPainter &painter, const ComponentPaintContext &) const {
  const QRectF box(0, 0, width_, height_);
  if (view_.kind == ComponentKind::horizontalRule) {
    // The rule's row is 18 high, so its line lies between y 8.5 and 9.5, and it ends 1 pixel short
    // of the row on both sides.
    painter.fillRect(QRectF(0, height_ / 2 - 0.5, width_, 1).adjusted(1, 0, -1, 0), kRuleColor);
    if (view_.selected) {
      painter.save();
      painter.setPen(QPen(view_.selectionColor, 1));
      painter.setBrush(Qt::NoBrush);
      // The pen is centred on the outline, so half a pixel inwards keeps the 1 pixel frame inside
      // the row.
      painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
      painter.restore();
    }
    return;
  }
  if (view_.content) view_.content->paint(painter, box);
  // A hosted widget covers what its parent paints, so the tint is drawn only over painted content.
  // It comes after the content and is thinned to 40 percent to let it show through: a selection
  // alpha of 0.5 becomes 0.2.
  if (view_.selected && view_.selectionColor.alpha() > 0 && !widget_) {
    QColor c = view_.selectionColor;
    c.setAlphaF(c.alphaF() * 0.4);
    painter.fillRect(box, c);
  }
}

void BoxComponent::requireBinary(const NodePosition &position) const {
  if (!position.isBinary())
    throw std::invalid_argument(
        ("Expected nodePosition of type BinaryPosition but received: " + position.toString()).toStdString());
}

QPointF BoxComponent::getOffsetForPosition(const NodePosition &position) const {
  // A block has a single position, so only its type is checked and the centre of the block stands
  // for it.
  requireBinary(position);
  return {width_ / 2, height_ / 2};
}

QRectF BoxComponent::getRectForPosition(const NodePosition &position) const {
  requireBinary(position);
  return QRectF(0, 0, width_, height_);
}

// ---- UnknownComponent ----

void UnknownComponent::paint(QPainter &painter, const ComponentPaintContext &) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kUnknownColor, 2));
  // Half of the 2 pixel pen falls outside the outline; moving in by 1 keeps the cross and frame
  // within the 100 pixel row.
  const QRectF r = QRectF(0, 0, width_, 100).adjusted(1, 1, -1, -1);
  painter.drawRect(r);
  painter.drawLine(r.topLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomLeft());
  painter.restore();
}

// ---- builders ----

namespace {
struct Colours {
  QColor selection = Qt::transparent;
  QColor caret = Qt::transparent;
};

// Both colours stay transparent when the context brings no selection styles.
Colours coloursOf(const ComponentContext &c) {
  if (!c.extensions || !c.extensions->selectionStyles) return {};
  return {c.extensions->selectionStyles->selectionColor, c.extensions->selectionStyles->caretColor};
}

// Of the nodes a selection covers, only one marked as holding its extent shows the caret.
bool caretShown(const ComponentContext &c) { return c.showCaret && c.nodeSelection && c.nodeSelection->hasExtent; }

// Shared by the five list item builders: answers nullopt unless the node is a list item of exactly
// this type. The selection is passed on unchecked, since TextComponent tests for a text selection
// itself. Alignment and direction keep their defaults, left and left to right.
std::optional<ComponentView> listItemView(const ComponentContext &c, ListItemType type, ComponentKind kind) {
  auto *item = dynamic_cast<ListItemNode *>(c.documentNode.get());
  if (!item || item->type() != type) return std::nullopt;
  ComponentView v;
  v.kind = kind;
  v.text = item->text();
  v.textStyle = c.extensions ? c.extensions->textStyles : TextStyleFunction();
  if (c.nodeSelection) v.textSelection = c.nodeSelection->selection;
  v.showCaret = caretShown(c);
  const Colours colours = coloursOf(c);
  v.selectionColor = colours.selection;
  v.caretColor = colours.caret;
  v.indent = item->indent();
  v.checked = item->isCheck();
  return v;
}
}  // namespace

namespace paragraph {
std::optional<ComponentView> paragraphBuilder(const ComponentContext &c) {
  auto *p = dynamic_cast<ParagraphNode *>(c.documentNode.get());
  if (!p) return std::nullopt;
  ComponentView v;
  v.kind = ComponentKind::paragraph;
  v.text = p->text();
  v.metadata = p->metadata();
  if (c.nodeSelection) {
    // A selection of another type is logged and left out, so the paragraph is still shown, without
    // a highlight or caret.
    if (c.nodeSelection->selection.isText()) v.textSelection = c.nodeSelection->selection;
    else qCCritical(lcEditorLayout) << "Building a paragraph component but the selection is not a TextSelection:" << p->id();
  }
  v.showCaret = caretShown(c);
  v.direction = getParagraphDirection(p->text()->text());
  const QString align = p->metadata().value(QStringLiteral("textAlign")).toString();
  // Without a known "textAlign" value the alignment follows the text's direction, so a
  // right-to-left paragraph sits at the right.
  if (align == QLatin1String("left")) v.alignment = Qt::AlignLeft;
  else if (align == QLatin1String("center")) v.alignment = Qt::AlignHCenter;
  else if (align == QLatin1String("right")) v.alignment = Qt::AlignRight;
  else if (align == QLatin1String("justify")) v.alignment = Qt::AlignJustify;
  else v.alignment = v.direction == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight;
  // Without this flag Qt mirrors left and right for right-to-left text, and a paragraph set to
  // "left" would appear at the right.
  v.alignment |= Qt::AlignAbsolute;
  const Colours colours = coloursOf(c);
  v.selectionColor = colours.selection;
  v.caretColor = colours.caret;
  const TextStyleFunction style = c.extensions ? c.extensions->textStyles : TextStyleFunction();
  v.textStyle = style;
  // Every run is styled with its own attributions followed by the block type.
  const auto blockType = p->blockType();
  // Without a block type the layout style stays empty and applyText falls back to textStyle.
  if (blockType && style) {
    // Captured by value, because the function is kept in the view and called after this builder
    // has returned.
    v.textLayoutStyle = [style, bt = *blockType](const AttributionSet &attributions) {
      AttributionSet withType = attributions;
      withType.insert(bt);
      return style(withType);
    };
  }
  return v;
}
}  // namespace paragraph

namespace list_items {
std::optional<ComponentView> unorderedListItemBuilder(const ComponentContext &c) {
  return listItemView(c, ListItemType::unordered, ComponentKind::unorderedListItem);
}

std::optional<ComponentView> checkboxItemBuilder(const ComponentContext &c) {
  auto v = listItemView(c, ListItemType::checkbox, ComponentKind::checkboxItem);
  if (v) {
    // The action holds the node weakly: the view does not keep a removed node alive, and a click
    // that comes too late does nothing.
    std::weak_ptr<DocumentNode> weak = c.documentNode;
    v->checkAction = [weak] {
      if (auto node = std::dynamic_pointer_cast<ListItemNode>(weak.lock())) node->triggerCheck();
    };
  }
  return v;
}

// Works from the numbers stored in the items above, so those must be up to date first. After an
// ordered item of the same indent numbered 3 the answer is 4; one level deeper starts at 1. A node
// that is not an ordered item gives 0.
int orderedNumberFor(const MutableDocument &document, int index) {
  auto isOrdered = [](const DocumentNodePtr &n) -> ListItemNode * {
    auto *item = dynamic_cast<ListItemNode *>(n.get());
    return item && item->type() == ListItemType::ordered ? item : nullptr;
  };
  auto *x = isOrdered(document.getNodeAt(index));
  if (!x) return 0;
  const int d = x->indent();
  // An item with no ordered item before it starts from its own stored number, so a list may begin
  // at 5; a stored 0 counts as 1.
  auto stored = [&] { return x->index() == 0 ? 1 : x->index(); };
  if (index == 0) return stored();
  auto *p = isOrdered(document.getNodeAt(index - 1));
  if (!p) return stored();
  if (d == p->indent() + 1) return 1;
  if (p->indent() == d) return p->index() + 1;
  if (p->indent() > d) {
    // Coming back out of a nested list, deeper items are skipped until one of the same indent is
    // found: after indents 0 (number 3), 1 and 1, an item at indent 0 gets 4. A shallower item or
    // another kind of node ends the search, and counting starts at 1.
    for (int i = index - 1; i >= 0; --i) {
      auto *q = isOrdered(document.getNodeAt(i));
      if (!q || q->indent() < d) return 1;
      if (q->indent() == d) return q->index() + 1;
    }
    return 1;
  }
  // Reached when the indent jumps by two or more levels from the item above.
  return stored();
}

std::optional<ComponentView> orderedListItemBuilder(const ComponentContext &c) {
  auto v = listItemView(c, ListItemType::ordered, ComponentKind::orderedListItem);
  if (!v) return v;
  // The cast needs no check, as listItemView has already found a list item here.
  auto *item = static_cast<ListItemNode *>(c.documentNode.get());
  const int number = orderedNumberFor(*c.document, c.document->getNodeIndexById(item->id()));
  // The number is written to the node because the next item counts on from it, so ordered items
  // have to be built from top to bottom.
  item->setIndex(number);
  v->number = number;
  return v;
}

std::optional<ComponentView> blockquoteBuilder(const ComponentContext &c) {
  return listItemView(c, ListItemType::blockquote, ComponentKind::blockquote);
}

std::optional<ComponentView> codeBuilder(const ComponentContext &c) {
  auto v = listItemView(c, ListItemType::code, ComponentKind::code);
  if (!v) return v;
  v->fenceLine = v->indent < 0;
  // Code is laid out with its own style functions, while textStyle from listItemView still sets
  // the gutter's font size.
  v->textLayoutStyle = v->fenceLine ? TextStyleFunction(&codeStyleBuilderSecond) : TextStyleFunction(&codeStyleBuilder);
  v->caretColor = Qt::white;
  return v;
}
}  // namespace list_items

namespace horizontal_rule {
std::optional<ComponentView> horizontalRuleBuilder(const ComponentContext &c) {
  if (!dynamic_cast<HorizontalRuleNode *>(c.documentNode.get())) return std::nullopt;
  ComponentView v;
  v.kind = ComponentKind::horizontalRule;
  // A rule has no text, so only a selection of the block type marks it as selected.
  v.selected = c.nodeSelection && c.nodeSelection->selection.isBinary();
  v.selectionColor = coloursOf(c).selection;
  return v;
}
}  // namespace horizontal_rule

namespace unknown_component {
std::optional<ComponentView> unknownComponentBuilder(const ComponentContext &) {
  ComponentView v;
  v.kind = ComponentKind::unknown;
  return v;
}
}  // namespace unknown_component

// The builders have to be tried in this order: the unknown builder accepts every node, so one
// placed after it would never be reached.
QList<NodeComponentBuilder> defaultComponentBuilders() {
  return {&paragraph::paragraphBuilder,         &list_items::unorderedListItemBuilder,
          &list_items::checkboxItemBuilder,     &list_items::orderedListItemBuilder,
          &list_items::blockquoteBuilder,       &list_items::codeBuilder,
          &horizontal_rule::horizontalRuleBuilder, &unknown_component::unknownComponentBuilder};
}
