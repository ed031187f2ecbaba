/*
 * Ties a node to its attributed text: the node listens to the text object and passes each of its
 * changes on to its own listeners. Replacing the text moves that listener to the new object, and
 * destroying the node removes it. The position and selection methods accept text positions only
 * and throw on others, while equality and the descriptions work on the text's contents and the
 * metadata.
 */
#include "rich_editor/default_editor/text.h"

#include <stdexcept>
#include <typeinfo>

namespace {
void requireText(const NodePosition &p, const char *which) {
  if (!p.isText())
    throw std::runtime_error(
        (QStringLiteral("Expected a TextNodePosition for %1 but received a ").arg(which) + p.typeName()).toStdString());
}
}  // namespace

TextNode::TextNode(NodeId id, AttributedTextPtr text, QVariantMap metadata)
    : DocumentNode(std::move(id)), text_(text ? std::move(text) : AttributedText::create()), metadata_(std::move(metadata)) {
  listen();
}

// The text object can be shared with another node and outlive this one; its callback holds this
// pointer and must not stay behind.
TextNode::~TextNode() { text_->removeListener(textListener_); }

void TextNode::listen() {
  textListener_ = text_->addListener([this] { notifyListeners(); });
}

void TextNode::setText(AttributedTextPtr text) {
  // Null is ignored. A text with equal contents is ignored too, so the node keeps its old object
  // and does not notify.
  if (!text || *text == *text_) return;
  // Must come before the pointer changes, as the listener is registered with the old object.
  text_->removeListener(textListener_);
  text_ = std::move(text);
  listen();
  notifyListeners();
}

NodePosition TextNode::selectUpstreamPosition(const NodePosition &position1, const NodePosition &position2) const {
  requireText(position1, "position1");
  requireText(position2, "position2");
  // At equal offsets both this method and its downstream counterpart return position2.
  return position1.offset() < position2.offset() ? position1 : position2;
}

NodePosition TextNode::selectDownstreamPosition(const NodePosition &position1, const NodePosition &position2) const {
  requireText(position1, "position1");
  requireText(position2, "position2");
  return position1.offset() > position2.offset() ? position1 : position2;
}

NodeSelection TextNode::computeSelection(const NodePosition &base, const NodePosition &extent) const {
  if (!base.isText() || !extent.isText())
    throw std::runtime_error("type 'NodePosition' is not a subtype of type 'TextNodePosition'");
  // Base and extent keep their given order, so the direction of the selection is preserved.
  return TextNodeSelection(base.offset(), extent.offset());
}

std::optional<QString> TextNode::copyContent(const NodeSelection &selection) const {
  if (!selection.isText())
    throw std::runtime_error("type 'NodeSelection' is not a subtype of type 'TextNodeSelection'");
  // The second argument is a length: a selection from 2 to 5 copies three characters.
  return text_->text().mid(selection.start(), selection.end() - selection.start());
}

bool TextNode::equals(const DocumentNode &other) const {
  // The exact type counts, so a ParagraphNode never equals a ListItemNode. Subclasses may cast
  // other to their own type once this has passed.
  if (typeid(other) != typeid(*this)) return false;
  const auto &o = static_cast<const TextNode &>(other);
  return key() == o.key() && *text_ == *o.text_ && metadata_ == o.metadata_;
}

QString TextNode::describe() const {
  // The type name is virtual, so a subclass shows its own, as in "ParagraphNode(id, length 5)".
  return QStringLiteral("%1(%2, length %3)").arg(typeName(), id()).arg(text_->text().size());
}

QString TextNode::toString() const {
  QStringList meta;
  for (auto it = metadata_.begin(); it != metadata_.end(); ++it) {
    const QVariant &v = it.value();
    // Attributions are printed through their own toString, since QVariant has no built-in text
    // form for a custom type.
    meta << it.key() + QStringLiteral(": ") +
                (v.canConvert<Attribution>() && v.metaType() == QMetaType::fromType<Attribution>()
                     ? v.value<Attribution>().toString()
                     : v.toString());
  }
  return QStringLiteral("[TextNode] - text: ") + text_->toString() + QStringLiteral(", metadata: {") +
         meta.join(QStringLiteral(", ")) + QLatin1Char('}');
}
