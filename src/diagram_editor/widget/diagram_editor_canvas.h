// The canvas view of one diagram layer: a custom-painted widget over a
// display list built from the layer's model, its view state and its policy
// set. Stack order (bottom up), flowchart: background items, per-component
// under items, components by z-order, links, per-component over items,
// foreground items, selection items; any other editor type: background,
// under, links, components, over, foreground. Paint and hit test walk the
// same list (hits top-down); equal z-orders are ordered by id.
//
// Rebuilds are queued: a burst of model, state, component or link
// notifications costs one rebuild. Items of a component or link are kept
// while it does not change (its text layout, its paths), and only the area
// of what changed is repainted. While a component is dragged, what the drag
// moves (components and links) is lifted: painted above all else in its own
// stack order, over the rest painted once into a drag layer; the frame after
// the drop is the stacked paint again. Gestures go through one PointerTracker to the
// item, component or link under the press, else to the canvas. Coordinates
// of the widget are canvas coordinates (no zoom: the page zooms around it).
#pragma once
#include "base/allocator.h"
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/canvas_state.h"
#include "diagram_editor/policy/policy_set.h"
#include "diagram_editor/utils/area_grid.h"
#include "diagram_editor/widget/canvas_theme.h"
#include "diagram_editor/widget/pointer_tracker.h"

#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <vector>

// A child widget that shapes its own pointer area: told where the canvas's
// items under it must still take the pointer (widget coordinates). Other
// child widgets get a mask that leaves those areas out.
class CanvasChildWidget {
public:
  virtual ~CanvasChildWidget() = default;
  virtual void setPointerHoles(const QRegion &holes) = 0;
};

class DiagramEditorCanvas : public QWidget, private PointerTracker::Sink {
  Q_OBJECT
public:
  using Trace = std::function<void(const QString &)>;
  // Makes child widgets that the policy set asks for (inline editors); the
  // canvas places them on their box and deletes them when no longer asked.
  // A widget is kept, caret and all, while its kind and id are asked for.
  using WidgetFactory = std::function<QWidget *(const WidgetRequest &, QWidget *parent)>;

  DiagramEditorCanvas(PolicySet &policy, std::shared_ptr<CanvasModel> model, std::shared_ptr<CanvasState> state,
                      QWidget *parent = nullptr, Trace trace = {});
  ~DiagramEditorCanvas() override;

  void setTheme(const CanvasTheme &theme);
  const CanvasTheme &theme() const { return theme_; }
  // The theme of the canvas `w` lies on (the default one off a canvas).
  static CanvasTheme themeAbove(const QWidget *w);
  // Called with a line for every call the canvas makes on the policy set.
  void setTrace(Trace trace) { trace_ = std::move(trace); }
  void setWidgetFactory(WidgetFactory factory);

  // Runs a pending rebuild now (every paint and query does this first).
  void flush();
  // Rebuilds everything on the next turn: for policy state that changes
  // without a notification (the grid switch).
  void refresh();

  struct Hit {
    enum class Kind { canvas, component, link, item };
    Kind kind = Kind::canvas;
    QString id;  // component or link id
  };
  // What takes a press at `point` (canvas coordinates), top-down. Looks
  // only near the point: on a large layer the components waiting far from
  // it stay waiting.
  Hit hitTest(QPointF point);
  // The display list bottom-up: "background", "component:<id>", "link:<id>",
  // "over:<id>", "foreground", "select"; hidden and empty entries left out.
  QStringList paintOrder();
  // The areas asked to repaint since the last call (widget coordinates).
  QRegion takeRepaintRegion();
  QString hoveredComponentId() const { return hovered_; }
  // Whether a rebuild is still pending or under way, or components of a
  // large layer are still being entered.
  bool isBuilding() const { return scheduled_ || rebuilding_ || !pending_.isEmpty(); }
  PointerTracker &pointerTracker() { return tracker_; }
  // The tooltip of the topmost item at `point`; empty when none.
  QString toolTipAt(QPointF point);
  // The centre of the topmost item whose tooltip is `tip`, in widget
  // coordinates; none when no shown item has it.
  std::optional<QPointF> toolTipItemCentre(const QString &tip);

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  struct ComponentEntry;
  struct LinkEntry;
  struct Target;
  struct DragLayer;
  struct LiftedRun;
  struct Slot {
    enum class Kind { background, under, component, link, over, foreground, select };
    Kind kind;
    void *entry = nullptr;  // ComponentEntry or LinkEntry
    int index = 0;          // into the canvas item lists
  };
  // The whole stack order of a large layer is many megabytes, laid out at once.
  using Slots = std::vector<Slot, allocator::LargeBlocks<Slot>>;

  // PointerTracker::Sink
  void pressed(QPointF local) override;
  void tapped(const TapUpDetails &details) override;
  void scaleStarted(const ScaleStartDetails &details) override;
  void scaleUpdated(const ScaleUpdateDetails &details) override;
  void scaleEnded(const ScaleEndDetails &details) override;
  void longPressStarted(const LongPressStartDetails &details) override;
  void longPressMoved(const LongPressMoveUpdateDetails &details) override;
  void finished() override;

  void schedule();
  // The queued rebuild alone: components of a large layer may still be
  // waiting to be entered afterwards.
  void flushRebuild();
  // Hands the areas the rebuild asked to repaint to the window system.
  void handOnRepaints();
  void onStateChanged();
  // A component or link of the model notified: its entry, if it has one, is built again.
  void recordChanged(const ComponentData *component, const LinkData *link);
  void markDirty(ComponentEntry &e);
  // Whether the layer has so many components that far ones wait to be built.
  bool isLargeLayer() const;
  void rebuild();
  void syncEntries();
  // Entries for the model's links; whether any came or went.
  bool syncLinks();
  // Builds a changed entry again, or asks for the views around an unchanged one.
  void refreshEntry(ComponentEntry &e, const BuildContext &ctx, bool stateChanged);
  void addEntry(const std::shared_ptr<ComponentData> &data);
  // Enters waiting components of a large layer: those near `region` (widget
  // pixels), else the next ones for up to `budgetMs`, else all; the stack
  // order takes them. Whether anything was done.
  bool enterPending(const QRegion *region, int budgetMs = -1);
  // Enters the waiting components near `point` (canvas coordinates): what a
  // hit, hover or tooltip there needs, never the whole layer.
  void enterPendingAt(QPointF point);
  // Enters the waiting components whose box meets `area` (canvas
  // coordinates), else the next ones for up to `budgetMs`, else all.
  bool enterWaiting(const QRectF *area, int budgetMs);
  void enterSlice();
  void rebuildCanvasItems();
  void rebuildOrder();
  // Keeps an entry's place in the area grid in step with what it paints.
  void placeInGrid(ComponentEntry &e);
  void placeInGrid(LinkEntry &e);
  // The stack order of the canvas items and of the entries that may paint
  // on `box` (canvas coordinates).
  Slots slotsNear(const QRectF &box) const;
  // Stack order: by z-order, equal ones by id.
  static bool stackedBelow(const ComponentEntry *a, const ComponentEntry *b);
  // Puts newly entered components into the stack order (laid out when next
  // walked in full).
  void mergeIntoOrder(std::vector<ComponentEntry *> entered);
  void layOutOrder();
  // The selection items' slots at the end of the stack order follow
  // select_, which held `held` items when the order was laid out.
  void replaceSelectSlots(size_t held);
  void layOutOrder(Slots &out, const std::vector<ComponentEntry *> &components,
                   const std::vector<LinkEntry *> &links) const;
  void rebuildComponent(ComponentEntry &e);
  // Whether a component of that box waits to be built: on a layer of many
  // components, one beyond a view's size around what the last paint showed.
  bool deferBuild(const QRectF &box) const;
  // Builds the waiting components that meet `region` (widget pixels), as a
  // paint of it needs them.
  void buildDeferred(const QRegion &region);
  void rebuildLink(LinkEntry &e);
  void syncWidgets();
  void repaint(const QRectF &rect);
  void repaintLink(const LinkEntry &e);
  // The item's bounds, or only the edges of a frame.
  void repaintItem(const DisplayItem &item);
  BuildContext buildContext() const;
  bool isFlowChart() const;
  QPointF toCanvas(QPointF widgetPoint) const;
  QPointF windowPoint(QPointF globalPoint) const;
  // The rebuild run and the components near `point` entered: what a look
  // at it needs.
  void prepareLookAt(QPointF point);
  // The stack order of what may take the pointer at `point`.
  Slots slotsAt(QPointF point) const;
  Target targetAt(QPointF point);
  Target findTarget(QPointF point);
  QString findToolTip(QPointF point);
  void updateHover(QPointF point);
  void setCursorShape(Qt::CursorShape shape);
  void trace(const QString &line) const;
  // Runs a policy call; a failure is logged with ids only and ends the gesture.
  template <typename Fn> void call(const char *what, const QString &id, Fn &&fn);
  void paintComponent(QPainter &p, const ComponentEntry &e) const;
  // What a paint draws: every slot in stack order; during a drag, the slots
  // that stay (still) or the lifted ones with the foreground and selection.
  enum class Pass { all, still, lifted };
  // Paints the slots of the pass meeting `region` (widget pixels); lifted
  // components from their runs' images when `runs`.
  void paintSlots(QPainter &p, const QRegion &region, Pass pass, bool runs = false);
  void paintSlot(QPainter &p, const Slot &slot);
  // A slot a lifted pass may draw (`at`, in the stack order), and the first
  // slot of the run of component slots (under, component, over) it lies in.
  struct LiftedSlot {
    size_t run = 0;  // where the slot's run of component slots starts in the stack order
    Slot slot;
  };
  // The slots a lifted pass may draw, in stack order: the canvas items, the
  // lifted links and the lifted components' slots. Placed from the lifted
  // entries' places among the sorted entries, as the whole stack order would
  // lay them out (which is neither laid out nor walked for it); kept until
  // the sorted entries, the canvas items or the lifted entries change.
  const std::vector<LiftedSlot> &liftedSlots();
  // The same by one walk of the whole stack order: where an entry is not
  // found among the sorted ones.
  void walkLiftedSlots();
  static bool inRun(const Slot &slot);
  // Paints the lifted members of the run whose lifted slots start at
  // liftedSlots()[from] (the painter in canvas coordinates); the index there
  // after the run's.
  size_t paintRun(QPainter &p, const QRegion &region, size_t from);
  // Whether the painter draws whole pixels of a raster image, which take
  // the copies of the drag's images.
  static bool takesCopies(const QPainter &p);
  // The still slots of a drag copied from the drag layer (made or widened
  // when it lacks the region); false where the painter cannot take a copy.
  bool paintFromLayer(QPainter &p, const QRegion &region);
  // The part of the canvas the window shows (widget pixels): inside a
  // graphics proxy (a page, whose layer host reaches beyond its view), what
  // the scene's view shows of it; else its visible region.
  QRect shownPart() const;
  void beginDrag();
  // The lifted entries go back to the stack order: what the drag painted is
  // repainted.
  void endDrag();
  // Marks an entry lifted; the layer held it and is dropped.
  void lift(void *entry, bool &lifted, bool link);
  // An entry taken out of the display list is no longer lifted.
  void forgetLifted(const void *entry);
  void paintItem(QPainter &p, const DisplayItem &item, const QString &owner) const;

  QPointer<PolicySet> policy_;
  std::shared_ptr<CanvasModel> model_;
  std::shared_ptr<CanvasState> state_;
  Notifier::Handle modelHandle_ = 0, recordsHandle_ = 0, stateHandle_ = 0;
  std::shared_ptr<AnimationController> animation_;
  CanvasTheme theme_;
  Trace trace_;
  WidgetFactory widgetFactory_;

  QHash<QString, std::shared_ptr<ComponentEntry>> components_;
  QHash<QString, std::shared_ptr<LinkEntry>> links_;
  std::vector<DisplayItem> background_, foreground_, select_;
  std::vector<WidgetRequest> backgroundRequests_, foregroundRequests_, selectRequests_;
  Slots order_;
  // What order_ is laid out from; entered components it lacks while stale.
  std::vector<ComponentEntry *> sortedComponents_;
  bool orderStale_ = false;
  // The entries by the area they paint on (canvas coordinates): a paint and
  // the deferred builds look at those near their area.
  AreaGrid<ComponentEntry> componentAreas_;
  AreaGrid<LinkEntry> linkAreas_;
  // Entries built with their views (not waiting, not far): few on a large layer.
  QSet<ComponentEntry *> built_;
  // Marked since the last rebuild (a full one goes through every entry).
  std::vector<ComponentEntry *> dirtyEntries_;
  std::vector<LinkEntry *> sortedLinks_;
  QHash<QString, QPointer<QWidget>> widgets_;  // by kind + "\n" + id

  // What of the state the canvas last saw: the fields that need a full
  // rebuild, and the rubber band.
  struct StateFields {
    QPointF position;
    QRgb color = 0;
    QString editorType;
    bool isInitialized = false;
    bool operator==(const StateFields &) const = default;
  };
  // Those fields as the state holds them now.
  StateFields stateFields() const;
  StateFields fields_;
  std::pair<QPointF, QPointF> band_;
  bool canvasItemsDirty_ = false;
  bool scheduled_ = false;
  bool fullDirty_ = true;
  // The model notified: a full rebuild, or on a large layer whose components
  // were neither put in, taken out nor restacked since the entries were
  // synced (syncedRestacks_), one of the links and the built entries.
  bool modelDirty_ = false;
  quint64 syncedRestacks_ = 0;
  bool stateDirty_ = true;
  bool anyEntryDirty_ = false;
  bool rebuilding_ = false;
  size_t deferred_ = 0;  // components waiting to be built
  // On a large layer the model's components when many were missing from the
  // entries, walked a slice per turn of the event loop from pendingAt_ (those
  // entered meanwhile skipped). Slices come from a timer, not posted calls:
  // the loop's timers run between two timer slices, while a chain of posted
  // calls and the repaints they post may hold them off for several slices.
  CanvasModel::ComponentMap pending_;
  CanvasModel::ComponentMap::const_iterator pendingAt_;
  QTimer sliceTimer_;
  // Widget pixels around the paints whose waiting components were entered,
  // at that shift of the canvas.
  QRect enteredArea_;
  QPointF enteredShift_;
  // The same for the looks at a point (hits, hover, tooltips).
  QRect lookedArea_;
  QPointF lookedShift_;
  bool buildingDeferred_ = false;
  QRect shownArea_;  // the last paint's area, widget pixels
  QRegion repaintRegion_;
  // The areas a rebuild asks to repaint, handed on when it ends.
  std::vector<QRect> rebuildRepaints_;

  // A component drag under way; how many entries it lifted; whether the
  // repaints asked now are a lifted entry's (the drag layer holds none).
  bool dragging_ = false;
  size_t lifted_ = 0;
  // The lifted entries that are still in the display list, by address, with
  // their marks and whether each is a link's.
  struct Lifted {
    void *entry = nullptr;
    bool *mark = nullptr;
    bool link = false;
  };
  std::vector<Lifted> liftedEntries_;
  std::vector<Lifted>::iterator liftedAt(const void *entry);
  std::vector<LiftedSlot> liftedSlots_;
  bool liftedSlotsKnown_ = false;
  bool liftedChange_ = false;
  std::unique_ptr<DragLayer> dragLayer_;
  std::vector<LiftedRun> runs_;
  quint64 liftedLooks_ = 0;  // changes of a lifted entry other than its place
  QRect dragPainted_;  // widget pixels

  PointerTracker tracker_;
  std::unique_ptr<Target> target_;
  QString hovered_;
  std::optional<Qt::CursorShape> cursorShape_;
};
