#include "rich_editor/core/document.h"

#include "rich_editor/infrastructure/logging.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace {
std::runtime_error documentError(const QString &m) { return std::runtime_error(m.toStdString()); }

std::atomic<quint64> lastStamp{0};

quint64 nextStamp() { return ++lastStamp; }
}  // namespace

quint64 MutableDocument::latestStamp() { return lastStamp.load(); }

MutableDocument::MutableDocument(QList<DocumentNodePtr> nodes) : nodes_(std::move(nodes)) {
  attached_.reserve(size_t(nodes_.size()));
  indexByKey_.reserve(nodes_.size());
  for (const auto &n : nodes_) attached_.push_back(attach(n));
  reindexFrom(0);
}

MutableDocument::~MutableDocument() {
  for (qsizetype i = 0; i < nodes_.size(); ++i) nodes_[i]->removeListener(attached_[size_t(i)].handle);
}

MutableDocument::Attached MutableDocument::attach(const DocumentNodePtr &node) {
  const DocumentNode *n = node.get();
  return {node->addListener([this, n] { forwardNodeChange(n); }), nextStamp()};
}

void MutableDocument::detachAt(int index) {
  nodes_[index]->removeListener(attached_[size_t(index)].handle);
  attached_.erase(attached_.begin() + index);
}

int MutableDocument::indexOfNode(const DocumentNode *node) const {
  const int i = indexOfKey(node->key());
  if (i >= 0 && nodes_[i].get() == node) return i;
  // Another node holds the key in the index (ids are unique, so hardly ever).
  for (qsizetype k = 0; k < nodes_.size(); ++k)
    if (nodes_[k].get() == node) return int(k);
  return -1;
}

quint64 MutableDocument::nodeStamp(const DocumentNode &node) const {
  const int i = indexOfNode(&node);
  return i < 0 ? 0 : attached_[size_t(i)].stamp;
}

void MutableDocument::reindexFrom(int index) {
  for (int i = index; i < nodes_.size(); ++i) indexByKey_.insert(nodes_[i]->key(), i);
}

void MutableDocument::forwardNodeChange(const DocumentNode *node) {
  if (const int i = indexOfNode(node); i >= 0) attached_[size_t(i)].stamp = nextStamp();
  ++revision_;
  if (changeCallback_) changeCallback_();
  notifyOf(node);
}

void MutableDocument::notifyOf(const DocumentNode *node) {
  const DocumentNode *outer = std::exchange(changingNode_, node);
  notifyListeners();
  changingNode_ = outer;
}

int MutableDocument::indexOfKey(const QUuid &key) const {
  const auto it = indexByKey_.constFind(key);
  if (it == indexByKey_.constEnd()) return -1;
  const int i = it.value();
  return i < nodes_.size() && nodes_[i]->key() == key ? i : -1;
}

int MutableDocument::getNodeIndexById(const QString &id) const { return indexOfKey(nodeKeyOf(id)); }

DocumentNodePtr MutableDocument::getNodeById(const QString &id) const {
  const int i = getNodeIndexById(id);
  return i < 0 ? nullptr : nodes_[i];
}

int MutableDocument::getNodeIndex(const DocumentNode &node) const {
  const int i = indexOfKey(node.key());
  if (i < 0) return -1;
  return (nodes_[i].get() == &node || *nodes_[i] == node) ? i : -1;
}

DocumentNodePtr MutableDocument::getNodeAt(int index) const {
  return index >= 0 && index < nodes_.size() ? nodes_[index] : nullptr;
}

DocumentNodePtr MutableDocument::getNodeBefore(const DocumentNode &node) const {
  const int i = getNodeIndex(node);
  return i > 0 ? nodes_[i - 1] : nullptr;
}

DocumentNodePtr MutableDocument::getNodeAfter(const DocumentNode &node) const {
  const int i = getNodeIndex(node);
  return i >= 0 && i + 1 < nodes_.size() ? nodes_[i + 1] : nullptr;
}

int MutableDocument::requireIndex(const DocumentPosition &position) const {
  const int i = getNodeIndexById(position.nodeId);
  if (i < 0) throw documentError(QStringLiteral("No such position in document: ") + position.toString());
  return i;
}

DocumentRange MutableDocument::getRangeBetween(const DocumentPosition &position1,
                                               const DocumentPosition &position2) const {
  const int i1 = requireIndex(position1);
  const int i2 = requireIndex(position2);
  if (i1 < i2) return {position1, position2};
  return {position2, position1};
}

QList<DocumentNodePtr> MutableDocument::getNodesInside(const DocumentPosition &position1,
                                                       const DocumentPosition &position2) const {
  const int i1 = requireIndex(position1);
  const int i2 = requireIndex(position2);
  const int from = std::min(i1, i2), to = std::max(i1, i2);
  return nodes_.mid(from, to - from + 1);
}

void MutableDocument::insertNodeAt(int index, DocumentNodePtr node) {
  if (index < 0 || index > nodes_.size()) return;
  nodes_.insert(index, node);
  attached_.insert(attached_.begin() + index, attach(node));
  reindexFrom(index);
  structureChanged();
}

void MutableDocument::insertNodeAfter(const DocumentNode &existingNode, DocumentNodePtr newNode) {
  const int i = getNodeIndex(existingNode);
  if (i < 0) return;
  insertNodeAt(i + 1, std::move(newNode));
}

void MutableDocument::deleteNodeAt(int index) {
  if (index < 0 || index >= nodes_.size()) {
    qCWarning(lcEditorDocument) << "Could not delete node. Index out of range:" << index;
    return;
  }
  detachAt(index);
  const DocumentNodePtr removed = nodes_.takeAt(index);
  indexByKey_.remove(removed->key());
  reindexFrom(index);
  structureChanged();
}

bool MutableDocument::deleteNode(const DocumentNode &node) {
  const int i = getNodeIndex(node);
  DocumentNodePtr removed;
  if (i >= 0) {
    detachAt(i);
    removed = nodes_.takeAt(i);  // keeps `node` alive until the end
    indexByKey_.remove(removed->key());
    reindexFrom(i);
    structureChanged();
  } else {
    notifyOf(nullptr);
  }
  return i >= 0;
}

void MutableDocument::replaceNode(const DocumentNode &oldNode, DocumentNodePtr newNode) {
  const int i = getNodeIndex(oldNode);
  if (i < 0) throw documentError(QStringLiteral("Could not find oldNode: ") + oldNode.id());
  const DocumentNodePtr removed = nodes_[i];
  removed->removeListener(attached_[size_t(i)].handle);
  indexByKey_.remove(removed->key());
  nodes_[i] = newNode;
  attached_[size_t(i)] = attach(newNode);
  indexByKey_.insert(newNode->key(), i);
  structureChanged();
}

void MutableDocument::replaceNodesAt(int index, int count, const QList<DocumentNodePtr> &nodes) {
  if (index < 0 || count < 0 || index + count > nodes_.size()) return;
  QList<DocumentNodePtr> next;
  next.reserve(nodes_.size() - count + nodes.size());
  next.append(nodes_.mid(0, index));
  next.append(nodes);
  next.append(nodes_.mid(index + count));
  const QList<DocumentNodePtr> removed = nodes_.mid(index, count);  // alive until the end
  for (qsizetype k = 0; k < removed.size(); ++k) {
    removed[k]->removeListener(attached_[size_t(index + k)].handle);
    indexByKey_.remove(removed[k]->key());
  }
  nodes_ = std::move(next);
  std::vector<Attached> added;
  added.reserve(size_t(nodes.size()));
  for (const DocumentNodePtr &n : nodes) added.push_back(attach(n));
  attached_.erase(attached_.begin() + index, attached_.begin() + index + count);
  attached_.insert(attached_.begin() + index, added.begin(), added.end());
  reindexFrom(index);
  structureChanged();
}

void MutableDocument::structureChanged() {
  ++revision_;
  ++structureRevision_;
  notifyOf(nullptr);
}

DocumentPosition MutableDocument::selectUpstreamPosition(const DocumentPosition &position1,
                                                         const DocumentPosition &position2) const {
  const int i1 = requireIndex(position1);
  const int i2 = requireIndex(position2);
  if (i1 < i2) return position1;
  if (i2 < i1) return position2;
  const auto &node = nodes_[i1];
  return node->selectUpstreamPosition(position1.nodePosition, position2.nodePosition) == position1.nodePosition
             ? position1
             : position2;
}

DocumentPosition MutableDocument::selectDownstreamPosition(const DocumentPosition &position1,
                                                           const DocumentPosition &position2) const {
  return selectUpstreamPosition(position1, position2) == position1 ? position2 : position1;
}

QList<DocumentNodePtr> MutableDocument::getNodesInContentOrder(const DocumentSelection &selection) const {
  const auto up = selectUpstreamPosition(selection.base, selection.extent);
  const auto down = selectDownstreamPosition(selection.base, selection.extent);
  const int from = getNodeIndexById(up.nodeId), to = getNodeIndexById(down.nodeId);
  return nodes_.mid(from, to - from + 1);
}

bool MutableDocument::doesSelectionContainPosition(const DocumentSelection &selection,
                                                   const DocumentPosition &position) const {
  if (selection.isCollapsed()) return false;
  const int baseIndex = requireIndex(selection.base);
  const int extentIndex = requireIndex(selection.extent);
  const int upIndex = std::min(baseIndex, extentIndex), downIndex = std::max(baseIndex, extentIndex);
  const int index = requireIndex(position);
  if (index > upIndex && index < downIndex) return true;

  const DocumentPosition u = selectUpstreamPosition(selection.base, selection.extent);
  const DocumentPosition far = u == selection.base ? selection.extent : selection.base;
  const auto &node = nodes_[index];
  if (index == upIndex) {
    const NodePosition limit = upIndex == downIndex ? far.nodePosition : node->endPosition();
    return node->selectDownstreamPosition(u.nodePosition, position.nodePosition) ==
           node->selectUpstreamPosition(position.nodePosition, limit);
  }
  if (index == downIndex) {
    return node->selectDownstreamPosition(node->beginningPosition(), position.nodePosition) ==
           node->selectUpstreamPosition(position.nodePosition, far.nodePosition);
  }
  return false;
}

namespace {
// The collapsed selection at the end that comes first (upstream) or last.
DocumentSelection collapseTo(const DocumentSelection &s, const MutableDocument &document, bool upstream) {
  if (s.isCollapsed()) return s;
  const int baseIndex = document.getNodeIndexById(s.base.nodeId);
  const int extentIndex = document.getNodeIndexById(s.extent.nodeId);
  if (baseIndex < 0 || extentIndex < 0)
    throw documentError(QStringLiteral("No such position in document: ") + (baseIndex < 0 ? s.base : s.extent).toString());
  if (baseIndex == extentIndex) {
    const auto node = document.getNodeAt(baseIndex);
    const NodePosition p = upstream ? node->selectUpstreamPosition(s.base.nodePosition, s.extent.nodePosition)
                                    : node->selectDownstreamPosition(s.base.nodePosition, s.extent.nodePosition);
    return DocumentSelection::collapsed(s.extent.copyWith(p));
  }
  const bool baseFirst = baseIndex < extentIndex;
  return DocumentSelection::collapsed(baseFirst == upstream ? s.base : s.extent);
}
}  // namespace

DocumentSelection DocumentSelection::collapseUpstream(const MutableDocument &document) const {
  return collapseTo(*this, document, true);
}

DocumentSelection DocumentSelection::collapseDownstream(const MutableDocument &document) const {
  return collapseTo(*this, document, false);
}

bool operator==(const MutableDocument &a, const MutableDocument &b) {
  if (a.nodes_.size() != b.nodes_.size()) return false;
  for (int i = 0; i < a.nodes_.size(); ++i)
    if (*a.nodes_[i] != *b.nodes_[i]) return false;
  return true;
}
