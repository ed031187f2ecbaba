/*
 * Turns the canvas's overlay requests into the node's text field, resize corner or symbol panel,
 * chosen by the request's kind.
 */
#include "mind_editor/widget/mind_overlay_widgets.h"

#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/emoji_panel.h"
#include "mind_editor/widget/mind_component_text.h"
#include "mind_editor/widget/resize_corner.h"

#include <QPointer>

namespace mind_overlays {

DiagramEditorCanvas::WidgetFactory widgetFactory(MindPolicySet &policy) {
  // The returned factory may outlive the policy set; the guarded pointer is then null and a
  // request gets no widget.
  QPointer<MindPolicySet> set(&policy);
  return [set](const WidgetRequest &request, QWidget *parent) -> QWidget * {
    if (!set) return nullptr;
    if (request.kind == MindPolicySet::kTextKind) {
      auto *text = new MindComponentText(*set, request.id, parent);
      text->lower();  // the corner and the panel lie above it
      return text;
    }
    if (request.kind == MindPolicySet::kCornerKind) return new ResizeCorner(*set, request.id, parent);
    if (request.kind == MindPolicySet::kEmojiKind) return new EmojiPanel(*set, request.id, parent);
    return nullptr;
  };
}

}  // namespace mind_overlays
