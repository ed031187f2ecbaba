/*
 * Holds a note's nodes in order and tells listeners about each change. Three structures move
 * together: the node list, a parallel vector with each node's listener handle and stamp, and a
 * hash index from key to position. An edit updates the list before the index, because the index
 * reads keys through the list, and notifies last, when all three agree. Changes inside a node
 * arrive through the listener attached to it. Positions and selections are ordered by node index
 * first, and within one node by the node itself.
 */
#include "rich_editor/core/document.h"

#include "rich_editor/infrastructure/logging.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace {
std::runtime_error documentError(const QString &m) { return std::runtime_error(m.toStdString()); }

// Shared by all documents. The first stamp given is 1, which leaves 0 free to mean "not in this
// document".
std::atomic<quint64> lastStamp{0};

quint64 nextStamp() { return ++lastStamp; }
}  // namespace

quint64 MutableDocument::latestStamp() { return lastStamp.load(); }

MutableDocument::MutableDocument(QList<DocumentNodePtr> nodes) : nodes_(std::move(nodes)) {
  attached_.reserve(size_t(nodes_.size()));
  for (const auto &n : nodes_) attached_.push_back(attach(n));
  index_.rebuild(nodes_);
}

// Nodes are shared and can outlive the document; a listener left behind would call into a
// destroyed object.
MutableDocument::~MutableDocument() {
  for (qsizetype i = 0; i < nodes_.size(); ++i) nodes_[i]->removeListener(attached_[size_t(i)].handle);
}

MutableDocument::Attached MutableDocument::attach(const DocumentNodePtr &node) {
  // Takes the node from the call: a listener of one pointer is held in the node itself.
  return {node->addListener([this](const Notifier &sender) { forwardNodeChange(static_cast<const DocumentNode *>(&sender)); }),
          nextStamp()};
}

// Call this while the node is still in nodes_, since node and handle are found by the same index.
// The caller then takes the node out and splices the index.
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

void MutableDocument::KeyIndex::rebuild(const QList<DocumentNodePtr> &nodes) {
  // The size stays a power of two, so that a mask can replace the modulo. For 100 nodes it doubles
  // from 16 up to 256, because 70% of 128 is 89, less than the 101 asked for.
  size_t size = 16;
  while (size * 7 / 10 < size_t(nodes.size()) + 1) size *= 2;
  slots_.assign(size, kEmpty);
  used_ = gone_ = 0;
  for (int i = 0; i < nodes.size(); ++i) put(nodes, i);
}

// Linear probing: starts at the hash and steps on, wrapping at the end of the table. Every
// position already stored must be valid in `nodes`, because keys are compared through it.
void MutableDocument::KeyIndex::put(const QList<DocumentNodePtr> &nodes, int position) {
  const QUuid &key = nodes[position]->key();
  const size_t mask = slots_.size() - 1;
  size_t free = slots_.size();
  for (size_t s = qHash(key) & mask, probes = 0; probes < slots_.size(); s = (s + 1) & mask, ++probes) {
    const int v = slots_[s];
    if (v == kEmpty) {
      if (free == slots_.size()) free = s;
      break;
    }
    if (v == kGone) {
      // The first gone slot is remembered for reuse, but the search goes on: the same key may
      // still sit further along the chain.
      if (free == slots_.size()) free = s;
      continue;
    }
    if (nodes[v]->key() == key) {
      // A key takes one slot even when two nodes share it, so used_ does not grow here.
      if (position > v) slots_[s] = position;
      return;
    }
  }
  if (free == slots_.size()) return;  // not reached: the table is kept at most 70% full
  if (slots_[free] == kGone) --gone_;
  slots_[free] = position;
  ++used_;
}

// An empty slot ends the chain and proves the key absent. A gone slot is negative as well but is
// stepped over, since keys placed after it must stay reachable.
int MutableDocument::KeyIndex::find(const QList<DocumentNodePtr> &nodes, const QUuid &key) const {
  // Before the first rebuild there are no slots, and the mask below would wrap around.
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t s = qHash(key) & mask, probes = 0; probes < slots_.size(); s = (s + 1) & mask, ++probes) {
    const int v = slots_[s];
    if (v == kEmpty) return -1;
    if (v >= 0 && v < nodes.size() && nodes[v]->key() == key) return v;
  }
  return -1;
}

// Expects `nodes` to be the list after the edit, while the table still holds the positions from
// before it.
void MutableDocument::KeyIndex::splice(const QList<DocumentNodePtr> &nodes, int index, int removed, int added) {
  // Gone slots count as filled because they lengthen probing too. With 16 slots, 10 used and 1
  // gone, adding a node makes 12, and 120 > 112 rebuilds the table, which also clears the gone
  // slots.
  if ((size_t(used_ - removed + added) + size_t(gone_ + removed)) * 10 > slots_.size() * 7) {
    rebuild(nodes);
    return;
  }
  // Old positions are corrected before anything is put, or put() would compare against the wrong
  // nodes. If one node at index 2 gives way to three, slot value 2 becomes gone and 5 becomes 7.
  // Marking the slot empty instead would cut off keys further along its chain.
  for (int &v : slots_) {
    if (v < index) continue;  // kEmpty and kGone too
    if (v < index + removed) {
      v = kGone;
      --used_;
      ++gone_;
    } else {
      v += added - removed;
    }
  }
  for (int i = index; i < index + added; ++i) put(nodes, i);
}

// Stamp and revision are raised first, so the callback and the listeners already see the new
// values. The structure revision stays as it is.
void MutableDocument::forwardNodeChange(const DocumentNode *node) {
  if (const int i = indexOfNode(node); i >= 0) attached_[size_t(i)].stamp = nextStamp();
  ++revision_;
  if (changeCallback_) changeCallback_();
  notifyOf(node);
}

void MutableDocument::notifyOf(const DocumentNode *node) {
  // The previous value is put back afterwards, so a listener that changes another node while being
  // notified does not spoil changingNode() for the listeners still to be called in the outer
  // round.
  const DocumentNode *outer = std::exchange(changingNode_, node);
  notifyListeners();
  changingNode_ = outer;
}

int MutableDocument::indexOfKey(const QUuid &key) const {
  return index_.find(nodes_, key);
}

int MutableDocument::getNodeIndexById(const QString &id) const { return indexOfKey(nodeKeyOf(id)); }

DocumentNodePtr MutableDocument::getNodeById(const QString &id) const {
  const int i = getNodeIndexById(id);
  return i < 0 ? nullptr : nodes_[i];
}

// The key finds the candidate, which must then be the same object or compare equal: a copy with
// the same id but different content gives -1.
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

// Turns a missing node into an exception, so callers can index nodes_ with the result unchecked.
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
  // The positions may come in either order and both end nodes are included: indexes 4 and 2 give
  // the three nodes 2, 3 and 4.
  const int from = std::min(i1, i2), to = std::max(i1, i2);
  return nodes_.mid(from, to - from + 1);
}

void MutableDocument::insertNodeAt(int index, DocumentNodePtr node) {
  // An index equal to the node count is allowed and appends.
  if (index < 0 || index > nodes_.size()) return;
  nodes_.insert(index, node);
  attached_.insert(attached_.begin() + index, attach(node));
  index_.splice(nodes_, index, 0, 1);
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
  // Holds the node until the listeners have run.
  const DocumentNodePtr removed = nodes_.takeAt(index);
  index_.splice(nodes_, index, 1, 0);
  structureChanged();
}

bool MutableDocument::deleteNode(const DocumentNode &node) {
  const int i = getNodeIndex(node);
  DocumentNodePtr removed;
  if (i >= 0) {
    detachAt(i);
    removed = nodes_.takeAt(i);  // keeps `node` alive until the end
    index_.splice(nodes_, i, 1, 0);
    structureChanged();
  } else {
    // Listeners are notified even when nothing was found, but the revisions do not move.
    notifyOf(nullptr);
  }
  return i >= 0;
}

void MutableDocument::replaceNode(const DocumentNode &oldNode, DocumentNodePtr newNode) {
  const int i = getNodeIndex(oldNode);
  if (i < 0) throw documentError(QStringLiteral("Could not find oldNode: ") + oldNode.id());
  // `oldNode` may refer to the very object held here, so it is kept alive past the assignment
  // below.
  const DocumentNodePtr removed = nodes_[i];
  // detachAt() would also erase the entry; here the slot stays and is overwritten with the new
  // node's handle and stamp.
  removed->removeListener(attached_[size_t(i)].handle);
  nodes_[i] = newNode;
  attached_[size_t(i)] = attach(newNode);
  index_.splice(nodes_, i, 1, 1);
  structureChanged();
}

// Builds the new list aside and swaps it in: [a b c d] with index 1, count 2 and nodes [x] becomes
// [a x d].
void MutableDocument::replaceNodesAt(int index, int count, const QList<DocumentNodePtr> &nodes) {
  if (index < 0 || count < 0 || index + count > nodes_.size()) return;
  QList<DocumentNodePtr> next;
  next.reserve(nodes_.size() - count + nodes.size());
  next.append(nodes_.mid(0, index));
  next.append(nodes);
  next.append(nodes_.mid(index + count));
  const QList<DocumentNodePtr> removed = nodes_.mid(index, count);  // alive until the end
  // A node that is in both the old range and `nodes` loses its old listener here and gets a new
  // one, with a new stamp, below.
  for (qsizetype k = 0; k < removed.size(); ++k) {
    removed[k]->removeListener(attached_[size_t(index + k)].handle);
  }
  nodes_ = std::move(next);
  std::vector<Attached> added;
  added.reserve(size_t(nodes.size()));
  for (const DocumentNodePtr &n : nodes) added.push_back(attach(n));
  attached_.erase(attached_.begin() + index, attached_.begin() + index + count);
  attached_.insert(attached_.begin() + index, added.begin(), added.end());
  index_.splice(nodes_, index, count, int(nodes.size()));
  structureChanged();
}

// Each edit of the list ends here, once list, attachments and index agree, because listeners may
// query the document at once. The null node marks a change of the list itself.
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
  // The node returns one of two inner positions; comparing it with the first tells which full
  // position to hand back.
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
  // These lookups need no check: a missing node has already thrown in the calls above.
  const int from = getNodeIndexById(up.nodeId), to = getNodeIndexById(down.nodeId);
  return nodes_.mid(from, to - from + 1);
}

bool MutableDocument::doesSelectionContainPosition(const DocumentSelection &selection,
                                                   const DocumentPosition &position) const {
  // Tested before any lookup, so a collapsed selection contains nothing and does not throw for a
  // missing node.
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
    // In the first node the selected part runs to the other end of the selection if that lies in
    // the same node, else to the end of the node.
    const NodePosition limit = upIndex == downIndex ? far.nodePosition : node->endPosition();
    // The later of start and position equals the earlier of position and limit only when start <=
    // position <= limit. With offsets 3 to 8, position 5 gives 5 and 5, so it is inside; position
    // 2 gives 3 and 2, so it is not. Both ends count as inside.
    return node->selectDownstreamPosition(u.nodePosition, position.nodePosition) ==
           node->selectUpstreamPosition(position.nodePosition, limit);
  }
  if (index == downIndex) {
    // The same test in the last node, where the selected part starts at the node's beginning.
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
  // Repeats the check of requireIndex(), which is private to the document; the base is reported
  // first when both nodes are missing.
  if (baseIndex < 0 || extentIndex < 0)
    throw documentError(QStringLiteral("No such position in document: ") + (baseIndex < 0 ? s.base : s.extent).toString());
  if (baseIndex == extentIndex) {
    const auto node = document.getNodeAt(baseIndex);
    const NodePosition p = upstream ? node->selectUpstreamPosition(s.base.nodePosition, s.extent.nodePosition)
                                    : node->selectDownstreamPosition(s.base.nodePosition, s.extent.nodePosition);
    return DocumentSelection::collapsed(s.extent.copyWith(p));
  }
  const bool baseFirst = baseIndex < extentIndex;
  // The base is chosen when it comes first and upstream is wanted, or when it comes last and
  // downstream is wanted; otherwise the extent.
  return DocumentSelection::collapsed(baseFirst == upstream ? s.base : s.extent);
}
}  // namespace

DocumentSelection DocumentSelection::collapseUpstream(const MutableDocument &document) const {
  return collapseTo(*this, document, true);
}

DocumentSelection DocumentSelection::collapseDownstream(const MutableDocument &document) const {
  return collapseTo(*this, document, false);
}

// Compares the nodes pairwise in order; revisions, stamps and listeners play no part.
bool operator==(const MutableDocument &a, const MutableDocument &b) {
  if (a.nodes_.size() != b.nodes_.size()) return false;
  for (int i = 0; i < a.nodes_.size(); ++i)
    if (*a.nodes_[i] != *b.nodes_[i]) return false;
  return true;
}
