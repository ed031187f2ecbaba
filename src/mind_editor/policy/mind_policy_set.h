// The mind-map layer's policy set. For now it adds to the shared layer set
// the emoji panel's state and node bodies (the flowchart's process shapes
// and text with one line of text); the gestures, layout and overlays come
// with the mind-map editor.
#pragma once
#include "diagram_editor/policy/layer_policy_set.h"

class MindPolicySet : public LayerPolicySet {
  Q_OBJECT
public:
  explicit MindPolicySet(QObject *parent = nullptr);

  std::optional<DisplayItem> showComponentBody(ComponentData &component, bool isMenu = false) override;

  bool isEmojiPanelOpen = false;
  QPointF emojiPanelPosition;
};
