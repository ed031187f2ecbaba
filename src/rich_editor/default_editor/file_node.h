// An attached file or an audio recording, shown as a card.
#pragma once
#include "rich_editor/core/document_node.h"

// A block made of a source, a name and display state such as progress and loading. Setters go
// through `set`, so a change reaches the node's listeners without the caller notifying them.
class FileNode : public BlockNode {
public:
  FileNode(NodeId id, QString src, QString name, bool isRecord = false)
      : BlockNode(std::move(id)), src_(std::move(src)), name_(std::move(name)), isRecord_(isRecord) {}
  static std::shared_ptr<FileNode> create(NodeId id, QString src, QString name, bool isRecord = false) {
    return std::make_shared<FileNode>(std::move(id), std::move(src), std::move(name), isRecord);
  }

  const QString &src() const { return src_; }
  void setSrc(const QString &v) { set(src_, v); }
  const QString &name() const { return name_; }
  void setName(const QString &v) { set(name_, v); }
  double progress() const { return progress_; }
  void setProgress(double v) { set(progress_, v); }
  bool isLoading() const { return isLoading_; }
  void setIsLoading(bool v) { set(isLoading_, v); }
  bool isRecord() const { return isRecord_; }
  void setIsRecord(bool v) { set(isRecord_, v); }
  bool isRight() const { return isRight_; }
  void setIsRight(bool v) { set(isRight_, v); }

  // A file card contributes no clipboard text.
  std::optional<QString> copyContent(const NodeSelection &selection) const override {
    requireBinarySelection(selection, "FileNode");
    return std::nullopt;
  }
  // Compares id, source and name only. A node at progress 0.5 equals one at 1.0, so display state
  // must be followed through the listeners, not through `equals`. A node of another type fails the
  // cast and is unequal.
  bool equals(const DocumentNode &other) const override {
    const auto *o = dynamic_cast<const FileNode *>(&other);
    return o && o->id() == id() && o->src_ == src_ && o->name_ == name_;
  }
  QString typeName() const override { return QStringLiteral("FileNode"); }

private:
  // Setting the value already held does nothing: progress 0.5 set twice notifies once. The field
  // is stored first, so listeners read the new value.
  template <typename T> void set(T &field, const T &value) {
    if (field == value) return;
    field = value;
    notifyListeners();
  }
  QString src_;
  QString name_;
  double progress_ = 0.0;
  bool isLoading_ = false;
  bool isRecord_;
  bool isRight_ = true;
};
