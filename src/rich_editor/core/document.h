// The text layer of one note: the ordered list of its nodes. The document
// forwards every node notification (first to its change callback, then to its
// listeners); inserting, deleting or replacing a node notifies the listeners
// only, and an edit of the node list that the user made (a moved block) is
// reported to the change callback with reportChange(). Node ids are unique; an id index makes lookups by id constant-time.
#pragma once
#include "base/notifier.h"
#include "rich_editor/core/document_node.h"
#include "rich_editor/core/document_selection.h"

#include <QList>
#include <functional>
#include <vector>

class MutableDocument : public Notifier {
public:
  explicit MutableDocument(QList<DocumentNodePtr> nodes = {});
  ~MutableDocument() override;

  const QList<DocumentNodePtr> &nodes() const { return nodes_; }
  // Counts changes: any node's content or the node list (revision), and the
  // node list alone (structureRevision). Equal revisions mean equal content.
  quint64 revision() const { return revision_; }
  quint64 structureRevision() const { return structureRevision_; }
  int nodeCount() const { return int(nodes_.size()); }
  // A number that changes whenever the node changes or enters this document;
  // unique across all documents of the process, so an unchanged stamp means
  // an unchanged node. 0 for a node that is not in this document.
  quint64 nodeStamp(const DocumentNode &node) const;
  // The newest stamp given so far: every later change or entry stamps above it.
  static quint64 latestStamp();

  DocumentNodePtr getNode(const DocumentPosition &position) const { return getNodeById(position.nodeId); }
  DocumentNodePtr getNodeById(const QString &id) const;
  // Index of the node equal to `node`, or -1.
  int getNodeIndex(const DocumentNode &node) const;
  // Index of the node with that id, or -1.
  int getNodeIndexById(const QString &id) const;
  // Index of the node whose id has that key (nodeKeyOf), or -1.
  int indexOfKey(const QUuid &key) const;
  DocumentNodePtr getNodeAt(int index) const;
  DocumentNodePtr getNodeBefore(const DocumentNode &node) const;
  DocumentNodePtr getNodeAfter(const DocumentNode &node) const;
  // Throws "No such position in document: …" when a node is missing.
  DocumentRange getRangeBetween(const DocumentPosition &position1, const DocumentPosition &position2) const;
  QList<DocumentNodePtr> getNodesInside(const DocumentPosition &position1, const DocumentPosition &position2) const;

  void insertNodeAt(int index, DocumentNodePtr node);
  void insertNodeAfter(const DocumentNode &existingNode, DocumentNodePtr newNode);
  void deleteNodeAt(int index);
  bool deleteNode(const DocumentNode &node);
  // Throws "Could not find oldNode: <id>" when the old node is not here.
  void replaceNode(const DocumentNode &oldNode, DocumentNodePtr newNode);
  // Puts `nodes` in the place of the `count` nodes from `index` on, as one
  // change; a range outside the list changes nothing.
  void replaceNodesAt(int index, int count, const QList<DocumentNodePtr> &nodes);

  // Document order of positions and selections.
  DocumentPosition selectUpstreamPosition(const DocumentPosition &position1, const DocumentPosition &position2) const;
  DocumentPosition selectDownstreamPosition(const DocumentPosition &position1, const DocumentPosition &position2) const;
  QList<DocumentNodePtr> getNodesInContentOrder(const DocumentSelection &selection) const;
  bool doesSelectionContainPosition(const DocumentSelection &selection, const DocumentPosition &position) const;

  // The node whose change the listeners hear now; null while they hear a change of the node list.
  const DocumentNode *changingNode() const { return changingNode_; }

  // Called when a node notifies, before the listeners, and by reportChange().
  void setChangeCallback(std::function<void()> callback) { changeCallback_ = std::move(callback); }
  // Runs the change callback for an edit of the node list made by the user
  // (the steps have already notified the listeners).
  void reportChange() const {
    if (changeCallback_) changeCallback_();
  }

  friend bool operator==(const MutableDocument &a, const MutableDocument &b);

private:
  // Twelve bytes a node (a long note has one a paragraph): the stamp is aligned to four only.
#pragma pack(push, 4)
  struct Attached {
    Notifier::Handle handle = 0;
    quint64 stamp = 0;
  };
#pragma pack(pop)
  static_assert(sizeof(Attached) == 12);
  int requireIndex(const DocumentPosition &position) const;
  // The index of that very node (not of an equal one), or -1.
  int indexOfNode(const DocumentNode *node) const;
  Attached attach(const DocumentNodePtr &node);
  void detachAt(int index);
  // Positions of the nodes by key, in an open-addressed table of positions in nodes_ (each
  // checked against its node's key): four bytes a slot, where a long note has a node a paragraph.
  class KeyIndex {
  public:
    // Forgets every entry and indexes every node.
    void rebuild(const QList<DocumentNodePtr> &nodes);
    // The position of a node with that key, or -1.
    int find(const QList<DocumentNodePtr> &nodes, const QUuid &key) const;
    // The nodes [index, index + removed) were replaced by those now at [index, index + added).
    void splice(const QList<DocumentNodePtr> &nodes, int index, int removed, int added);

  private:
    static constexpr int kEmpty = -1, kGone = -2;
    // Indexes the node at `position`; of two nodes with one key, the later in the list is found.
    void put(const QList<DocumentNodePtr> &nodes, int position);
    std::vector<int> slots_;
    int used_ = 0, gone_ = 0;
  };
  void forwardNodeChange(const DocumentNode *node);
  void structureChanged();
  void notifyOf(const DocumentNode *node);

  QList<DocumentNodePtr> nodes_;
  KeyIndex index_;
  std::vector<Attached> attached_;  // beside nodes_: the listener on each node and its stamp
  std::function<void()> changeCallback_;
  const DocumentNode *changingNode_ = nullptr;
  quint64 revision_ = 0;
  quint64 structureRevision_ = 0;
};

using MutableDocumentPtr = std::shared_ptr<MutableDocument>;
