// Painting the canvas's display list bottom-up, limited to the asked region.
#include "diagram_editor/widget/canvas_entries.h"

#include "diagram_editor/utils/column_strokes.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace canvas_items;

// The painter is moved so that the item draws from (0, 0) to its size, the same local coordinates
// its hit function gets. guarded() reports a failure by its result, so restore() is reached then
// too and the shift does not leak into the next item.
void DiagramEditorCanvas::paintItem(QPainter &p, const DisplayItem &item, const QString &owner) const {
  if (!item.paint || !finiteRect(item.box)) return;
  p.save();
  const bool painted = guarded(lcDiagramCanvas, "painting an item", [&] {
    p.translate(item.box.topLeft());
    item.paint(p, item.box.size());
  });
  if (!painted) qCWarning(lcDiagramCanvas) << "unpainted item of" << owner;
  p.restore();
}

// Draws the body, then the child count marker, then the connection squares, each over the one
// before. A component whose body is not built yet still gets the other two.
void DiagramEditorCanvas::paintComponent(QPainter &p, const ComponentEntry &e) const {
  if (e.body) paintItem(p, *e.body, e.data->id);
  const double w = e.box.width(), h = e.box.height();
  if (e.marker) {
    p.save();
    p.translate(e.box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    QPointF badge, bar;
    QSizeF barSize;
    // The marker is a short bar leading to a round badge of 18 pixels. For a box of 100 by 60 the
    // bar starts at (49.2, 52), centred on x = 50, and the badge at (41, 57), where the bar ends.
    if (e.direction == QLatin1StringView("down")) {
      const QPointF column(w / 2 - 9, h / 2 + 22);
      barSize = QSizeF(1.6, 5);
      bar = column + QPointF((18 - 1.6) / 2, 0);
      badge = column + QPointF(0, 5);
    } else if (e.direction == QLatin1StringView("right")) {
      // For the same box the bar runs from x = 100 to 106 on the right edge and the badge follows
      // from there.
      const QPointF row(w, h / 2 - 8);
      barSize = QSizeF(6, 1.6);
      bar = row + QPointF(0, (18 - 1.6) / 2);
      badge = row + QPointF(6, 0);
    } else {
      // Any other direction, an empty one included, puts the marker on the left: the badge spans x
      // = -24 to -6 and the bar goes on from there to -1, towards the box.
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
    // The text is left-aligned, so a number of two digits starts 3 pixels further left than a
    // single digit to stay in the middle of the badge. The rectangle is wider than the badge so
    // that longer numbers are not cut.
    p.drawText(QRectF(badge + QPointF(n >= 10 ? 2 : 5, 0), QSizeF(40, 18)), Qt::AlignLeft | Qt::AlignTop,
               QString::number(n));
    p.restore();
  }
  // A component without a type counts as one with an empty type and gets the squares too.
  if (e.data->id == hovered_ && policy_ && policy_->isReadyToConnect &&
      !e.type.value_or(QString()).contains(QLatin1StringView("lane"))) {
    p.save();
    p.translate(e.box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(diagram_paint::pen(QColor::fromRgba(0xDD000000), 1.0));
    p.setBrush(QColor::fromRgba(0xFFFFFFFF));
    // Squares of 14 pixels centred on the middle of each edge: for a box of 100 by 60 the left one
    // spans (-7, 23) to (7, 37). They stand 7 pixels out of the box, so componentBounds has to
    // include that much for a hover repaint to clear them.
    for (const QPointF corner : {QPointF(-7, h / 2 - 7), QPointF(w - 7, h / 2 - 7), QPointF(w / 2 - 7, -7),
                                 QPointF(w / 2 - 7, h - 7)})
      p.drawRoundedRect(QRectF(corner, QSizeF(14, 14)), 2, 2);
    p.restore();
  }
}

void DiagramEditorCanvas::paintEvent(QPaintEvent *event) {
  // These three calls can change the display list, so they run before the painter is opened and
  // before any slot is read. The policy is checked after them, as the painting below uses it
  // without asking again.
  flushRebuild();
  enterPending(&event->region());
  buildDeferred(event->region());
  if (!policy_) return;
  QPainter p(this);
  const diagram_paint::Page page(theme_.dark, theme_.page);
  // The shapes' kept pixels are made over several paints: a paint of many
  // shapes seen for the second time stays short.
  constexpr int kMakingMs = 4;
  const OperationPixels::Budget making(kMakingMs);
  const QRegion &region = event->region();
  // Without a drag, or with nothing lifted by it, one pass in stack order is enough.
  if (!dragging_ || lifted_ == 0) return paintSlots(p, region, Pass::all);
  dragPainted_ |= region.boundingRect();
  // During a drag the still part goes first, from its kept image where possible, and the lifted
  // entries are drawn over all of it.
  if (!paintFromLayer(p, region)) paintSlots(p, region, Pass::still);
  paintSlots(p, region, Pass::lifted, takesCopies(p));
}

// An image can stand in for drawing only if its pixels land one to one on the device. A scaled or
// rotated painter would resample it, and an offset such as 12.5 would blur it, while 12 is fine.
bool DiagramEditorCanvas::takesCopies(const QPainter &p) {
  const QTransform device = p.deviceTransform();
  return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
         device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
         device.dy() == std::floor(device.dy());
}

namespace {

// Beyond a large screen's pixels a drag's parts are drawn directly.
constexpr qint64 kMaxLayerPixels = 4096ll * 2160;

// A clear image of `area` (widget pixels) and a painter on it set up as `like`.
struct Layer {
  // The image is declared before the painter, so it is created first and destroyed last; a painter
  // must not outlive what it paints on.
  QImage image;
  QPainter painter;
  // Painted once: operations draw rather than keep pixels.
  OperationPixels::Direct direct;
  Layer(QRect area, const QPainter &like) : image(area.size(), QImage::Format_ARGB32_Premultiplied) {
    image.fill(Qt::transparent);
    painter.begin(&image);
    // The painter's state is copied so that an item relying on inherited settings looks the same
    // here as when drawn directly.
    painter.setRenderHints(like.renderHints());
    painter.setPen(like.pen());
    painter.setBrush(like.brush());
    painter.setFont(like.font());
    painter.setBackground(like.background());
    // Callers go on painting in widget coordinates: with an area starting at (200, 100), the
    // widget point (210, 105) lands on image pixel (10, 5).
    painter.translate(-area.topLeft());
  }
};

// Copies the image of `area` moved by `offset` (widget pixels) where the
// region asks; the painter in widget coordinates.
void copyLayer(QPainter &p, const QRegion &region, const QImage &image, QRect area, QPoint offset = {}) {
  const QRect at = area.translated(offset);
  const bool clip = region.rectCount() > 1;
  for (const QRect &r : region) {
    // Each piece is read from the image relative to where the image now lies. An area starting at
    // x = 100 and moved by 10 lies at 110, so a piece starting at x = 120 is read from image
    // column 10.
    const QRect part = r.intersected(at);
    if (part.isEmpty()) continue;
    // One rectangle clipped at a time: fills under a clip of many are slow.
    if (clip) {
      p.save();
      p.setClipRect(part);
    }
    p.drawImage(part.topLeft(), image, part.translated(-at.topLeft()));
    if (clip) p.restore();
  }
}

// Moves are differences of doubles, so a whole step may come out as 7.0000000001; that still
// counts as 7.
bool nearWhole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

// In an embedded window, visibleRegion() is cut further to what the first view's viewport shows.
QRect DiagramEditorCanvas::shownPart() const {
  const QRect visible = visibleRegion().boundingRect();
  const QWidget *top = window();
  const QGraphicsProxyWidget *proxy = top->graphicsProxyWidget();
  if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return visible;
  const QGraphicsView *view = proxy->scene()->views().first();
  // The viewport is taken through the scene into the top window's coordinates, and then into this
  // widget's. For a widget at (30, 40) in its window that last step is a shift by (-30, -40).
  const QRectF inTop = proxy->mapFromScene(view->mapToScene(view->viewport()->rect())).boundingRect();
  return visible & inTop.toAlignedRect().translated(mapFrom(top, QPoint(0, 0)));
}

// Returns false when the caller has to draw the still slots itself. An empty need returns true, as
// there is nothing left to draw.
bool DiagramEditorCanvas::paintFromLayer(QPainter &p, const QRegion &region) {
  if (!takesCopies(p)) return false;
  const QRect need = region.boundingRect().intersected(rect());
  if (need.isEmpty()) return true;
  const QPointF shift = policy_->transformPosition();
  // The image holds good for one shift and one set of render hints; when either changes, all its
  // pixels are out of date.
  if (dragLayer_ && (dragLayer_->shift != shift || dragLayer_->hints != p.renderHints())) dragLayer_.reset();
  if (!dragLayer_ || !dragLayer_->area.contains(need)) {
    // What the window shows at once where it is not too large; once a paint
    // leaves that (the page scrolls during the drag), all the canvas shows.
    auto small = [](QRect r) { return qint64(r.width()) * r.height() <= kMaxLayerPixels; };
    // A new area covers the old one as well, so paints alternating between two places do not keep
    // replacing each other's image.
    QRect area = dragLayer_ ? dragLayer_->area | need : need;
    const QRect shown = (dragLayer_ ? visibleRegion().boundingRect() : shownPart()) | area;
    // The larger shown area is preferred if it fits the limit, so that later paints find their
    // part ready. Otherwise only the needed area is kept, and if even that is too large the caller
    // draws directly. 3000 by 2000 fits, 5000 by 2000 does not.
    if (small(shown)) area = shown;
    if (!small(area)) return false;
    Layer layer(area, p);
    // The whole area is painted, not just the region asked for, since later paints copy other
    // parts of it.
    paintSlots(layer.painter, QRegion(area), Pass::still);
    // The painter has to be finished before the image is moved out from under it.
    layer.painter.end();
    dragLayer_ = std::make_unique<DragLayer>(DragLayer{area, shift, p.renderHints(), std::move(layer.image)});
  }
  copyLayer(p, region, dragLayer_->image, dragLayer_->area);
  return true;
}

// Draws the lifted slots from `from` to the end of their run and returns the index after them. The
// image kept for the run is reused if its members have only moved together by whole pixels;
// otherwise it is painted anew, or the slots are drawn directly.
size_t DiagramEditorCanvas::paintRun(QPainter &p, const QRegion &region, size_t from) {
  const std::vector<LiftedSlot> &lifted = liftedSlots();
  const size_t first = lifted[from].run;
  size_t end = from;
  while (end < lifted.size() && lifted[end].run == first && inRun(lifted[end].slot)) ++end;
  std::vector<LiftedRun::Member> members;
  // A body that cannot tell whether it changed is drawn each time.
  bool keepable = true;
  for (size_t k = from; k < end; ++k) {
    const auto *e = static_cast<const ComponentEntry *>(lifted[k].slot.entry);
    // Consecutive slots of one component make one member.
    if (!members.empty() && members.back().entry == e) continue;
    // Held relative to the box, so that a plain move leaves it equal in the comparison below.
    const QRectF views = unite(e->overBounds, itemBounds(e->under)).translated(-e->box.topLeft());
    members.push_back({e, e->box, views, e->body ? e->body->look.get() : nullptr, e->over.items.size()});
    keepable = keepable && (!e->body || e->body->look);
  }
  auto run = std::find_if(runs_.begin(), runs_.end(), [first](const LiftedRun &r) { return r.first == first; });
  // Whether the members moved together by whole pixels, and nothing else.
  QPointF moved;
  // hovered_ and isReadyToConnect belong to the comparison because paintComponent() draws the
  // connection squares by them.
  bool kept = run != runs_.end() && run->looks == liftedLooks_ && run->members.size() == members.size() &&
              run->hovered == hovered_ && run->readyToConnect == policy_->isReadyToConnect;
  // The caller starts only at a slot that is in a run, so there is at least one member. The move
  // is measured from where the image was painted, not from the last paint, so rounding does not
  // add up over a long drag.
  if (kept) moved = members.front().box.topLeft() - run->members.front().box.topLeft();
  kept = kept && nearWhole(moved.x()) && nearWhole(moved.y());
  auto near = [](const QRectF &a, const QRectF &b) {
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6 && std::abs(a.width() - b.width()) < 1e-6 &&
           std::abs(a.height() - b.height()) < 1e-6;
  };
  // All members must have moved by the same amount as the first; one that lags behind makes the
  // picture useless.
  for (size_t i = 0; kept && i < members.size(); ++i) {
    const LiftedRun::Member &now = members[i], &then = run->members[i];
    kept = now.entry == then.entry && now.look == then.look && now.items == then.items && near(now.views, then.views) &&
           near(now.box, then.box.translated(moved));
  }
  const QPointF shift = policy_->transformPosition();
  if (!kept) {
    // Erasing makes the iterator invalid, so it is set to the end, which also tells the code below
    // that no image is at hand.
    if (run != runs_.end()) runs_.erase(run);
    run = runs_.end();
    QRectF bounds;
    // The views were stored relative to the box and are moved back before being united; the whole
    // is then shifted from canvas to widget pixels.
    for (const LiftedRun::Member &m : members) bounds = unite(bounds, unite(m.entry->componentBounds, m.views.translated(m.box.topLeft())));
    const QRect area = pixelRect(bounds.translated(shift));
    if (keepable && !area.isEmpty() && qint64(area.width()) * area.height() <= kMaxLayerPixels) {
      Layer layer(area, p);
      // paintSlot() draws in canvas coordinates, while a layer's painter starts out in widget
      // ones.
      layer.painter.translate(shift);
      for (size_t k = from; k < end; ++k) paintSlot(layer.painter, lifted[k].slot);
      layer.painter.end();
      runs_.push_back({first, std::move(members), liftedLooks_, hovered_, policy_->isReadyToConnect, area,
                       std::move(layer.image)});
      // Adding an element may move the whole vector, so the iterator is taken afresh. The image
      // was painted where the members are now, hence the zero move after it.
      run = runs_.end() - 1;
      moved = QPointF();
    }
  }
  if (run == runs_.end()) {
    // Too large to keep: drawn directly.
    for (size_t k = from; k < end; ++k) paintSlot(p, lifted[k].slot);
    return end;
  }
  p.save();
  // paintSlots() has moved the painter to canvas coordinates; copyLayer() needs widget ones, so
  // the shift is taken back for the copy.
  p.translate(-shift);
  copyLayer(p, region, run->image, run->area, moved.toPoint());
  p.restore();
  return end;
}

// Needs a policy. The region comes in widget pixels and is turned into canvas coordinates, where
// the entries' bounds are compared with it. The painter is moved the same way for as long as this
// call lasts.
void DiagramEditorCanvas::paintSlots(QPainter &p, const QRegion &widgetRegion, Pass pass, bool runs) {
  const QPointF shift = policy_->transformPosition();
  p.save();
  p.translate(shift);
  const QRegion region = widgetRegion.translated(-shift.toPoint());
  // The region's box first: on a large layer most entries lie far from it.
  const QRectF box = QRectF(region.boundingRect()).adjusted(-1, -1, 1, 1);
  auto visible = [&](const QRectF &bounds) {
    // Null bounds mean there is nothing to draw. The box test is cheap and sorts out most misses
    // before the region's separate rectangles are tried.
    return !bounds.isNull() && bounds.intersects(box) && region.intersects(pixelRect(bounds));
  };
  // Whether the pass draws an entry's slots, or the canvas's own layers.
  auto drawn = [pass](bool lifted) { return pass == Pass::all || lifted == (pass == Pass::lifted); };
  // The background goes with the still pass, the foreground and the select items with the lifted
  // one, so that during a drag they remain under and over the entries.
  const bool below = pass != Pass::lifted, above = pass != Pass::still;
  auto paintShown = [&](const Slot &slot) {
    bool shown = false;
    switch (slot.kind) {
    case Slot::Kind::background:
      shown = below && visible(itemBounds(background_[size_t(slot.index)]));
      break;
    case Slot::Kind::foreground:
      shown = above && visible(itemBounds(foreground_[size_t(slot.index)]));
      break;
    case Slot::Kind::select:
      shown = above && visible(itemBounds(select_[size_t(slot.index)]));
      break;
    case Slot::Kind::under:
    case Slot::Kind::component:
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      // Each of a component's three slots is tested with its own bounds, so its views can be drawn
      // when its body lies outside the region, and the reverse.
      shown = drawn(e.lifted) && visible(slot.kind == Slot::Kind::under     ? itemBounds(e.under)
                                         : slot.kind == Slot::Kind::over ? e.overBounds
                                                                         : e.componentBounds);
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(slot.entry);
      shown = drawn(e.lifted) && e.visible && visible(e.bounds);
      break;
    }
    }
    if (shown) paintSlot(p, slot);
  };
  if (runs) {
    // Runs of lifted entries are found among the slots a lifted pass may
    // draw, placed as the whole stack order holds them.
    const std::vector<LiftedSlot> &lifted = liftedSlots();
    for (size_t k = 0; k < lifted.size();) {
      // paintRun() takes at least the slot it is given and returns the index after the run, so the
      // loop always moves on. It gets the region in widget pixels, which its image copy works in.
      if (inRun(lifted[k].slot)) k = paintRun(p, widgetRegion, k);
      else paintShown(lifted[k++].slot);
    }
  } else {
    // Only the entries near the region are looked at.
    for (const Slot &slot : slotsNear(box)) paintShown(slot);
  }
  p.restore();
}

// Expects the painter in canvas coordinates and does not test against a region, so it serves the
// screen and the kept images alike. Callers decide beforehand whether the slot is worth drawing.
void DiagramEditorCanvas::paintSlot(QPainter &p, const Slot &slot) {
  switch (slot.kind) {
  case Slot::Kind::background:
    paintItem(p, background_[size_t(slot.index)], {});
    break;
  case Slot::Kind::foreground:
    paintItem(p, foreground_[size_t(slot.index)], {});
    break;
  case Slot::Kind::select:
    paintItem(p, select_[size_t(slot.index)], {});
    break;
  case Slot::Kind::under: {
    const auto &e = *static_cast<ComponentEntry *>(slot.entry);
    if (e.under.paint) paintItem(p, e.under, e.data->id);
    break;
  }
  case Slot::Kind::component: {
    const auto &e = *static_cast<ComponentEntry *>(slot.entry);
    if (e.visible) paintComponent(p, e);
    break;
  }
  case Slot::Kind::link: {
    auto &e = *static_cast<LinkEntry *>(slot.entry);
    if (!e.visible) break;
    const QColor color = diagram_paint::shown(e.style.color, 3);
    p.setRenderHint(QPainter::Antialiasing);
    if (!e.geometry.stroke.isEmpty()) {
      // The stroke's pieces are separate lines, blended one by one where
      // they overlap (elbows, dashes): its pixels are never kept, as one
      // picture of them would blend differently over a mid-tone page.
      const QPen pen = diagram_paint::pen(color, e.geometry.lineWidth);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      ColumnStrokes(p, pen).drawPath(e.geometry.stroke);
    }
    // There is room to keep the pixels of two heads, so no more than that are drawn.
    const size_t heads = std::min(e.geometry.heads.size(), e.headPixels.size());
    for (size_t i = 0; i < heads; ++i) {
      const LinkGeometry::Head &h = e.geometry.heads[i];
      auto fill = [&](QPainter &q) {
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawPath(h.path);
      };
      // The head's path is relative to its point, so moving a link's end changes only this shift
      // and not the path the kept pixels were made from. The shift is undone right after, as the
      // widgets below are placed in canvas coordinates.
      p.translate(h.at);
      e.headPixels[i].draw(p, h.path.controlPointRect(), {color.rgba()}, fill);
      p.translate(-h.at);
    }
    // The widgets come after the line and its heads and so lie on top, in keeping with
    // findTarget(), which asks them first.
    for (const auto &item : e.widgets.items) paintItem(p, item, e.data->id);
    break;
  }
  case Slot::Kind::over: {
    const auto &e = *static_cast<ComponentEntry *>(slot.entry);
    // Later items cover earlier ones, which is why the hit tests go through this list from its
    // end.
    for (const auto &item : e.over.items) paintItem(p, item, e.data->id);
    break;
  }
  }
}
