// The mind-map layer's policy set: the node bodies (the flowchart's process
// shapes and text, with one line of text), the selection with its 100 ms
// pass through no selection, the canvas tap that clears every highlight, the
// two-finger pinch handed to the note page when one finger lifts, link taps
// and drags that redraw a link where the map's geometry puts it, and the
// link attachment on a node's outline.
//
// Node editing: adding a child (colours from the branch palette or the
// parent), copying one node, folding and unfolding a subtree, and dragging a
// node onto a sibling (they trade places) or onto another node (it moves
// there with its subtree, restyled for its new level). The overlays of the
// highlighted node (frame, toolbar, text field, add-child and fold buttons,
// resize corner, symbol panel) and the deferred "Add", "Brother" and
// "Delete" of its buttons and keys.
//
// A stored map may be damaged: children listed that are absent, a child its
// parent does not list, repeated ids or a cycle. Every walk takes each id
// once and skips what is absent; deferred steps hold ids and look them up
// when they run, so they do nothing for a node gone meanwhile.
#pragma once
#include "diagram_editor/policy/layer_policy_set.h"

#include <QTimer>

class MindComponentData;

class MindPolicySet : public LayerPolicySet {
  Q_OBJECT
public:
  explicit MindPolicySet(QObject *parent = nullptr);

  // Delays of the deferred steps in ms (tests shorten them).
  static inline int modifyDelay = 100;

  // Kinds of the child widgets the overlays ask the canvas for.
  static inline const QString kTextKind = QStringLiteral("mindText");
  static inline const QString kCornerKind = QStringLiteral("mindCorner");
  static inline const QString kEmojiKind = QStringLiteral("emojiPanel");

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

  // ---- node editing -------------------------------------------------------

  // A new child appended to the parent's children and linked to it; its
  // colours come from the branch palette (parent at level 1) or the parent's
  // child and line colours. The provisional position is replaced by the
  // next layout. Returns the new id.
  QString addChildComponent(ComponentData &parent);
  // A childless copy of the node, appended last among its siblings and
  // linked to their parent (absent: no link). Returns the new id.
  QString duplicate(const ComponentData &node);
  // Shows (hides) the whole subtree below the node and marks every record
  // in it open (closed); the model notifies. Nothing for an absent id.
  void openComponentChildren(const QString &id);
  void closeComponentChildren(const QString &id);
  // Whether `id` is in `list` or anywhere below the listed nodes.
  bool isChildContains(const QStringList &list, const QString &id) const;
  // Restyles a node moved under `newParent` and its subtree for their new
  // levels (size class, colours, link styles). `node` still has its old level.
  void updateLevel(ComponentData &node, const ComponentData &newParent);

  // ---- taps and drags on a node --------------------------------------------

  // Clears the highlights, selects and highlights the node.
  void onComponentTap(const QString &componentId) override;
  // A drag: the node follows the pointer alone; the nearest other node
  // (not below it) becomes the drop target, highlighted, before each step and
  // where the node is let go. At the end the node trades places with a target
  // among its siblings, or moves under the target with its subtree; either
  // way the map is laid out again.
  void onComponentScaleStart(const QString &componentId, const ScaleStartDetails &details) override;
  void onComponentScaleUpdate(const QString &componentId, const ScaleUpdateDetails &details) override;
  void onComponentScaleEnd(const QString &componentId) override;
  const std::optional<QPointF> &dragStartPosition() const { return dragStartPosition_; }
  const std::optional<QPointF> &lastFocalPoint() const { return lastFocalPoint_; }
  const std::optional<QString> &dropTarget() const { return dropTarget_; }

  // ---- overlays of the highlighted node -------------------------------------

  // Frame, toolbar, add-child and fold buttons as items; the text field,
  // the resize corner and the symbol panel as widgets (kinds above).
  Descriptors showCustomWidgetWithComponentDataOver(const BuildContext &context, const ComponentData &component) override;

  // "Add", "Brother" or "Delete" on the node, modifyDelay ms later; any
  // other action does nothing.
  void modifyComp(const QString &componentId, const QString &action);
  // The same at once.
  void modifyNow(const QString &componentId, const QString &action);
  // Lays the map out again from the root.
  void updateChildPosition();
  // The text field's focus: on losing it, the canvas focus node (the page)
  // takes the focus unless it has it.
  void onFocusChange(bool hasFocus);
  // The symbol panel closes and the node's highlight goes.
  void closeCallBack(const QString &componentId);

  // The toolbar's copy button: the copy becomes the selected, highlighted node.
  void copyNode(const QString &componentId);
  // The symbol button: opens or closes the panel, placed by the node.
  void toggleEmojiPanel(const QString &componentId);
  bool isEmojiPanelOpen() const { return isEmojiPanelOpen_; }
  QPointF emojiPanelPosition() const { return emojiPanelPosition_; }
  // The fold button: folds or unfolds the node's children, then lays out.
  void toggleChildren(const QString &componentId);
  // The resize corner: the node's width changes by dx (never below its
  // minimum), then the map is laid out.
  void resizeNodeWidth(const QString &componentId, double dx);
  // The text field's change: the record takes the text and the node
  // notifies; when the measured width + 26 differs from the node's width
  // the node is resized (never below its minimum) and the map laid out.
  void setNodeText(const QString &componentId, const QString &text);
  // A symbol picked in the panel: put in front of the text, the node
  // widened to it (no layout), then the panel closes.
  void putSymbol(const QString &componentId, const QString &symbol);

  // The node's record, none when absent or not a mind-map record.
  MindComponentData *record(const QString &componentId) const;
  ComponentData *component(const QString &componentId) const;

private:
  void showLinkJoints(const QString &linkId);
  void relayLinkEnds(const QString &linkId);
  void setChildrenShown(const QString &id, bool shown);
  // To the front, the old node's highlight off, the new one selected and highlighted, layout.
  void focusNewNode(const QString &oldId, const QString &newId);
  void clearDrag();
  // The node nearest to where the dragged node `d` is now (not below it)
  // becomes the drop target, unless that is `d` itself.
  void findDropTarget(const ComponentData &d);
  // The node's width set to its text's measured width + 26 when that
  // differs; false when nothing was asked.
  bool fitWidth(ComponentData &node, const MindComponentData &record);

  std::optional<int> linkSegmentIndex_;
  QTimer selectTimer_;
  QString pendingSelection_;
  std::optional<QPointF> dragStartPosition_;
  std::optional<QPointF> lastFocalPoint_;
  std::optional<QString> dropTarget_;
  std::optional<QPointF> searchedAt_;  // where the dragged node last looked for a target
  bool isEmojiPanelOpen_ = false;
  QPointF emojiPanelPosition_;
};
