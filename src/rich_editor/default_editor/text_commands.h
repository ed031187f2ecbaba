// Commands on the text of paragraphs: inserting text, splitting a paragraph
// in two and merging a text node into the text node above it.
#pragma once
#include "rich_editor/core/document_editor.h"
#include "rich_editor/infrastructure/attribution.h"

#include <optional>

class InsertTextCommand : public EditorCommand {
public:
  InsertTextCommand(DocumentPosition insertAt, QString newText, AttributionSet attributions,
                    std::optional<int> position = std::nullopt)
      : insertAt(std::move(insertAt)), newText(std::move(newText)), attributions(std::move(attributions)),
        position(position) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  const DocumentPosition insertAt;
  const QString newText;
  const AttributionSet attributions;
  // When present, replaces the text offset of insertAt.
  const std::optional<int> position;
};

class SplitParagraphCommand : public EditorCommand {
public:
  SplitParagraphCommand(QString nodeId, NodePosition splitAt, QString createdNodeId, bool keepMetadata)
      : nodeId(std::move(nodeId)), splitAt(splitAt), createdNodeId(std::move(createdNodeId)),
        keepMetadata(keepMetadata) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  const QString nodeId;
  const NodePosition splitAt;  // a text position
  const QString createdNodeId;
  const bool keepMetadata;
};

// Merges the second node into the node directly above it, which keeps its
// kind, id and metadata.
class CombineParagraphsCommand : public EditorCommand {
public:
  CombineParagraphsCommand(QString firstNodeId, QString secondNodeId)
      : firstNodeId(std::move(firstNodeId)), secondNodeId(std::move(secondNodeId)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  const QString firstNodeId;
  const QString secondNodeId;
};
