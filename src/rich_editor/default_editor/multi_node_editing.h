// Deleting a selection that may span several nodes: the nodes in between go,
// the two ends are trimmed and, when both are text nodes, joined. The
// composer's selection is left to the caller.
#pragma once
#include "rich_editor/core/document_editor.h"

class DeleteSelectionCommand : public EditorCommand {
public:
  explicit DeleteSelectionCommand(DocumentSelection selection) : selection(std::move(selection)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  const DocumentSelection selection;

private:
  void deleteSelectionWithinSingleNode(MutableDocument &document, DocumentEditorTransaction &transaction,
                                       const DocumentNodePtr &node) const;
};
