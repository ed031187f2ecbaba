#include "diagram_editor/widget/canvas_entries.h"
#include "base/release_in_slices.h"

#include <QResizeEvent>

Q_LOGGING_CATEGORY(lcDiagramCanvas, "diagram.canvas", QtWarningMsg)

using namespace canvas_items;

DiagramEditorCanvas::DiagramEditorCanvas(PolicySet &policy, std::shared_ptr<CanvasModel> model,
                                         std::shared_ptr<CanvasState> state, QWidget *parent, Trace trace)
    : QWidget(parent), policy_(&policy), model_(std::move(model)), state_(std::move(state)), trace_(std::move(trace)),
      tracker_(*this, this) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  sliceTimer_.setSingleShot(true);
  sliceTimer_.setInterval(0);
  connect(&sliceTimer_, &QTimer::timeout, this, [this] { enterSlice(); });
  modelHandle_ = model_->addListener([this] {
    modelDirty_ = true;
    schedule();
  });
  recordsHandle_ = model_->addRecordListener([this](const ComponentData *c, const LinkData *l) { recordChanged(c, l); });
  // What the state holds now: its first notification is told apart from it
  // like any later one (the first rebuild is full anyway).
  fields_ = stateFields();
  band_ = {state_->startPosition, state_->endPosition};
  stateHandle_ = state_->addListener([this] { onStateChanged(); });
  animation_ = std::make_shared<AnimationController>();
  this->trace(QStringLiteral("setAnimationController"));
  policy.setAnimationController(animation_);
  schedule();
}

DiagramEditorCanvas::~DiagramEditorCanvas() {
  model_->removeListener(modelHandle_);
  model_->removeRecordListener(recordsHandle_);
  state_->removeListener(stateHandle_);
  if (policy_) {
    trace(QStringLiteral("disposeAnimationController"));
    policy_->disposeAnimationController();
  }
  // A large layer's entries go a slice per turn, the model's records (which
  // their keys and data share) held until the last one went.
  if (components_.size() + links_.size() >= CanvasModel::kManyComponents) {
    release_in_slices::release(std::exchange(components_, {}), model_);
    release_in_slices::release(std::exchange(links_, {}), model_);
  }
}

CanvasTheme DiagramEditorCanvas::themeAbove(const QWidget *w) {
  for (; w; w = w->parentWidget())
    if (const auto *canvas = qobject_cast<const DiagramEditorCanvas *>(w)) return canvas->theme();
  return {};
}

void DiagramEditorCanvas::setTheme(const CanvasTheme &theme) {
  if (theme == theme_) return;
  theme_ = theme;
  dragLayer_.reset();
  runs_.clear();
  fullDirty_ = stateDirty_ = true;
  for (const auto &e : std::as_const(components_)) e->dirty = true;
  schedule();
  update();
}

void DiagramEditorCanvas::setWidgetFactory(WidgetFactory factory) {
  // The widgets come from the requests already built: no entry changes.
  widgetFactory_ = std::move(factory);
  schedule();
}

void DiagramEditorCanvas::trace(const QString &line) const {
  if (trace_) trace_(line);
}

void DiagramEditorCanvas::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] { flushRebuild(); }, Qt::QueuedConnection);
}

// A state change that only moved the rubber band rebuilds the canvas items
// alone (the band repaints its old and new box); any other change rebuilds
// everything.
void DiagramEditorCanvas::onStateChanged() {
  const StateFields now = stateFields();
  const std::pair<QPointF, QPointF> band{state_->startPosition, state_->endPosition};
  const bool bandOnly = band != band_ && now == fields_;
  band_ = band;
  fields_ = now;
  if (bandOnly) canvasItemsDirty_ = true;
  else fullDirty_ = stateDirty_ = true;
  schedule();
}

DiagramEditorCanvas::StateFields DiagramEditorCanvas::stateFields() const {
  return {state_->position, state_->color, state_->editorType, state_->isInitialized};
}

void DiagramEditorCanvas::refresh() {
  fullDirty_ = stateDirty_ = true;
  schedule();
}

void DiagramEditorCanvas::flush() {
  flushRebuild();
  if (rebuilding_) return;
  enterPending(nullptr);
  if (orderStale_) layOutOrder();
}

void DiagramEditorCanvas::flushRebuild() {
  if (!scheduled_ || rebuilding_) return;
  scheduled_ = false;
  rebuilding_ = true;
  if (!guarded(lcDiagramCanvas, "rebuild", [this] { rebuild(); })) update();
  rebuilding_ = false;
  handOnRepaints();
}

void DiagramEditorCanvas::handOnRepaints() {
  // A rebuild of many entries (a large layer loaded) repaints the box around
  // them once: each update() of the window system is costly.
  constexpr size_t kManyAreas = 256;
  if (rebuildRepaints_.size() > kManyAreas) {
    QRect box;
    for (const QRect &r : rebuildRepaints_) box |= r;
    rebuildRepaints_ = {box};
  }
  for (const QRect &r : rebuildRepaints_) {
    repaintRegion_ += r;
    update(r);
  }
  rebuildRepaints_.clear();
}

bool DiagramEditorCanvas::isFlowChart() const { return state_->editorType == QLatin1StringView("FlowChart"); }

BuildContext DiagramEditorCanvas::buildContext() const {
  BuildContext c;
  c.dark = theme_.dark;
  c.canvasSize = QSizeF(size());
  c.surface = theme_.surface;
  c.onSecondary = theme_.onSecondary;
  c.shadow = theme_.shadow;
  return c;
}

void DiagramEditorCanvas::repaint(const QRectF &rect) {
  if (rect.isNull() || !rect.isValid()) return;
  const QPointF shift = policy_ ? policy_->transformPosition() : QPointF();
  const QRect r = canvas_items::pixelRect(rect.translated(shift)).intersected(this->rect());
  if (r.isEmpty()) return;
  if (dragLayer_ && !liftedChange_ && dragLayer_->area.intersects(r)) dragLayer_.reset();
  if (rebuilding_) {
    rebuildRepaints_.push_back(r);
    return;
  }
  repaintRegion_ += r;
  update(r);
}

void DiagramEditorCanvas::beginDrag() {
  endDrag();
  dragging_ = true;
}

// The lifted entries are kept by address.
std::vector<DiagramEditorCanvas::Lifted>::iterator DiagramEditorCanvas::liftedAt(const void *entry) {
  return std::lower_bound(liftedEntries_.begin(), liftedEntries_.end(), entry,
                          [](const Lifted &held, const void *e) { return std::less<const void *>()(held.entry, e); });
}

void DiagramEditorCanvas::lift(void *entry, bool &lifted, bool link) {
  lifted = true;
  ++lifted_;
  ++liftedLooks_;
  dragLayer_.reset();
  liftedEntries_.insert(liftedAt(entry), {entry, &lifted, link});
  liftedSlotsKnown_ = false;
}

void DiagramEditorCanvas::forgetLifted(const void *entry) {
  const auto at = liftedAt(entry);
  if (at == liftedEntries_.end() || at->entry != entry) return;
  liftedEntries_.erase(at);
  liftedSlotsKnown_ = false;
}

void DiagramEditorCanvas::endDrag() {
  if (!dragging_) return;
  dragging_ = false;
  dragLayer_.reset();
  runs_.clear();
  lifted_ = 0;
  for (const Lifted &held : std::exchange(liftedEntries_, {})) *held.mark = false;
  liftedSlotsKnown_ = false;
  const QRect painted = std::exchange(dragPainted_, QRect()).intersected(rect());
  if (painted.isEmpty()) return;
  repaintRegion_ += painted;
  update(painted);
}

QRegion DiagramEditorCanvas::takeRepaintRegion() {
  flush();
  QRegion r = repaintRegion_;
  repaintRegion_ = QRegion();
  return r;
}

// On a large layer a resize rebuilds what the size can change: the built
// entries whose views come near an edge of either size (the policy set cuts
// views to the canvas), the links and the canvas items. Entries waiting to be
// built have no views yet.
void DiagramEditorCanvas::resizeEvent(QResizeEvent *event) {
  dragLayer_.reset();
  runs_.clear();
  const QSize kept = event->oldSize().boundedTo(event->size());
  if (kept.isEmpty() || !isLargeLayer()) {
    fullDirty_ = true;
  } else {
    constexpr double kReach = 256;  // what a view may add beyond the entry's bounds
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(kept)).adjusted(kReach, kReach, -kReach, -kReach);
    for (ComponentEntry *e : std::as_const(built_)) {
      QRectF reach = unite(unite(e->box, e->componentBounds), unite(e->overBounds, paintedBounds(e->under)));
      for (const auto &r : e->over.widgets) reach = unite(reach, r.box);
      if (!area.contains(reach)) markDirty(*e);
    }
    canvasItemsDirty_ = true;
  }
  for (const auto &e : std::as_const(links_)) e->dirty = true;
  schedule();
  update();
}
