#include "diagram_editor/widget/diagram_editor_canvas.h"

#include "diagram_editor/utils/painters.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHelpEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDiagramCanvas, "diagram.canvas", QtWarningMsg)

namespace {

// Painting may reach this far beyond an item's box (markers, borders).
constexpr double kItemMargin = 32;
// A component or link beyond these extents cannot be shown and is left out.
constexpr double kMaxCoordinate = 1e7;
const QString kRootId = QStringLiteral("111111");

bool finiteRect(const QRectF &r) {
  return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
         std::abs(r.x()) < kMaxCoordinate && std::abs(r.y()) < kMaxCoordinate && r.width() >= 0 &&
         r.height() >= 0 && r.width() < kMaxCoordinate && r.height() < kMaxCoordinate;
}

// The box takes the point: left and top edges in, right and bottom out.
bool inBox(const QRectF &box, QPointF p) {
  return p.x() >= box.left() && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom();
}

bool hasGestures(const DisplayItem &item) {
  return item.onTap || item.onTapUp || item.onScaleStart || item.onScaleUpdate || item.onScaleEnd;
}

bool itemContains(const DisplayItem &item, QPointF p) {
  if (!inBox(item.box, p)) return false;
  return !item.hit || item.hit(p - item.box.topLeft());
}

QRectF itemBounds(const DisplayItem &item) {
  return item.box.adjusted(-kItemMargin, -kItemMargin, kItemMargin, kItemMargin);
}

QRectF unite(const QRectF &a, const QRectF &b) {
  if (a.isNull()) return b;
  if (b.isNull()) return a;
  return a.united(b);
}

bool sameBoxes(const std::vector<DisplayItem> &a, const std::vector<DisplayItem> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].box != b[i].box) return false;
  return true;
}

QString pointText(QPointF p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

}  // namespace

struct DiagramEditorCanvas::ComponentEntry {
  std::shared_ptr<ComponentData> data;
  Notifier::Handle handle = 0;
  bool dirty = true;
  // What the items were built from.
  QPointF position;
  QSizeF size;
  qint64 isShow = 1;
  std::optional<QString> type;
  qint64 zOrder = 0;
  QString direction;
  qsizetype childCount = 0;
  bool childrenOpen = true;
  QPointF canvasPosition;

  bool visible = false;
  QRectF box;
  std::optional<DisplayItem> body;
  bool marker = false;
  QRectF componentBounds;
  DisplayItem under;
  Descriptors over;
  QRectF overBounds;

  bool changed(const ComponentData &c, QPointF canvasPos) const {
    return c.position != position || c.size != size || c.isShow != isShow || c.type != type || c.zOrder != zOrder ||
           c.direction != direction || c.childrenIds.size() != childCount || canvasPos != canvasPosition ||
           (c.hasDynamicData() && c.dynamicData().isChildrenOpen() != childrenOpen);
  }
};

struct DiagramEditorCanvas::LinkEntry {
  std::shared_ptr<LinkData> data;
  Notifier::Handle handle = 0;
  bool dirty = true;
  // What the paths were built from.
  bool visible = false;
  bool smooth = false;
  QList<QPointF> points;
  LinkStyle style;
  QRectF window;

  LinkGeometry geometry;
  QRectF bounds;
  Descriptors widgets;
  mutable std::optional<QPainterPath> band;

  const QPainterPath &hitBand() const {
    if (!band) {
      if (smooth) band = LinkSmoothPainter{points, 1.0, style}.makeWiderLinePath(style.lineWidth + 5);
      else band = LinkPainter{points, 1.0, style}.makeWiderLinePath(style.lineWidth + 5);
    }
    return *band;
  }
};

struct DiagramEditorCanvas::Target {
  Hit::Kind kind = Hit::Kind::canvas;
  QString id;
  DisplayItem item;
  QPointF origin;  // subtracted from canvas points to give the target's local points
};

DiagramEditorCanvas::DiagramEditorCanvas(PolicySet &policy, std::shared_ptr<CanvasModel> model,
                                         std::shared_ptr<CanvasState> state, QWidget *parent, Trace trace)
    : QWidget(parent), policy_(&policy), model_(std::move(model)), state_(std::move(state)), trace_(std::move(trace)),
      tracker_(*this, this) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  modelHandle_ = model_->addListener([this] {
    fullDirty_ = true;
    schedule();
  });
  stateHandle_ = state_->addListener([this] {
    fullDirty_ = stateDirty_ = true;
    schedule();
  });
  animation_ = std::make_shared<AnimationController>();
  this->trace(QStringLiteral("setAnimationController"));
  policy.setAnimationController(animation_);
  schedule();
}

DiagramEditorCanvas::~DiagramEditorCanvas() {
  model_->removeListener(modelHandle_);
  state_->removeListener(stateHandle_);
  for (const auto &e : std::as_const(components_)) e->data->removeListener(e->handle);
  for (const auto &e : std::as_const(links_)) e->data->removeListener(e->handle);
  if (policy_) {
    trace(QStringLiteral("disposeAnimationController"));
    policy_->disposeAnimationController();
  }
}

void DiagramEditorCanvas::setTheme(const CanvasTheme &theme) {
  if (theme == theme_) return;
  theme_ = theme;
  fullDirty_ = stateDirty_ = true;
  for (const auto &e : std::as_const(components_)) e->dirty = true;
  schedule();
  update();
}

void DiagramEditorCanvas::setWidgetFactory(WidgetFactory factory) {
  widgetFactory_ = std::move(factory);
  fullDirty_ = true;
  schedule();
}

void DiagramEditorCanvas::trace(const QString &line) const {
  if (trace_) trace_(line);
}

template <typename Fn> void DiagramEditorCanvas::call(const char *what, const QString &id, Fn &&fn) {
  if (!policy_) return;
  if (trace_) trace_(id.isEmpty() ? QString::fromLatin1(what) : QStringLiteral("%1 %2").arg(QLatin1StringView(what), id));
  try {
    fn(*policy_);
  } catch (const std::exception &) {
    qCWarning(lcDiagramCanvas) << what << "failed; id" << id;
    tracker_.reset();
    target_.reset();
  } catch (...) {
    qCWarning(lcDiagramCanvas) << what << "failed; id" << id;
    tracker_.reset();
    target_.reset();
  }
}

void DiagramEditorCanvas::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void DiagramEditorCanvas::refresh() {
  fullDirty_ = stateDirty_ = true;
  schedule();
}

void DiagramEditorCanvas::flush() {
  if (!scheduled_ || rebuilding_) return;
  scheduled_ = false;
  rebuilding_ = true;
  try {
    rebuild();
  } catch (const std::exception &e) {
    qCWarning(lcDiagramCanvas) << "rebuild failed:" << e.what();
    update();
  } catch (...) {
    qCWarning(lcDiagramCanvas) << "rebuild failed";
    update();
  }
  rebuilding_ = false;
}

bool DiagramEditorCanvas::isFlowChat() const { return state_->editorType == QLatin1StringView("FlowChat"); }

BuildContext DiagramEditorCanvas::buildContext() const {
  BuildContext c;
  c.dark = theme_.dark;
  c.canvasSize = QSizeF(size());
  return c;
}

void DiagramEditorCanvas::repaint(const QRectF &rect) {
  if (rect.isNull() || !rect.isValid()) return;
  const QPointF shift = policy_ ? policy_->transformPosition() : QPointF();
  const QRect r = rect.translated(shift).toAlignedRect().intersected(this->rect());
  if (r.isEmpty()) return;
  repaintRegion_ += r;
  update(r);
}

QRegion DiagramEditorCanvas::takeRepaintRegion() {
  flush();
  QRegion r = repaintRegion_;
  repaintRegion_ = QRegion();
  return r;
}

void DiagramEditorCanvas::rebuild() {
  const bool full = fullDirty_;
  const bool stateChanged = stateDirty_;
  fullDirty_ = stateDirty_ = false;
  if (!policy_) {
    components_.clear();
    links_.clear();
    background_.clear();
    foreground_.clear();
    select_.clear();
    order_.clear();
    update();
    return;
  }
  if (full) {
    syncEntries();
    policy_->getAnimationController();
    policy_->setAnimationFlag(true);
    rebuildCanvasItems();
    if (stateChanged) repaint(rect());
  }
  const QPointF canvasPos = state_->position;
  const BuildContext ctx = buildContext();
  for (const auto &e : std::as_const(components_)) {
    if (e->dirty || (full && e->changed(*e->data, canvasPos))) {
      rebuildComponent(*e);
    } else if (full) {
      // The views around an unchanged component: repaint only when they moved.
      const QString &id = e->data->id;
      DisplayItem under;
      Descriptors over;
      call("showCustomWidgetWithComponentDataUnder", id,
           [&](PolicySet &p) { under = p.showCustomWidgetWithComponentDataUnder(ctx, *e->data); });
      call("showCustomWidgetWithComponentDataOver", id,
           [&](PolicySet &p) { over = p.showCustomWidgetWithComponentDataOver(ctx, *e->data); });
      if (under.box != e->under.box || !sameBoxes(over.items, e->over.items) || stateChanged) {
        repaint(e->overBounds);
        repaint(itemBounds(e->under));
        QRectF ob;
        for (const auto &item : over.items) ob = unite(ob, itemBounds(item));
        e->overBounds = ob;
        repaint(ob);
        repaint(itemBounds(under));
      }
      e->under = std::move(under);
      e->over = std::move(over);
    }
  }
  for (const auto &e : std::as_const(links_))
    if (e->dirty || full) rebuildLink(*e);
  if (full) rebuildOrder();
  anyEntryDirty_ = false;
  syncWidgets();
}

void DiagramEditorCanvas::syncEntries() {
  const auto &modelComponents = model_->components();
  for (auto it = components_.begin(); it != components_.end();) {
    auto found = modelComponents.constFind(it.key());
    if (found == modelComponents.cend() || found.value() != (*it)->data) {
      (*it)->data->removeListener((*it)->handle);
      repaint(unite((*it)->componentBounds, (*it)->overBounds));
      repaint(itemBounds((*it)->under));
      it = components_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = modelComponents.cbegin(); it != modelComponents.cend(); ++it) {
    if (components_.contains(it.key())) continue;
    auto e = std::make_shared<ComponentEntry>();
    e->data = it.value();
    ComponentEntry *raw = e.get();
    e->handle = e->data->addListener([this, raw] {
      raw->dirty = true;
      anyEntryDirty_ = true;
      schedule();
    });
    components_.insert(it.key(), std::move(e));
  }
  const auto &modelLinks = model_->links();
  for (auto it = links_.begin(); it != links_.end();) {
    auto found = modelLinks.constFind(it.key());
    if (found == modelLinks.cend() || found.value() != (*it)->data) {
      (*it)->data->removeListener((*it)->handle);
      repaint((*it)->bounds);
      it = links_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = modelLinks.cbegin(); it != modelLinks.cend(); ++it) {
    if (links_.contains(it.key())) continue;
    auto e = std::make_shared<LinkEntry>();
    e->data = it.value();
    LinkEntry *raw = e.get();
    e->handle = e->data->addListener([this, raw] {
      raw->dirty = true;
      anyEntryDirty_ = true;
      schedule();
    });
    links_.insert(it.key(), std::move(e));
  }
}

void DiagramEditorCanvas::rebuildCanvasItems() {
  const BuildContext ctx = buildContext();
  Descriptors background, foreground, select;
  call("showCustomWidgetsOnCanvasBackground", {},
       [&](PolicySet &p) { background = p.showCustomWidgetsOnCanvasBackground(ctx); });
  call("showCustomWidgetsOnCanvasForeground", {},
       [&](PolicySet &p) { foreground = p.showCustomWidgetsOnCanvasForeground(ctx); });
  if (isFlowChat())
    call("showSelectWidgetsOnCanvasForeground", {}, [&](PolicySet &p) { select = p.showSelectWidgetsOnCanvasForeground(); });
  auto replace = [this](std::vector<DisplayItem> &held, Descriptors &fresh) {
    if (!sameBoxes(held, fresh.items)) {
      for (const auto &item : held) repaint(itemBounds(item));
      for (const auto &item : fresh.items) repaint(itemBounds(item));
    }
    held = std::move(fresh.items);
  };
  backgroundRequests_ = std::move(background.widgets);
  foregroundRequests_ = std::move(foreground.widgets);
  selectRequests_ = std::move(select.widgets);
  replace(background_, background);
  replace(foreground_, foreground);
  replace(select_, select);
}

void DiagramEditorCanvas::rebuildComponent(ComponentEntry &e) {
  e.dirty = false;
  const QRectF oldBounds = unite(e.componentBounds, e.overBounds);
  const QRectF oldUnder = itemBounds(e.under);
  const ComponentData &c = *e.data;
  const QString &id = c.id;
  const QPointF canvasPos = state_->position;
  e.position = c.position;
  e.size = c.size;
  e.isShow = c.isShow;
  e.type = c.type;
  e.zOrder = c.zOrder;
  e.direction = c.direction;
  e.childCount = c.childrenIds.size();
  e.childrenOpen = c.hasDynamicData() ? c.dynamicData().isChildrenOpen() : true;
  e.canvasPosition = canvasPos;
  e.box = QRectF(c.position + canvasPos, c.size);
  e.visible = c.isShow != 0 && finiteRect(e.box);
  e.body.reset();
  e.marker = false;
  e.componentBounds = QRectF();
  if (e.visible) {
    if (c.hasDynamicData()) call("showComponentBody", id, [&](PolicySet &p) { e.body = p.showComponentBody(c); });
    if (e.body) e.body->box = e.box;
    e.marker = id != kRootId && e.childCount > 0 && !e.childrenOpen;
    e.componentBounds = e.box.adjusted(-kItemMargin, -kItemMargin, kItemMargin, kItemMargin);
  }
  const BuildContext ctx = buildContext();
  e.under = DisplayItem();
  e.over = Descriptors();
  call("showCustomWidgetWithComponentDataUnder", id,
       [&](PolicySet &p) { e.under = p.showCustomWidgetWithComponentDataUnder(ctx, c); });
  call("showCustomWidgetWithComponentDataOver", id,
       [&](PolicySet &p) { e.over = p.showCustomWidgetWithComponentDataOver(ctx, c); });
  e.overBounds = QRectF();
  for (const auto &item : e.over.items) e.overBounds = unite(e.overBounds, itemBounds(item));
  repaint(oldBounds);
  repaint(oldUnder);
  repaint(unite(e.componentBounds, e.overBounds));
  repaint(itemBounds(e.under));
}

void DiagramEditorCanvas::rebuildLink(LinkEntry &e) {
  const LinkData &l = *e.data;
  const QPointF canvasPos = state_->position;
  bool visible = l.linkPoints.size() >= 2;
  bool smooth = false;
  if (visible && !l.isFree()) {
    const ComponentData *source = model_->findComponent(l.sourceComponentId);
    const ComponentData *target = model_->findComponent(l.targetComponentId);
    // A link whose end is missing cannot be placed: left out.
    if (!source || !target || source->isShow == 0 || target->isShow == 0) visible = false;
    else smooth = source->leve == 1 && source->direction == QLatin1StringView("leftRight") && l.linkPoints.size() == 3;
  }
  QList<QPointF> points;
  if (visible) {
    points.reserve(l.linkPoints.size());
    for (const auto &p : l.linkPoints) points.append(p + canvasPos);
  }
  const double m = 64 + std::abs(l.linkStyle.lineWidth);
  const QRectF window = QRectF(rect()).adjusted(-m, -m, m, m);
  const bool same = !e.dirty && visible == e.visible && smooth == e.smooth && points == e.points &&
                    l.linkStyle == e.style && window == e.window;
  if (same) return;
  e.dirty = false;
  const QRectF old = e.bounds;
  e.visible = visible;
  e.smooth = smooth;
  e.points = std::move(points);
  e.style = l.linkStyle;
  e.window = window;
  e.band.reset();
  e.geometry = LinkGeometry();
  e.widgets = Descriptors();
  e.bounds = QRectF();
  if (visible) {
    e.geometry = smooth ? LinkSmoothPainter{e.points, 1.0, e.style}.geometry(&window)
                        : LinkPainter{e.points, 1.0, e.style}.geometry(&window);
    e.bounds = e.geometry.bounds();
    const BuildContext ctx = buildContext();
    call("showWidgetsWithLinkData", l.id, [&](PolicySet &p) { e.widgets = p.showWidgetsWithLinkData(ctx, l); });
    for (const auto &item : e.widgets.items) e.bounds = unite(e.bounds, itemBounds(item));
  }
  repaint(old);
  repaint(e.bounds);
}

void DiagramEditorCanvas::rebuildOrder() {
  std::vector<ComponentEntry *> sorted;
  sorted.reserve(size_t(components_.size()));
  for (const auto &e : std::as_const(components_)) sorted.push_back(e.get());
  std::sort(sorted.begin(), sorted.end(), [](const ComponentEntry *a, const ComponentEntry *b) {
    if (a->zOrder != b->zOrder) return a->zOrder < b->zOrder;
    return a->data->id < b->data->id;
  });
  std::vector<LinkEntry *> links;
  links.reserve(size_t(links_.size()));
  for (const auto &e : std::as_const(links_)) links.push_back(e.get());
  std::sort(links.begin(), links.end(), [](const LinkEntry *a, const LinkEntry *b) { return a->data->id < b->data->id; });

  order_.clear();
  order_.reserve(sorted.size() * 3 + links.size() + background_.size() + foreground_.size() + select_.size());
  for (size_t i = 0; i < background_.size(); ++i) order_.push_back({Slot::Kind::background, nullptr, int(i)});
  for (auto *e : sorted) order_.push_back({Slot::Kind::under, e, 0});
  auto pushComponents = [&] {
    for (auto *e : sorted) order_.push_back({Slot::Kind::component, e, 0});
  };
  auto pushLinks = [&] {
    for (auto *e : links) order_.push_back({Slot::Kind::link, e, 0});
  };
  if (isFlowChat()) {
    pushComponents();
    pushLinks();
  } else {
    pushLinks();
    pushComponents();
  }
  for (auto *e : sorted) order_.push_back({Slot::Kind::over, e, 0});
  for (size_t i = 0; i < foreground_.size(); ++i) order_.push_back({Slot::Kind::foreground, nullptr, int(i)});
  if (isFlowChat())
    for (size_t i = 0; i < select_.size(); ++i) order_.push_back({Slot::Kind::select, nullptr, int(i)});
}

void DiagramEditorCanvas::syncWidgets() {
  if (!widgetFactory_ && widgets_.isEmpty()) return;
  QSet<QString> wanted;
  auto place = [&](const std::vector<WidgetRequest> &requests) {
    for (const auto &r : requests) {
      const QString key = r.kind + u'\n' + r.id;
      wanted.insert(key);
      QPointer<QWidget> &w = widgets_[key];
      if (!w && widgetFactory_) {
        w = widgetFactory_(r, this);
        if (w) {
          w->setParent(this);
          w->show();
        }
      }
      if (w && finiteRect(r.box)) w->setGeometry(r.box.translated(policy_->transformPosition()).toAlignedRect());
    }
  };
  place(backgroundRequests_);
  for (const auto &e : std::as_const(components_)) place(e->over.widgets);
  for (const auto &e : std::as_const(links_)) place(e->widgets.widgets);
  place(foregroundRequests_);
  place(selectRequests_);
  for (auto it = widgets_.begin(); it != widgets_.end();) {
    if (wanted.contains(it.key()) && it.value()) {
      ++it;
      continue;
    }
    if (QWidget *w = it.value()) {
      w->hide();
      w->deleteLater();
    }
    it = widgets_.erase(it);
  }
}

// --- painting -------------------------------------------------------------

void DiagramEditorCanvas::paintItem(QPainter &p, const DisplayItem &item, const QString &owner) const {
  if (!item.paint || !finiteRect(item.box)) return;
  p.save();
  try {
    p.translate(item.box.topLeft());
    item.paint(p, item.box.size());
  } catch (...) {
    qCWarning(lcDiagramCanvas) << "painting an item failed; owner" << owner;
  }
  p.restore();
}

void DiagramEditorCanvas::paintComponent(QPainter &p, const ComponentEntry &e) const {
  if (e.body) paintItem(p, *e.body, e.data->id);
  const double w = e.box.width(), h = e.box.height();
  if (e.marker) {
    p.save();
    p.translate(e.box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    QPointF badge, bar;
    QSizeF barSize;
    if (e.direction == QLatin1StringView("down")) {
      const QPointF column(w / 2 - 9, h / 2 + 22);
      barSize = QSizeF(1.6, 5);
      bar = column + QPointF((18 - 1.6) / 2, 0);
      badge = column + QPointF(0, 5);
    } else if (e.direction == QLatin1StringView("right")) {
      const QPointF row(w, h / 2 - 8);
      barSize = QSizeF(6, 1.6);
      bar = row + QPointF(0, (18 - 1.6) / 2);
      badge = row + QPointF(6, 0);
    } else {
      const QPointF row(-24, h / 2 - 8);
      barSize = QSizeF(5, 1.6);
      badge = row;
      bar = row + QPointF(18, (18 - 1.6) / 2);
    }
    const QColor grey = QColor::fromRgba(0xFF9E9E9E);
    p.setPen(diagram_paint::pen(grey, 1.0));
    p.setBrush(grey);
    p.drawRect(QRectF(bar, barSize));
    const QColor surface = QColor::fromRgba(theme_.surface);
    p.setPen(diagram_paint::pen(surface, 1.0));
    p.setBrush(QColor::fromRgba(theme_.secondary));
    p.drawEllipse(QRectF(badge, QSizeF(18, 18)));
    QFont font;
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(surface);
    const qsizetype n = e.childCount;
    p.drawText(QRectF(badge + QPointF(n >= 10 ? 2 : 5, 0), QSizeF(40, 18)), Qt::AlignLeft | Qt::AlignTop,
               QString::number(n));
    p.restore();
  }
  if (e.data->id == hovered_ && policy_ && policy_->isReadyToConnect &&
      !e.type.value_or(QString()).contains(QLatin1StringView("lane"))) {
    p.save();
    p.translate(e.box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(diagram_paint::pen(QColor::fromRgba(0xDD000000), 1.0));
    p.setBrush(QColor::fromRgba(0xFFFFFFFF));
    for (const QPointF corner : {QPointF(-7, h / 2 - 7), QPointF(w - 7, h / 2 - 7), QPointF(w / 2 - 7, -7),
                                 QPointF(w / 2 - 7, h - 7)})
      p.drawRoundedRect(QRectF(corner, QSizeF(14, 14)), 2, 2);
    p.restore();
  }
}

void DiagramEditorCanvas::paintEvent(QPaintEvent *event) {
  flush();
  if (!policy_) return;
  QPainter p(this);
  const QPointF shift = policy_->transformPosition();
  p.translate(shift);
  const QRegion region = event->region().translated(-shift.toPoint());
  auto visible = [&](const QRectF &bounds) { return !bounds.isNull() && region.intersects(bounds.toAlignedRect()); };
  for (const Slot &slot : order_) {
    switch (slot.kind) {
    case Slot::Kind::background:
      if (visible(itemBounds(background_[size_t(slot.index)]))) paintItem(p, background_[size_t(slot.index)], {});
      break;
    case Slot::Kind::foreground:
      if (visible(itemBounds(foreground_[size_t(slot.index)]))) paintItem(p, foreground_[size_t(slot.index)], {});
      break;
    case Slot::Kind::select:
      if (visible(itemBounds(select_[size_t(slot.index)]))) paintItem(p, select_[size_t(slot.index)], {});
      break;
    case Slot::Kind::under: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (e.under.paint && visible(itemBounds(e.under))) paintItem(p, e.under, e.data->id);
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (e.visible && visible(e.componentBounds)) paintComponent(p, e);
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(slot.entry);
      if (!e.visible || !visible(e.bounds)) break;
      const QColor color = QColor::fromRgba(e.style.color);
      p.setRenderHint(QPainter::Antialiasing);
      if (!e.geometry.stroke.isEmpty()) {
        p.setPen(diagram_paint::pen(color, e.geometry.lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(e.geometry.stroke);
      }
      if (!e.geometry.fill.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(e.geometry.fill);
      }
      for (const auto &item : e.widgets.items) paintItem(p, item, e.data->id);
      break;
    }
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (!visible(e.overBounds)) break;
      for (const auto &item : e.over.items) paintItem(p, item, e.data->id);
      break;
    }
    }
  }
}

void DiagramEditorCanvas::resizeEvent(QResizeEvent *) {
  fullDirty_ = true;
  for (const auto &e : std::as_const(links_)) e->dirty = true;
  schedule();
  update();
}

// --- hit testing ----------------------------------------------------------

namespace {
struct Candidate {
  DiagramEditorCanvas::Hit::Kind kind;
  QString id;
  const DisplayItem *item = nullptr;
  QPointF origin;
};
}  // namespace

QPointF DiagramEditorCanvas::toCanvas(QPointF widgetPoint) const {
  return widgetPoint - (policy_ ? policy_->transformPosition() : QPointF());
}

DiagramEditorCanvas::Target DiagramEditorCanvas::targetAt(QPointF point) {
  flush();
  try {
    return findTarget(point);
  } catch (...) {
    qCWarning(lcDiagramCanvas) << "hit test failed";  // an item's own hit test threw
    return Target{};
  }
}

DiagramEditorCanvas::Target DiagramEditorCanvas::findTarget(QPointF point) {
  // Walks the list top-down; items without gestures let the pointer through.
  auto takeItem = [&](const DisplayItem &item, const QString &owner) -> std::optional<Target> {
    if (!hasGestures(item) || !finiteRect(item.box) || !itemContains(item, point)) return std::nullopt;
    return Target{Hit::Kind::item, owner, item, item.box.topLeft()};
  };
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    std::optional<Target> t;
    switch (it->kind) {
    case Slot::Kind::background:
      t = takeItem(background_[size_t(it->index)], {});
      break;
    case Slot::Kind::foreground:
      t = takeItem(foreground_[size_t(it->index)], {});
      break;
    case Slot::Kind::select:
      t = takeItem(select_[size_t(it->index)], {});
      break;
    case Slot::Kind::under: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      t = takeItem(e.under, e.data->id);
      break;
    }
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      for (auto i = e.over.items.rbegin(); i != e.over.items.rend() && !t; ++i) t = takeItem(*i, e.data->id);
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(it->entry);
      if (!e.visible) break;
      for (auto i = e.widgets.items.rbegin(); i != e.widgets.items.rend() && !t; ++i) t = takeItem(*i, e.data->id);
      if (!t && e.bounds.adjusted(-8, -8, 8, 8).contains(point) && e.hitBand().contains(point))
        t = Target{Hit::Kind::link, e.data->id, {}, {}};
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      if (!e.visible || !inBox(e.box, point)) break;
      if (e.body && e.body->hit && !e.body->hit(point - e.box.topLeft())) break;
      t = Target{Hit::Kind::component, e.data->id, {}, e.box.topLeft()};
      break;
    }
    }
    if (t) return *t;
  }
  return Target{};
}

DiagramEditorCanvas::Hit DiagramEditorCanvas::hitTest(QPointF point) {
  const Target t = targetAt(point);
  return Hit{t.kind, t.id};
}

QStringList DiagramEditorCanvas::paintOrder() {
  flush();
  QStringList out;
  for (const Slot &slot : order_) {
    switch (slot.kind) {
    case Slot::Kind::background:
      out << QStringLiteral("background");
      break;
    case Slot::Kind::foreground:
      out << QStringLiteral("foreground");
      break;
    case Slot::Kind::select:
      out << QStringLiteral("select");
      break;
    case Slot::Kind::under:
      break;  // the framework's under views are empty
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (!e.over.items.empty()) out << QStringLiteral("over:") + e.data->id;
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (e.visible) out << QStringLiteral("component:") + e.data->id;
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(slot.entry);
      if (e.visible) out << QStringLiteral("link:") + e.data->id;
      break;
    }
    }
  }
  return out;
}

QString DiagramEditorCanvas::toolTipAt(QPointF point) {
  flush();
  try {
    return findToolTip(point);
  } catch (...) {
    qCWarning(lcDiagramCanvas) << "tooltip lookup failed";
    return {};
  }
}

QString DiagramEditorCanvas::findToolTip(QPointF point) {
  auto tip = [&](const DisplayItem &item) -> std::optional<QString> {
    if (!finiteRect(item.box) || !itemContains(item, point)) return std::nullopt;
    if (!item.tooltip.isEmpty()) return item.tooltip;
    if (hasGestures(item)) return QString();
    return std::nullopt;
  };
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    std::optional<QString> t;
    switch (it->kind) {
    case Slot::Kind::background:
      t = tip(background_[size_t(it->index)]);
      break;
    case Slot::Kind::foreground:
      t = tip(foreground_[size_t(it->index)]);
      break;
    case Slot::Kind::select:
      t = tip(select_[size_t(it->index)]);
      break;
    case Slot::Kind::under:
      t = tip(static_cast<ComponentEntry *>(it->entry)->under);
      break;
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      for (auto i = e.over.items.rbegin(); i != e.over.items.rend() && !t; ++i) t = tip(*i);
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(it->entry);
      if (!e.visible) break;
      for (auto i = e.widgets.items.rbegin(); i != e.widgets.items.rend() && !t; ++i) t = tip(*i);
      if (!t && e.hitBand().contains(point)) t = QString();
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(it->entry);
      if (e.visible && inBox(e.box, point)) t = e.body ? e.body->tooltip : QString();
      break;
    }
    }
    if (t) return *t;
  }
  return {};
}

// --- pointer input --------------------------------------------------------

QPointF DiagramEditorCanvas::windowPoint(QPointF global) const {
  const QWidget *top = window();
  if (const auto *proxy = top->graphicsProxyWidget()) {
    if (const auto *scene = proxy->scene(); scene && !scene->views().isEmpty())
      return scene->views().first()->window()->mapFromGlobal(global);
  }
  return top->mapFromGlobal(global);
}

void DiagramEditorCanvas::setCursorShape(Qt::CursorShape shape) {
  if (cursorShape_ == shape) return;
  cursorShape_ = shape;
  setCursor(shape);
  if (auto *proxy = window()->graphicsProxyWidget()) proxy->setCursor(shape);
}

void DiagramEditorCanvas::updateHover(QPointF point) {
  const Target t = targetAt(point);
  const QString hovered = t.kind == Hit::Kind::component ? t.id : QString();
  if (hovered != hovered_) {
    for (const QString &id : {hovered_, hovered})
      if (auto e = components_.value(id)) repaint(e->componentBounds);
    hovered_ = hovered;
  }
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (t.kind == Hit::Kind::component) shape = Qt::PointingHandCursor;
  else if (t.kind == Hit::Kind::item && t.item.cursor) shape = *t.item.cursor;
  setCursorShape(shape);
}

void DiagramEditorCanvas::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) {
    event->ignore();
    return;
  }
  event->accept();
  tracker_.down(0, toCanvas(event->position()), windowPoint(event->globalPosition()), PointerKind::mouse);
}

void DiagramEditorCanvas::mouseMoveEvent(QMouseEvent *event) {
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  const QPointF local = toCanvas(event->position());
  if (tracker_.isActive()) tracker_.move(0, local, windowPoint(event->globalPosition()));
  else updateHover(local);
}

void DiagramEditorCanvas::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || event->source() != Qt::MouseEventNotSynthesized) {
    event->ignore();
    return;
  }
  tracker_.up(0);
  updateHover(toCanvas(event->position()));
}

void DiagramEditorCanvas::leaveEvent(QEvent *) {
  if (!hovered_.isEmpty()) {
    if (auto e = components_.value(hovered_)) repaint(e->componentBounds);
    hovered_.clear();
  }
}

bool DiagramEditorCanvas::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd: {
    auto *te = static_cast<QTouchEvent *>(event);
    const PointerKind kind = PointerKind::touch;
    for (const QEventPoint &pt : te->points()) {
      const QPointF local = toCanvas(pt.position());
      const QPointF win = windowPoint(pt.globalPosition());
      switch (pt.state()) {
      case QEventPoint::Pressed:
        tracker_.down(pt.id() + 1, local, win, kind);
        break;
      case QEventPoint::Updated:
        tracker_.move(pt.id() + 1, local, win);
        break;
      case QEventPoint::Released:
        tracker_.up(pt.id() + 1);
        break;
      default:
        break;
      }
    }
    event->accept();
    return true;
  }
  case QEvent::TouchCancel:
    tracker_.cancel();
    event->accept();
    return true;
  case QEvent::ToolTip: {
    auto *he = static_cast<QHelpEvent *>(event);
    const QString text = toolTipAt(toCanvas(he->pos()));
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(he->globalPos(), text, this);
    return true;
  }
  case QEvent::Wheel:
    event->ignore();
    return false;
  default:
    return QWidget::event(event);
  }
}

// --- gesture dispatch -----------------------------------------------------

void DiagramEditorCanvas::pressed(QPointF local) {
  target_ = std::make_unique<Target>(targetAt(local));
}

void DiagramEditorCanvas::tapped(const TapUpDetails &details) {
  if (!target_) return;
  const Target t = *target_;
  TapUpDetails d = details;
  d.localPosition -= t.origin;
  switch (t.kind) {
  case Hit::Kind::component:
    call("onComponentTapUp", t.id, [&](PolicySet &p) { p.onComponentTapUp(t.id, d, theme_.surface); });
    call("onComponentTap", t.id, [&](PolicySet &p) { p.onComponentTap(t.id); });
    break;
  case Hit::Kind::link:
    call("onLinkTapUp", t.id, [&](PolicySet &p) { p.onLinkTapUp(t.id, d); });
    break;
  case Hit::Kind::item:
    if (t.item.onTapUp) call("item tap up", t.id, [&](PolicySet &) { t.item.onTapUp(d); });
    if (t.item.onTap) call("item tap", t.id, [&](PolicySet &) { t.item.onTap(); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasTap", {}, [&](PolicySet &p) { p.onCanvasTap(); });
    break;
  }
}

void DiagramEditorCanvas::scaleStarted(const ScaleStartDetails &details) {
  if (!target_) return;
  const Target t = *target_;
  ScaleStartDetails d = details;
  d.localFocalPoint -= t.origin;
  const QString args = QStringLiteral(" pointers=%1 local=%2").arg(d.pointerCount).arg(pointText(d.localFocalPoint));
  switch (t.kind) {
  case Hit::Kind::component:
    call("onComponentScaleStart", t.id + args, [&](PolicySet &p) { p.onComponentScaleStart(t.id, d); });
    break;
  case Hit::Kind::link:
    call("onLinkScaleStart", t.id + args, [&](PolicySet &p) { p.onLinkScaleStart(t.id, d); });
    break;
  case Hit::Kind::item:
    if (t.item.onScaleStart) call("item scale start", t.id, [&](PolicySet &) { t.item.onScaleStart(d); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasScaleStart", args.trimmed(), [&](PolicySet &p) { p.onCanvasScaleStart(d); });
    break;
  }
}

void DiagramEditorCanvas::scaleUpdated(const ScaleUpdateDetails &details) {
  if (!target_) return;
  const Target t = *target_;
  ScaleUpdateDetails d = details;
  d.localFocalPoint -= t.origin;
  const QString args = QStringLiteral(" pointers=%1 scale=%2 delta=%3")
                           .arg(d.pointerCount)
                           .arg(d.scale)
                           .arg(pointText(d.focalPointDelta));
  switch (t.kind) {
  case Hit::Kind::component:
    call("onComponentScaleUpdate", t.id + args, [&](PolicySet &p) { p.onComponentScaleUpdate(t.id, d); });
    break;
  case Hit::Kind::link:
    call("onLinkScaleUpdate", t.id + args, [&](PolicySet &p) { p.onLinkScaleUpdate(t.id, d); });
    break;
  case Hit::Kind::item:
    if (t.item.onScaleUpdate) call("item scale update", t.id, [&](PolicySet &) { t.item.onScaleUpdate(d); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasScaleUpdate", args.trimmed(), [&](PolicySet &p) { p.onCanvasScaleUpdate(d); });
    break;
  }
}

void DiagramEditorCanvas::scaleEnded(const ScaleEndDetails &details) {
  if (!target_) return;
  const Target t = *target_;
  const QString args = QStringLiteral(" pointers=%1").arg(details.pointerCount);
  switch (t.kind) {
  case Hit::Kind::component:
    call("onComponentScaleEnd", t.id + args, [&](PolicySet &p) { p.onComponentScaleEnd(t.id); });
    break;
  case Hit::Kind::link:
    call("onLinkScaleEnd", t.id + args, [&](PolicySet &p) { p.onLinkScaleEnd(); });
    break;
  case Hit::Kind::item:
    if (t.item.onScaleEnd) call("item scale end", t.id, [&](PolicySet &) { t.item.onScaleEnd(details); });
    break;
  case Hit::Kind::canvas:
    call("onCanvasScaleEnd", args.trimmed(), [&](PolicySet &p) { p.onCanvasScaleEnd(details); });
    break;
  }
}

void DiagramEditorCanvas::longPressStarted(const LongPressStartDetails &details) {
  if (!target_ || target_->kind != Hit::Kind::link) return;
  const QString id = target_->id;
  call("onLinkLongPressStart", id, [&](PolicySet &p) { p.onLinkLongPressStart(id, details); });
}

void DiagramEditorCanvas::longPressMoved(const LongPressMoveUpdateDetails &details) {
  if (!target_ || target_->kind != Hit::Kind::link) return;
  const QString id = target_->id;
  call("onLinkLongPressMoveUpdate", id, [&](PolicySet &p) { p.onLinkLongPressMoveUpdate(id, details); });
}

void DiagramEditorCanvas::finished() { target_.reset(); }
