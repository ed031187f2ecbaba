/*
 * Sets up the mind map's view with a SimpleMindEditor as host and its content size.
 */
#include "mind_editor/widget/mind_map.h"

#include "mind_editor/widget/simple_mind_editor.h"

MindMap::MindMap(DiagramEditorContext &context, MindPolicySet &, double width, double height, QWidget *parent)
    : LayerView(parent) {
  setHost(new SimpleMindEditor(context, this));
  setContentSize(width, height);
}
