// The overlays of a highlighted mind-map node and the actions behind them.
#include "base/focus_node.h"
#include "base/guarded.h"
#include "diagram_editor/utils/frame_item.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/policy/node_text_size.h"
#include "mind_editor/look/option_icon_look.h"

#include <QLoggingCategory>
#include <QPainter>

Q_DECLARE_LOGGING_CATEGORY(lcMindPolicy)

namespace {

// The node with this id gets no tool row and no fold button, and deleting it, copying it or adding
// a sibling to it is refused in the actions as well.
const QString kRootId = QStringLiteral("111111");
constexpr QRgb kFrameRed = 0xFFF44336;

// The colour scheme's roles the buttons use.
struct Scheme {
  QRgb surface, secondary, onSecondary;
};
// The surface colour contrasts with both fills: white on the dark circles in dark mode, black on
// white ones otherwise.
Scheme schemeOf(const BuildContext &context) {
  if (context.dark) return {0xFFFFFFFF, 0xFF1E1E1E, 0xFF202020};
  return {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
}

DisplayItem button(QPointF topLeft, OptionIconLook look, QRgb surface, std::function<void()> onPressed) {
  DisplayItem item;
  item.box = QRectF(topLeft, QSizeF(look.size, look.size));
  item.tooltip = look.tooltip;
  item.cursor = Qt::PointingHandCursor;
  const double r = look.size / 2;
  // Only the circle takes the press, not its box: at size 26 the radius is 13, so the box's
  // corner, about 18.4 from the centre, misses while the middle of an edge just hits.
  item.hit = [r](QPointF p) { return QLineF(p, QPointF(r, r)).length() <= r; };
  item.paint = [look = std::move(look), surface](QPainter &p, QSizeF) { option_icon::paint(p, look, surface); };
  item.onTap = std::move(onPressed);
  return item;
}

}  // namespace

// Builds what is drawn over one highlighted node; any other node gets an empty result. The items
// hold the node's id rather than the node, and their presses go back through this set's actions,
// which look the node up again.
Descriptors MindPolicySet::showCustomWidgetWithComponentDataOver(const BuildContext &context, const ComponentData &c) {
  Descriptors d;
  if (!c.hasDynamicData() || !c.dynamicData().isHighlightVisible()) return d;
  // False while a connection is being made and for junctions: then only the frame is shown, and
  // the symbol panel if it is open.
  const bool q = !isReadyToConnect && c.type != QStringLiteral("junction");
  const bool isRoot = c.id == kRootId;
  const CanvasStateReader &state = *canvasReader().state;
  const QPointF v = state.toCanvasCoordinates(c.position);
  // Both corners are converted, so the box follows the zoom, while the button offsets added later
  // are plain canvas distances and stay the same at any scale.
  const QPointF end = state.toCanvasCoordinates(c.position + QPointF(c.size.width(), c.size.height()));
  const QRectF box(v, end);
  const Scheme scheme = schemeOf(context);
  const QString id = c.id;
  // Turns null when the set is destroyed, so a button pressed after that does nothing.
  QPointer<MindPolicySet> self(this);
  // Wraps an action taking a node id into a guarded press handler, with the id held by value.
  auto act = [self, id](void (MindPolicySet::*op)(const QString &)) {
    return guard(lcMindPolicy, "node button", [self, id, op] {
      if (self) (self.data()->*op)(id);
    });
  };

  if (q && !isRoot) {
    // The row starts 20 left of the node and 36 above it, leaving a gap of 10 under the 26 high
    // buttons. A step of 38 puts the three at -20, 18 and 56 from the node's left edge.
    const QPointF anchor = v + QPointF(-20, -36);
    const std::array<std::pair<MindGlyph, QString>, 3> tools{{{MindGlyph::deleteForever, QStringLiteral("删除(delete)")},
                                                              {MindGlyph::copy, QStringLiteral("复制")},
                                                              {MindGlyph::smile, QStringLiteral("符号标记")}}};
    for (size_t i = 0; i < tools.size(); ++i) {
      OptionIconLook look;
      look.color = scheme.onSecondary;
      look.size = 26;
      look.tooltip = tools[i].second;
      look.glyph = tools[i].first;
      look.iconSize = 16;
      std::function<void()> onPressed;
      if (i == 0) {
        onPressed = guard(lcMindPolicy, "delete button", [self, id] {
          if (self) self->modifyComp(id, QStringLiteral("Delete"));
        });
      } else if (i == 1) {
        onPressed = act(&MindPolicySet::copyNode);
      } else {
        onPressed = act(&MindPolicySet::toggleEmojiPanel);
      }
      d.items.push_back(button(anchor + QPointF(double(i) * (26 + 12), 0), look, scheme.surface, std::move(onPressed)));
    }
  }
  // Uses the position stored by toggleEmojiPanel, so the open panel does not follow a node that
  // moves afterwards.
  if (isEmojiPanelOpen_) d.widgets.push_back({kEmojiKind, id, QRectF(emojiPanelPosition_, QSizeF(374, 250))});
  d.items.push_back(frame_item::make(box, kFrameRed));
  if (!q) return d;
  d.widgets.push_back({kTextKind, id, box});

  const QString direction = c.direction;
  // Any direction other than down or left is treated as right.
  const bool down = direction == QLatin1StringView("down"), left = direction == QLatin1StringView("left");
  const QPointF bottomCentre(box.center().x(), box.bottom());
  const double midY = box.center().y();
  {
    OptionIconLook look;
    look.color = scheme.secondary;
    look.size = 22;
    look.tooltip = QStringLiteral("添加子主题");
    look.glyph = MindGlyph::addCircle;
    look.iconSize = 22;
    look.isShadow = false;
    // On the side where the children grow: 2 below or to the right of the box, or starting 28 to
    // its left, so that the 22 wide button ends 6 short of it.
    const QPointF at = down ? bottomCentre + QPointF(-12, 2)
                            : left ? QPointF(box.left() - 28, midY - 12) : QPointF(box.right() + 2, midY - 12);
    d.items.push_back(button(at, look, scheme.surface, guard(lcMindPolicy, "add button", [self, id] {
                               if (self) self->modifyComp(id, QStringLiteral("Add"));
                             })));
  }
  // The fold button sits beyond the add button: downwards and to the right that one covers 2 to 24
  // from the box, and this one starts at 26.
  if (!isRoot && !c.childrenIds.isEmpty()) {
    const bool open = c.dynamicData().isChildrenOpen();
    OptionIconLook look;
    look.color = scheme.onSecondary;
    look.size = 18.5;
    look.tooltip = open ? QStringLiteral("收起子主题") : QStringLiteral("展开子主题");
    look.iconSize = 14;
    // The chevron points back to the node while the children are open and away from it while they
    // are folded.
    if (down) look.glyph = open ? MindGlyph::chevronUp : MindGlyph::chevronDown;
    else if (left) look.glyph = open ? MindGlyph::chevronRight : MindGlyph::chevronLeft;
    else look.glyph = open ? MindGlyph::chevronLeft : MindGlyph::chevronRight;
    const QPointF at = down ? bottomCentre + QPointF(-9, 26)
                            : left ? QPointF(box.left() - 45, midY - 9) : QPointF(box.right() + 26, midY - 9);
    d.items.push_back(button(at, look, scheme.surface, act(&MindPolicySet::toggleChildren)));
  }
  // A 24 x 24 square centred on the node's bottom right corner.
  d.widgets.push_back({kCornerKind, id, QRectF(end - QPointF(12, 12), QSizeF(24, 24))});
  return d;
}

// ---- actions ----------------------------------------------------------------

// A timer of this set's own, so that the pending step is seen as this set's work.
void MindPolicySet::modifyComp(const QString &componentId, const QString &action) {
  // The action runs from the event loop after the delay, once the press that asked for it has
  // returned, so the overlay is not changed under its own handler. As a child of this set the
  // timer goes with it, and a pending action is then dropped.
  auto *timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, guard(lcMindPolicy, "node action", [this, timer, componentId, action] {
            // Released first, so the timer goes even if the action throws. deleteLater defers the
            // deletion until the timer's own signal has been handled.
            timer->deleteLater();
            modifyNow(componentId, action);
          }));
  timer->start(modifyDelay);
}

void MindPolicySet::modifyNow(const QString &componentId, const QString &action) {
  // The node may have been removed during the delay.
  ComponentData *n = component(componentId);
  if (!n) return;
  if (action == QLatin1StringView("Add")) {
    // A folded node is opened first so that the new child shows. The node is then looked up again,
    // because opening notifies listeners.
    openComponentChildren(componentId);
    n = component(componentId);
    if (!n) return;
    focusNewNode(componentId, addChildComponent(*n));
  } else if (action == QLatin1StringView("Brother")) {
    if (componentId == kRootId || !n->parentId) return;
    ComponentData *parent = component(*n->parentId);
    if (!parent) return;
    // The sibling is made as a child of the parent, so it goes to the end of the parent's list,
    // not next to this node.
    focusNewNode(componentId, addChildComponent(*parent));
  } else if (action == QLatin1StringView("Delete")) {
    // The root has no delete button, but the action is refused here too for other callers.
    if (componentId == kRootId) return;
    canvasWriter().model->removeComponentAndChildren(componentId);
    hideComponentOption();
    updateChildPosition();
  }
}

// Hands the selection from the old node to the new one and then lays out the map, which replaces
// the rough position given at creation. A new node that is already gone leaves everything as it
// was.
void MindPolicySet::focusNewNode(const QString &oldId, const QString &newId) {
  if (!component(newId)) return;
  canvasWriter().model->moveComponentToTheFront(newId);
  // The old node may have gone while the new one was being added.
  if (component(oldId)) hideComponentHighlight(oldId);
  showComponentOption(newId);
  highlightComponent(newId);
  updateChildPosition();
}

void MindPolicySet::updateChildPosition() { canvasWriter().model->layOutMindMap(); }

// When focus is lost it is handed back to the canvas, unless the canvas already has it.
void MindPolicySet::onFocusChange(bool hasFocus) {
  if (hasFocus) return;
  auto *node = qobject_cast<FocusNode *>(canvasFocusNode());
  if (node && !node->hasFocus()) node->requestFocus();
}

void MindPolicySet::closeCallBack(const QString &componentId) {
  isEmojiPanelOpen_ = false;
  // The panel is closed and the canvas refreshed even when the node no longer exists.
  if (component(componentId)) hideComponentHighlight(componentId);
  canvasWriter().state->updateCanvasState();
}

void MindPolicySet::copyNode(const QString &componentId) {
  const ComponentData *n = component(componentId);
  if (!n || componentId == kRootId) return;
  // The copy becomes the highlighted node, so copying again from its button copies the copy.
  focusNewNode(componentId, duplicate(*n));
}

void MindPolicySet::toggleEmojiPanel(const QString &componentId) {
  const ComponentData *n = component(componentId);
  if (!n) return;
  isEmojiPanelOpen_ = !isEmojiPanelOpen_;
  // Taken from where the node is at this moment. The offset is added after the conversion, so it
  // does not grow with the zoom.
  emojiPanelPosition_ = canvasReader().state->toCanvasCoordinates(n->position) + QPointF(56, 66);
  canvasWriter().state->updateCanvasState();
}

void MindPolicySet::toggleChildren(const QString &componentId) {
  const MindComponentData *r = record(componentId);
  if (!r) return;
  // The node's own record decides the direction, and the layout follows because the set of shown
  // nodes has changed.
  if (r->isChildrenOpen()) closeComponentChildren(componentId);
  else openComponentChildren(componentId);
  updateChildPosition();
}

void MindPolicySet::resizeNodeWidth(const QString &componentId, double dx) {
  if (!component(componentId)) return;
  // The drag distance is divided by the zoom to get map units: 10 at a scale of 2 widens the node
  // by 5.
  canvasWriter().model->resizeYComponent(componentId, QPointF(dx, 0) / canvasReader().state->scale());
  updateChildPosition();
}

// Brings the node's width to what its text needs and returns whether it changed, so that a caller
// can skip the layout. The difference may be negative: a node 140 wide whose text fits in 120
// shrinks by 20.
bool MindPolicySet::fitWidth(ComponentData &node, const MindComponentData &r) {
  const double measured = node_text::boundingTextSize(r.text(), r.textSize(), r.textBold()).width();
  const double delta = node_text::fittingWidth(measured) - node.size.width();
  if (delta == 0) return false;
  node.resizeYDelta(QPointF(delta, 0));
  return true;
}

void MindPolicySet::setNodeText(const QString &componentId, const QString &text) {
  ComponentData *n = component(componentId);
  MindComponentData *r = record(componentId);
  if (!n || !r) return;
  r->setText(text);
  n->notifyListeners();
  // Looked up again because a listener may have removed the node or replaced its record.
  n = component(componentId);
  r = record(componentId);
  if (n && r && fitWidth(*n, *r)) updateChildPosition();
}

void MindPolicySet::putSymbol(const QString &componentId, const QString &symbol) {
  ComponentData *n = component(componentId);
  MindComponentData *r = record(componentId);
  if (!n || !r) return;
  // The symbol goes in front of the text, so one added later stands before the earlier ones.
  r->setText(symbol + r->text());
  n->notifyListeners();
  n = component(componentId);
  r = record(componentId);
  if (n && r) fitWidth(*n, *r);
  // Closes the panel and takes the highlight off the node, since the choice has been made.
  closeCallBack(componentId);
}
