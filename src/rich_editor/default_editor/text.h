// A node holding an AttributedText: the base of paragraphs and list items.
// The node listens to its text and forwards the text's notifications.
#pragma once
#include "rich_editor/core/document_node.h"
#include "rich_editor/infrastructure/attributed_text.h"

#include <QVariantMap>

class TextNode : public DocumentNode {
public:
  TextNode(NodeId id, AttributedTextPtr text, QVariantMap metadata = {});
  ~TextNode() override;

  const AttributedTextPtr &text() const { return text_; }
  // Replaces the text; a text equal by value changes nothing.
  void setText(AttributedTextPtr text);
  const QVariantMap &metadata() const { return metadata_; }
  // In-place changes of the metadata; the caller notifies.
  QVariantMap &metadata() { return metadata_; }

  NodePosition beginningPosition() const override { return TextNodePosition(0); }
  NodePosition endPosition() const override { return TextNodePosition(int(text_->text().size())); }
  NodePosition selectUpstreamPosition(const NodePosition &position1, const NodePosition &position2) const override;
  NodePosition selectDownstreamPosition(const NodePosition &position1, const NodePosition &position2) const override;
  NodeSelection computeSelection(const NodePosition &base, const NodePosition &extent) const override;
  std::optional<QString> copyContent(const NodeSelection &selection) const override;

  bool equals(const DocumentNode &other) const override;
  QString typeName() const override { return QStringLiteral("TextNode"); }
  QString describe() const override;
  // Holds the characters: for tests and debugging only.
  QString toString() const;

private:
  void listen();
  AttributedTextPtr text_;
  QVariantMap metadata_;
  Notifier::Handle textListener_ = 0;
};

using TextNodePtr = std::shared_ptr<TextNode>;
