/*
 * Gives nodes their ids in two forms, a key for lookup and a text spelled on demand, and answers
 * the position questions of nodes selected only as a whole.
 */
#include "rich_editor/core/document_node.h"

#include <stdexcept>

namespace {
void requireBinary(const NodePosition &p, const char *which) {
  if (!p.isBinary())
    throw std::runtime_error((QStringLiteral("Expected a BinaryNodePosition for %1 but received a ").arg(which) +
                              p.typeName())
                                 .toStdString());
}

// Whether the id is a uuid as DocumentEditor::createNodeId() spells it: 36
// characters, lower-case digits.
bool spellsUuid(QStringView id) {
  if (id.size() != 36) return false;
  for (qsizetype i = 0; i < 36; ++i) {
    const char16_t c = id[i].unicode();
    // The four index tests together choose between expecting a hyphen and expecting a hex digit.
    if (i == 8 || i == 13 || i == 18 || i == 23 ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
      return false;
  }
  return true;
}
}  // namespace

QUuid nodeKeyOf(QStringView id) {
  // An upper-case uuid takes the digest path, since id() would spell its key in lower case.
  if (spellsUuid(id)) return QUuid::fromString(id);
  static const QUuid kNamespace = QUuid::fromString(u"5c6f2a0e-8f3b-4d7a-9e1c-3b2d4a6f8e10");
  return QUuid::createUuidV5(kNamespace, id.toString());
}

NodeId::NodeId(QString text) : key_(nodeKeyOf(text)) {
  // A null text_ tells DocumentNode to spell the id from the key, so a null input is stored as an
  // empty, non-null string.
  if (!spellsUuid(text)) text_ = text.isNull() ? QStringLiteral("") : std::move(text);
}

NodeId NodeId::fresh() {
  NodeId id;
  id.key_ = QUuid::createUuid();
  return id;
}

const QString &DocumentNode::id() const {
  if (const QString *id = id_.load(std::memory_order_acquire)) return *id;
  const QString *made = new QString(key_.toString(QUuid::WithoutBraces));
  const QString *none = nullptr;
  // Threads may race here: one stores its string, and a loser finds that string in none. The
  // stored one lives until the node is destroyed, so returned references stay valid.
  if (id_.compare_exchange_strong(none, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another thread spelled it first
  return *none;
}

NodePosition BlockNode::selectUpstreamPosition(const NodePosition &position1, const NodePosition &position2) const {
  requireBinary(position1, "position1");
  requireBinary(position2, "position2");
  // Both are binary here and therefore equal, so either would do.
  return position1;
}

NodePosition BlockNode::selectDownstreamPosition(const NodePosition &position1, const NodePosition &position2) const {
  requireBinary(position1, "position1");
  requireBinary(position2, "position2");
  return position1;
}

NodeSelection BlockNode::computeSelection(const NodePosition &, const NodePosition &) const { return BinarySelection(); }

void BlockNode::requireBinarySelection(const NodeSelection &selection, const char *kind) const {
  if (!selection.isBinary())
    throw std::runtime_error(std::string(kind) + " can only copy content from a BinarySelection.");
}
