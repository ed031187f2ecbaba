// korvane-page's table actions and the "blocks" of its JSON line.
//   --cell R,C                   a click at the centre of cell R, C (from 0) of
//                                the first table block; waits until the field
//                                over it has the focus
//   --table-tool col|row I TIP   selects the first table block with a click on
//                                its frame when it is not selected, clicks
//                                column or row tool I (column tool I = the
//                                column count: the alignment tool), then the
//                                popup entry whose tooltip is TIP
#pragma once
#include "base/json_util.h"

#include "rich_editor/core/document_node.h"

#include <QString>
#include <optional>
#include <vector>

class RichEditor;
class QWidget;

namespace table_actions {
// Runs one action; the error names what was missing (exit 2).
std::optional<QString> clickCell(RichEditor &editor, int row, int column);
std::optional<QString> useTool(RichEditor &editor, const QString &kind, int index, const QString &tooltip);
// The block nodes (tables, pictures and videos, files, rules) in document order.
std::vector<DocumentNodePtr> blockNodes(RichEditor &editor);
// One entry per block node in document order; tables with their measures,
// media blocks as media_actions.h describes them.
// Rectangles are in the pixels of the window showing the editor.
OJson blocks(RichEditor &editor);
}  // namespace table_actions
