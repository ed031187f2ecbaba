// Everything an editing view or handler works through: the editor, the
// current layout (resolved anew on every use), the composer and the
// user-level editing operations over the same three.
#pragma once
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"

#include <memory>

class CommonEditorOperations;

class EditContext {
public:
  EditContext(DocumentEditor *editor, DocumentLayoutResolver layoutResolver, DocumentComposer *composer,
              std::shared_ptr<CommonEditorOperations> operations)
      : editor_(editor), layoutResolver_(std::move(layoutResolver)), composer_(composer),
        operations_(std::move(operations)) {}

  DocumentEditor &editor() const { return *editor_; }
  const DocumentLayoutResolver &layoutResolver() const { return layoutResolver_; }
  DocumentComposer &composer() const { return *composer_; }
  CommonEditorOperations &operations() const { return *operations_; }
  // Calls the resolver: null while no editor view is laid out.
  DocumentLayout *documentLayout() const { return layoutResolver_ ? layoutResolver_() : nullptr; }

private:
  DocumentEditor *editor_;
  DocumentLayoutResolver layoutResolver_;
  DocumentComposer *composer_;
  std::shared_ptr<CommonEditorOperations> operations_;
};
