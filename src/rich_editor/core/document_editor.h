// Every change of a document runs as an EditorCommand through the one
// DocumentEditor of the open note. The command gets a transaction through
// which it inserts, replaces and deletes nodes; node contents it changes
// directly. There is no rollback: an exception leaves the changes made so far.
#pragma once
#include "rich_editor/core/document.h"

#include <functional>
#include <memory>

class DocumentEditorTransaction {
public:
  explicit DocumentEditorTransaction(MutableDocument &document) : document_(document) {}
  void insertNodeAt(int index, DocumentNodePtr node) { document_.insertNodeAt(index, std::move(node)); }
  // Several nodes at one index in one step (one notification).
  void insertNodesAt(int index, const QList<DocumentNodePtr> &nodes) { document_.replaceNodesAt(index, 0, nodes); }
  void insertNodeAfter(const DocumentNode &existingNode, DocumentNodePtr newNode) {
    document_.insertNodeAfter(existingNode, std::move(newNode));
  }
  void replaceNode(const DocumentNode &oldNode, DocumentNodePtr newNode) {
    document_.replaceNode(oldNode, std::move(newNode));
  }
  bool deleteNode(const DocumentNode &node) { return document_.deleteNode(node); }

private:
  MutableDocument &document_;
};

class EditorCommand {
public:
  virtual ~EditorCommand() = default;
  virtual void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const = 0;
};

// A one-off edit given as a function.
class EditorCommandFunction : public EditorCommand {
public:
  using Body = std::function<void(MutableDocument &, DocumentEditorTransaction &)>;
  explicit EditorCommandFunction(Body body) : body_(std::move(body)) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override {
    body_(document, transaction);
  }

private:
  Body body_;
};

class DocumentEditor {
public:
  explicit DocumentEditor(MutableDocumentPtr document) : document_(std::move(document)) {}

  MutableDocument &document() const { return *document_; }
  const MutableDocumentPtr &documentPtr() const { return document_; }

  // Runs the command in a new transaction; exceptions pass through unchanged.
  void executeCommand(const EditorCommand &command) const;
  void executeFunction(const EditorCommandFunction::Body &body) const { executeCommand(EditorCommandFunction(body)); }

  // A new random version 4 UUID, 36 characters.
  static QString createNodeId();

private:
  MutableDocumentPtr document_;
};
