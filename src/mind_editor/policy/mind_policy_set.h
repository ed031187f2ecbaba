// The mind-map layer's policy set. For now it adds to the shared layer set
// the emoji panel's state; the gestures, layout, bodies and overlays come
// with the mind-map editor.
#pragma once
#include "diagram_editor/policy/layer_policy_set.h"

class MindPolicySet : public LayerPolicySet {
  Q_OBJECT
public:
  explicit MindPolicySet(QObject *parent = nullptr);

  bool isEmojiPanelOpen = false;
  QPointF emojiPanelPosition;
};
