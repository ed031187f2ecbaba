/*
 * Turns a document's header paragraphs into a list, hands that list to the editor when the bar
 * opens, and later moves the caret and page to a chosen entry. Only the node id links the two
 * steps: selectTitle looks it up in the live document, so edits made while the bar is open cannot
 * leave it with a stale node.
 */
#include "editor/outline.h"

#include "base/guarded.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/paragraph.h"

#include <QTimer>

namespace outline {
QList<QVariantMap> entries(const MutableDocument &document) {
  QList<QVariantMap> list;
  for (const DocumentNodePtr &node : document.nodes()) {
    const auto *p = dynamic_cast<const ParagraphNode *>(node.get());
    if (!p) continue;
    const std::optional<Attribution> type = p->blockType();
    if (!type) continue;
    const QString id = type->id();
    // "header" plus one digit is 7 characters: "header3" gives level 3, "header12" is too long,
    // and a non-digit gives -1, which the range check drops.
    if (!id.startsWith(QLatin1String("header")) || id.size() != 7) continue;
    const int level = id.at(6).digitValue();
    if (level < 1 || level > 6) continue;
    list.append({{QStringLiteral("indent"), level},
                 {QStringLiteral("text"), p->text()->text()},
                 {QStringLiteral("id"), p->id()}});
  }
  return list;
}

void openOutlineView(EditorMachine &editor, bool open, std::function<void()> focusSearch) {
  if (open) {
    const QList<QVariantMap> list =
        editor.note().documentEditor ? entries(editor.note().documentEditor->document()) : QList<QVariantMap>{};
    editor.setIsSearchBarShow(true, list);
    // The editor is the timer's context, so the callback is dropped if the editor is destroyed
    // first. Closing the bar does not cancel it.
    if (focusSearch)
      QTimer::singleShot(searchFocusDelay, &editor, [fn = std::move(focusSearch)] {
        guarded(lcEditor, "search focus", fn);
      });
  } else {
    editor.setIsSearchBarShow(false);
  }
}

bool selectTitle(EditorMachine &editor, const QString &id) {
  const std::shared_ptr<EditContext> context = editor.note().editContext;
  if (!context || id.isEmpty()) return false;
  // The cast is null both for a missing node and for one that holds no text.
  if (!std::dynamic_pointer_cast<TextNode>(context->editor().document().getNodeById(id))) return false;
  context->operations().addSelection(id, 0, 0);
  DocumentLayout *layout = context->documentLayout();
  const std::optional<DocumentSelection> selection = context->composer().selection();
  const std::optional<QRectF> rect = layout && selection ? layout->getRectForPosition(selection->base) : std::nullopt;
  // Without a layout or a rectangle the caret is already placed, so the result is still true; only
  // the scroll is left out.
  if (!rect) return true;
  // A heading at 1200 scrolls to 900, one at 120 to 0.
  const double y = std::max(0.0, rect->top() - kScrollAbove);
  if (y != editor.geometry().position) editor.setPositionY(y, true);
  return true;
}
}  // namespace outline
