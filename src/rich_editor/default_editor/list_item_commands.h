// Commands on list items: splitting an item, changing its nesting level and
// turning it into a plain paragraph. Each requires a ListItemNode under nodeId.
#pragma once
#include "rich_editor/core/document_editor.h"

class SplitListItemCommand : public EditorCommand {
public:
  SplitListItemCommand(QString nodeId, NodePosition splitAt, QString createdNodeId)
      : nodeId(std::move(nodeId)), splitAt(splitAt), createdNodeId(std::move(createdNodeId)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  const QString nodeId;
  const NodePosition splitAt;
  const QString createdNodeId;
};

// One level deeper, up to level 6; code fence items (negative) stay.
class IndentListItemCommand : public EditorCommand {
public:
  explicit IndentListItemCommand(QString nodeId) : nodeId(std::move(nodeId)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;
  const QString nodeId;
};

// One level up; at level 0 or below the item becomes a paragraph.
class UnIndentListItemCommand : public EditorCommand {
public:
  explicit UnIndentListItemCommand(QString nodeId) : nodeId(std::move(nodeId)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;
  const QString nodeId;
};

// Replaces the item by a paragraph with its id and its own text object.
class ConvertListItemToParagraphCommand : public EditorCommand {
public:
  explicit ConvertListItemToParagraphCommand(QString nodeId) : nodeId(std::move(nodeId)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;
  const QString nodeId;
};
