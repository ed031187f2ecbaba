/*
 * Runs a command synchronously on the document, with a transaction that lives only for that call.
 */
#include "rich_editor/core/document_editor.h"

#include <QUuid>

void DocumentEditor::executeCommand(const EditorCommand &command) const {
  DocumentEditorTransaction transaction(*document_);
  command.execute(*document_, transaction);
}

QString DocumentEditor::createNodeId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
