/*
 * Reads the block type from the metadata; a missing key or another value type gives nullopt.
 */
#include "rich_editor/default_editor/paragraph.h"

std::optional<Attribution> ParagraphNode::blockType() const {
  const auto it = metadata().find(blockTypeKey);
  if (it == metadata().end() || it->metaType() != QMetaType::fromType<Attribution>()) return std::nullopt;
  return it->value<Attribution>();
}
