// Painting the canvas's display list bottom-up, limited to the asked region.
#include "diagram_editor/widget/canvas_entries.h"

#include <QPaintEvent>
#include <QPainter>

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
  const QPointF shift = policy_->transformPosition();
  p.translate(shift);
  const QRegion region = event->region().translated(-shift.toPoint());
  // The region's box first: on a large layer most entries lie far from it.
  const QRectF box = QRectF(region.boundingRect()).adjusted(-1, -1, 1, 1);
  auto visible = [&](const QRectF &bounds) {
    return !bounds.isNull() && bounds.intersects(box) && region.intersects(pixelRect(bounds));
  };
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
      auto &e = *static_cast<LinkEntry *>(slot.entry);
      if (!e.visible || !visible(e.bounds)) break;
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
      if (!visible(e.overBounds)) break;
      for (const auto &item : e.over.items) paintItem(p, item, e.data->id);
      break;
    }
    }
  }
}
