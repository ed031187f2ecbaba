// The mind-map layer's policy set: the node bodies (the flowchart's process
// shapes and text, with one line of text), the selection with its 100 ms
// pass through no selection, the canvas tap that clears every highlight, the
// two-finger pinch handed to the note page when one finger lifts, link taps
// and drags that redraw a link where the map's geometry puts it, and the
// link attachment on a node's outline. Node editing, dragging and overlays
// come with the mind-map editor.
#pragma once
#include "diagram_editor/policy/layer_policy_set.h"

#include <QTimer>

class MindPolicySet : public LayerPolicySet {
  Q_OBJECT
public:
  explicit MindPolicySet(QObject *parent = nullptr);

  // The body of the node's type; none for other types. A "text" node with
  // no text gets "文本" (kept, saved with the layer).
  std::optional<DisplayItem> showComponentBody(ComponentData &component, bool isMenu = false) override;

  // Selects the node. With another node selected, the page is first
  // rebuilt without a selection and the node follows 100 ms later; a newer
  // selection replaces one still pending.
  void showComponentOption(const QString &componentId);
  bool isSelectionPending() const { return selectTimer_.isActive(); }

  // Deselects and removes every highlight.
  void onCanvasTap() override;

  // Link joints of the tapped link; a drag on a link recomputes the links of
  // both its ends instead of moving it.
  void onLinkTapUp(const QString &linkId, const TapUpDetails &details) override;
  void onLinkScaleStart(const QString &linkId, const ScaleStartDetails &details) override;
  void onLinkScaleUpdate(const QString &linkId, const ScaleUpdateDetails &details) override;
  std::optional<int> linkSegmentIndex() const { return linkSegmentIndex_; }

  // On the node's outline (see mind_geometry::linkEndpointAlignment).
  QPointF getLinkEndpointAlignment(const ComponentData &component, QPointF point) override;

  bool isEmojiPanelOpen = false;
  QPointF emojiPanelPosition;

private:
  void showLinkJoints(const QString &linkId);
  void relayLinkEnds(const QString &linkId);

  std::optional<int> linkSegmentIndex_;
  QTimer selectTimer_;
  QString pendingSelection_;
};
