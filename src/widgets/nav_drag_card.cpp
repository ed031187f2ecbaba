/*
 * Paints a translucent row-sized card from left to right, moving x past each picture so that the
 * title starts after the last one.
 */
#include "widgets/nav_drag_card.h"

#include "widgets/nav_look.h"
#include "widgets/nav_model.h"

using namespace nav_paint;

DragCard::DragCard(const QString &title, bool folder, const AppContext &c, QWidget *parent)
    : QWidget(parent), title_(title), folder_(folder), font_(fontOf(c, 13, QFont::DemiBold, 1.0)) {
  setObjectName(QStringLiteral("dragCard"));
  // Mouse events pass through to the widgets below, so the card does not intercept them while it
  // floats.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  resize(kW, 32);
}

void DragCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(0.9);
  p.fillRect(rect(), kDropColor);
  p.setOpacity(1);
  int x = 10;
  drawPicture(p, QRect(x, 6, 20, 20), QStringLiteral("drag-up-down.png"), Qt::black, 20);
  x += 24;
  if (folder_) {
    drawPicture(p, QRect(x, 6, 20, 20), QStringLiteral("file.png"), Qt::black, 20);
    x += 24;
  }
  // The title ends at x = 182 either way: 34 + 148 without the folder picture, 58 + 124 with it.
  drawText(p, QRect(x, 6, kW - (folder_ ? 76 : 52), 20), title_, font_, Qt::black);
}
