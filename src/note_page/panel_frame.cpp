/*
 * Paints a rounded box inside a widget that is larger on every side, so the shadow has room
 * outside the box. The setters act just when the new value differs, and paintEvent draws from the
 * stored look and box size.
 */
#include "note_page/panel_frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

PanelFrame::PanelFrame(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
}

void PanelFrame::setLook(const Look &look) {
  if (look == look_) return;
  look_ = look;
  update();
}

void PanelFrame::setBoxSize(QSize size) {
  if (size == box_) return;
  box_ = size;
  resize(size + QSize(2 * kMargin, 2 * kMargin));
}

void PanelFrame::placeBox(QPoint topLeft) {
  const QPoint at = topLeft - QPoint(kMargin, kMargin);
  if (pos() != at) move(at);
}

void PanelFrame::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipRect(event->rect());
  const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A blur of 6 approximated by rings fading outwards, moved down.
  QColor shadow = look_.shadow.isValid() ? look_.shadow : QColor(Qt::black);
  const int rings = 6;
  // The rings overlap, each with a twentieth of the shadow's alpha, so the tint builds up towards
  // the box. At the default offset the largest, grown 6 and moved 2, still ends within the margin
  // of 8.
  for (int i = rings; i >= 1; --i) {
    QColor c = shadow;
    c.setAlphaF(shadow.alphaF() * 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double grow = i;
    p.drawRoundedRect(box.translated(0, look_.shadowDy).adjusted(-grow, -grow, grow, grow), look_.radius + grow,
                      look_.radius + grow);
  }
  p.setBrush(look_.fill);
  p.setPen(QPen(look_.border, 1));
  p.drawRoundedRect(box, look_.radius, look_.radius);
}
