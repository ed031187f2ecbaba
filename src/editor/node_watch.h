// NodeWatch: a picture or file block as the view of a transfer (upload or
// download) of the store. It holds the block weakly: a block deleted while
// its file moves only stops showing it.
#pragma once
#include "dataMachine/transfer_watch.h"

#include <memory>

template <class Node>
class NodeWatch : public TransferWatch {
public:
  explicit NodeWatch(std::weak_ptr<Node> node) : node_(std::move(node)) {}
  static std::shared_ptr<TransferWatch> of(const std::shared_ptr<Node> &node) {
    return node ? std::make_shared<NodeWatch<Node>>(node) : nullptr;
  }
  double progress() const override {
    const auto n = node_.lock();
    return n ? n->progress() : 0.0;
  }
  void setProgress(double value) override {
    if (const auto n = node_.lock()) n->setProgress(value);
  }
  void setIsLoading(bool value) override {
    if (const auto n = node_.lock()) n->setIsLoading(value);
  }

private:
  std::weak_ptr<Node> node_;
};
