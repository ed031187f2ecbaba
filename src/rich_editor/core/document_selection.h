// Where the caret is and what is selected: a position inside one node, a
// position in the document (node id + node position), a selection (base and
// extent; the caret is drawn at the extent), a node's share of a selection and
// an ordered range. All are immutable values compared by value.
#pragma once
#include <QString>
#include <optional>

class MutableDocument;

enum class TextAffinity { upstream, downstream };

// A position inside one node: a text offset with affinity (text nodes), or the
// single position of a whole block (rule, image, file, table).
class NodePosition {
public:
  bool isText() const { return kind_ == Kind::text; }
  bool isBinary() const { return kind_ == Kind::binary; }
  int offset() const { return offset_; }  // text positions only
  TextAffinity affinity() const { return affinity_; }
  QString typeName() const;
  QString toString() const;

  friend bool operator==(const NodePosition &a, const NodePosition &b) {
    if (a.kind_ != b.kind_) return false;
    return a.kind_ == Kind::binary || (a.offset_ == b.offset_ && a.affinity_ == b.affinity_);
  }
  friend bool operator!=(const NodePosition &a, const NodePosition &b) { return !(a == b); }

protected:
  enum class Kind { text, binary };
  NodePosition(Kind kind, int offset, TextAffinity affinity) : kind_(kind), offset_(offset), affinity_(affinity) {}
  Kind kind_;
  int offset_;
  TextAffinity affinity_;
};

class TextNodePosition : public NodePosition {
public:
  explicit TextNodePosition(int offset, TextAffinity affinity = TextAffinity::downstream)
      : NodePosition(Kind::text, offset, affinity) {}
};

// Every BinaryNodePosition equals every other.
class BinaryNodePosition : public NodePosition {
public:
  BinaryNodePosition() : NodePosition(Kind::binary, 0, TextAffinity::downstream) {}
};

// A selection inside one node.
class NodeSelection {
public:
  bool isText() const { return kind_ == Kind::text; }
  bool isBinary() const { return kind_ == Kind::binary; }
  int baseOffset() const { return base_; }
  int extentOffset() const { return extent_; }
  int start() const { return base_ < extent_ ? base_ : extent_; }
  int end() const { return base_ < extent_ ? extent_ : base_; }
  TextAffinity affinity() const { return affinity_; }
  bool isDirectional() const { return directional_; }
  bool isCollapsed() const { return base_ == extent_; }
  QString toString() const;

  friend bool operator==(const NodeSelection &a, const NodeSelection &b) {
    if (a.kind_ != b.kind_) return false;
    return a.kind_ == Kind::binary || (a.base_ == b.base_ && a.extent_ == b.extent_ && a.affinity_ == b.affinity_ &&
                                       a.directional_ == b.directional_);
  }
  friend bool operator!=(const NodeSelection &a, const NodeSelection &b) { return !(a == b); }

protected:
  enum class Kind { text, binary };
  NodeSelection(Kind kind, int base, int extent, TextAffinity affinity, bool directional)
      : kind_(kind), base_(base), extent_(extent), affinity_(affinity), directional_(directional) {}
  Kind kind_;
  int base_, extent_;
  TextAffinity affinity_;
  bool directional_;
};

class TextNodeSelection : public NodeSelection {
public:
  TextNodeSelection(int baseOffset, int extentOffset, TextAffinity affinity = TextAffinity::downstream,
                    bool isDirectional = false)
      : NodeSelection(Kind::text, baseOffset, extentOffset, affinity, isDirectional) {}
  static TextNodeSelection collapsed(int offset) { return TextNodeSelection(offset, offset); }
};

// Every BinarySelection equals every other.
class BinarySelection : public NodeSelection {
public:
  BinarySelection() : NodeSelection(Kind::binary, 0, 0, TextAffinity::downstream, false) {}
  NodePosition position() const { return BinaryNodePosition(); }
};

struct DocumentPosition {
  QString nodeId;
  NodePosition nodePosition = BinaryNodePosition();

  DocumentPosition copyWith(const NodePosition &position) const { return {nodeId, position}; }
  QString toString() const;
  friend bool operator==(const DocumentPosition &a, const DocumentPosition &b) {
    return a.nodeId == b.nodeId && a.nodePosition == b.nodePosition;
  }
  friend bool operator!=(const DocumentPosition &a, const DocumentPosition &b) { return !(a == b); }
};

struct DocumentSelection {
  DocumentPosition base;
  DocumentPosition extent;

  // A caret: both ends at one position.
  static DocumentSelection collapsed(const DocumentPosition &position) { return {position, position}; }
  bool isCollapsed() const { return base == extent; }
  DocumentSelection copyWith(std::optional<DocumentPosition> newBase = std::nullopt,
                             std::optional<DocumentPosition> newExtent = std::nullopt) const {
    return {newBase ? *newBase : base, newExtent ? *newExtent : extent};
  }
  // The collapsed selection at the end that comes first / last in the document.
  DocumentSelection collapseUpstream(const MutableDocument &document) const;
  DocumentSelection collapseDownstream(const MutableDocument &document) const;
  QString toString() const;

  friend bool operator==(const DocumentSelection &a, const DocumentSelection &b) {
    return a.base == b.base && a.extent == b.extent;
  }
  friend bool operator!=(const DocumentSelection &a, const DocumentSelection &b) { return !(a == b); }
};

// One node's share of a document selection, as the layout hands it to the view.
struct DocumentNodeSelection {
  QString nodeId;
  NodeSelection selection = BinarySelection();
  bool hasExtent = false;  // not compared

  QString toString() const;
  friend bool operator==(const DocumentNodeSelection &a, const DocumentNodeSelection &b) {
    return a.nodeId == b.nodeId && a.selection == b.selection;
  }
};

struct DocumentRange {
  DocumentPosition start;
  DocumentPosition end;
  QString toString() const;
  friend bool operator==(const DocumentRange &a, const DocumentRange &b) { return a.start == b.start && a.end == b.end; }
};

// What a press of the pointer selects.
enum class SelectionType { position, word, paragraph };
