// Painting the canvas's display list bottom-up, limited to the asked region.
#include "diagram_editor/widget/canvas_entries.h"

#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

using namespace canvas_items;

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
  flushRebuild();
  enterPending(&event->region());
  buildDeferred(event->region());
  if (!policy_) return;
  QPainter p(this);
  const diagram_paint::DarkPage page(theme_.dark);
  const QRegion &region = event->region();
  if (!dragging_ || lifted_ == 0) return paintSlots(p, region, Pass::all);
  dragPainted_ |= region.boundingRect();
  if (!paintFromLayer(p, region)) paintSlots(p, region, Pass::still);
  paintSlots(p, region, Pass::lifted);
}

bool DiagramEditorCanvas::paintFromLayer(QPainter &p, const QRegion &region) {
  // Whole pixels of a raster image: the layer's pixels land as drawn.
  const QTransform device = p.deviceTransform();
  if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || device.type() > QTransform::TxTranslate ||
      device.dx() != std::floor(device.dx()) || device.dy() != std::floor(device.dy()))
    return false;
  const QRect need = region.boundingRect().intersected(rect());
  if (need.isEmpty()) return true;
  const QPointF shift = policy_->transformPosition();
  if (dragLayer_ && (dragLayer_->shift != shift || dragLayer_->hints != p.renderHints())) dragLayer_.reset();
  if (!dragLayer_ || !dragLayer_->area.contains(need)) {
    const QRect area = dragLayer_ ? dragLayer_->area | need : need;
    // Beyond a large screen's pixels the still slots are drawn directly.
    constexpr qint64 kMaxLayerPixels = 4096ll * 2160;
    if (qint64(area.width()) * area.height() > kMaxLayerPixels) return false;
    auto layer = std::make_unique<DragLayer>(DragLayer{area, shift, p.renderHints(), {}});
    layer->image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer->image.fill(Qt::transparent);
    QPainter q(&layer->image);
    q.setRenderHints(p.renderHints());
    q.setPen(p.pen());
    q.setBrush(p.brush());
    q.setFont(p.font());
    q.setBackground(p.background());
    q.translate(-area.topLeft());
    paintSlots(q, QRegion(area), Pass::still);
    dragLayer_ = std::move(layer);
  }
  const DragLayer &l = *dragLayer_;
  const bool clip = region.rectCount() > 1;
  for (const QRect &r : region) {
    const QRect part = r.intersected(l.area);
    if (part.isEmpty()) continue;
    // One rectangle clipped at a time: fills under a clip of many are slow.
    if (clip) {
      p.save();
      p.setClipRect(part);
    }
    p.drawImage(part.topLeft(), l.image, part.translated(-l.area.topLeft()));
    if (clip) p.restore();
  }
  return true;
}

void DiagramEditorCanvas::paintSlots(QPainter &p, const QRegion &widgetRegion, Pass pass) {
  const QPointF shift = policy_->transformPosition();
  p.save();
  p.translate(shift);
  const QRegion region = widgetRegion.translated(-shift.toPoint());
  // The region's box first: on a large layer most entries lie far from it.
  const QRectF box = QRectF(region.boundingRect()).adjusted(-1, -1, 1, 1);
  auto visible = [&](const QRectF &bounds) {
    return !bounds.isNull() && bounds.intersects(box) && region.intersects(pixelRect(bounds));
  };
  // Whether the pass draws an entry's slots, or the canvas's own layers.
  auto drawn = [pass](bool lifted) { return pass == Pass::all || lifted == (pass == Pass::lifted); };
  const bool below = pass != Pass::lifted, above = pass != Pass::still;
  for (const Slot &slot : order_) {
    switch (slot.kind) {
    case Slot::Kind::background:
      if (below && visible(itemBounds(background_[size_t(slot.index)]))) paintItem(p, background_[size_t(slot.index)], {});
      break;
    case Slot::Kind::foreground:
      if (above && visible(itemBounds(foreground_[size_t(slot.index)]))) paintItem(p, foreground_[size_t(slot.index)], {});
      break;
    case Slot::Kind::select:
      if (above && visible(itemBounds(select_[size_t(slot.index)]))) paintItem(p, select_[size_t(slot.index)], {});
      break;
    case Slot::Kind::under: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (drawn(e.lifted) && e.under.paint && visible(itemBounds(e.under))) paintItem(p, e.under, e.data->id);
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (drawn(e.lifted) && e.visible && visible(e.componentBounds)) paintComponent(p, e);
      break;
    }
    case Slot::Kind::link: {
      auto &e = *static_cast<LinkEntry *>(slot.entry);
      if (!drawn(e.lifted) || !e.visible || !visible(e.bounds)) break;
      const QColor color = diagram_paint::shown(e.style.color, 3);
      p.setRenderHint(QPainter::Antialiasing);
      if (!e.geometry.stroke.isEmpty()) {
        const QPen pen = diagram_paint::pen(color, e.geometry.lineWidth);
        auto stroke = [&](QPainter &q) {
          q.setPen(pen);
          q.setBrush(Qt::NoBrush);
          q.drawPath(e.geometry.stroke);
        };
        // Pens of one pixel or less draw line by line, a pixel possibly
        // twice: never kept. A join reaches out at most the miter limit
        // times the width beyond the legs' pieces.
        if (e.geometry.lineWidth > 1) {
          const double reach = pen.miterLimit() * e.geometry.lineWidth + 1;
          QList<QRectF> pieces = e.pieces;
          for (QRectF &r : pieces) r.adjust(-reach, -reach, reach, reach);
          e.strokePixels.draw(p, pieces, {color.rgba()}, stroke);
        } else {
          stroke(p);
        }
      }
      if (!e.geometry.fill.isEmpty()) {
        auto heads = [&](QPainter &q) {
          q.setPen(Qt::NoPen);
          q.setBrush(color);
          q.drawPath(e.geometry.fill);
        };
        e.headPixels.draw(p, e.geometry.fill.controlPointRect(), {color.rgba()}, heads);
      }
      for (const auto &item : e.widgets.items) paintItem(p, item, e.data->id);
      break;
    }
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (!drawn(e.lifted) || !visible(e.overBounds)) break;
      for (const auto &item : e.over.items) paintItem(p, item, e.data->id);
      break;
    }
    }
  }
  p.restore();
}
