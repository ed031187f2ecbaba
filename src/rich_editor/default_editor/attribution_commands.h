// Commands that style a stretch of the document: toggling a set of inline
// attributions over a selection and removing all attributions from it. Each
// text node of the selection gets its own inclusive range; other nodes are
// skipped. Block types live in paragraph metadata and are not touched.
#pragma once
#include "rich_editor/core/document_editor.h"
#include "rich_editor/infrastructure/attribution.h"

class ToggleTextAttributionsCommand : public EditorCommand {
public:
  ToggleTextAttributionsCommand(DocumentSelection selection, AttributionSet attributions)
      : selection(std::move(selection)), attributions(std::move(attributions)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  const DocumentSelection selection;
  const AttributionSet attributions;
};

class ClearTextAttributionsCommand : public EditorCommand {
public:
  explicit ClearTextAttributionsCommand(DocumentSelection selection) : selection(std::move(selection)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  const DocumentSelection selection;
};
