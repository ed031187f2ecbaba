// An image or video block: its source link and alt text, the state of a
// running transfer, and on which side of the block the block caret stands.
#pragma once
#include "rich_editor/core/document_node.h"

// Keeps the state of one media block and tells listeners when it changes; the setters share one
// path, set(), which drops repeated values. Copying gives the source link and not the alt text.
// Equality covers id, link and alt text, so two nodes that differ just in progress, loading state
// or caret side still compare equal.
class ImageNode : public BlockNode {
public:
  ImageNode(NodeId id, QString imageUrl, QString altText = {})
      : BlockNode(std::move(id)), imageUrl_(std::move(imageUrl)), altText_(std::move(altText)) {}
  static std::shared_ptr<ImageNode> create(NodeId id, QString imageUrl, QString altText = {}) {
    return std::make_shared<ImageNode>(std::move(id), std::move(imageUrl), std::move(altText));
  }

  const QString &imageUrl() const { return imageUrl_; }
  void setImageUrl(const QString &v) { set(imageUrl_, v); }
  const QString &altText() const { return altText_; }
  void setAltText(const QString &v) { set(altText_, v); }
  double progress() const { return progress_; }
  void setProgress(double v) { set(progress_, v); }
  bool isLoading() const { return isLoading_; }
  void setIsLoading(bool v) { set(isLoading_, v); }
  bool isRight() const { return isRight_; }
  void setIsRight(bool v) { set(isRight_, v); }

  std::optional<QString> copyContent(const NodeSelection &selection) const override {
    requireBinarySelection(selection, "ImageNode");
    return imageUrl_;
  }
  bool equals(const DocumentNode &other) const override {
    const auto *o = dynamic_cast<const ImageNode *>(&other);
    return o && o->id() == id() && o->imageUrl_ == imageUrl_ && o->altText_ == altText_;
  }
  QString typeName() const override { return QStringLiteral("ImageNode"); }

private:
  // Calling setProgress(0.5) twice notifies once, because the second call finds the field equal.
  // The field is written before the listeners run, so a listener that reads the node sees the new
  // value.
  template <typename T> void set(T &field, const T &value) {
    if (field == value) return;
    field = value;
    notifyListeners();
  }
  QString imageUrl_;
  QString altText_;
  double progress_ = 0.0;
  bool isLoading_ = false;
  bool isRight_ = true;
};
