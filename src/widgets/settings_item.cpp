/*
 * Paints the settings row and opens the settings page when it is clicked; the hover flag, kept by
 * the enter and leave events, feeds the background chosen at each paint.
 */
#include "widgets/settings_item.h"

#include "ui_kit/router.h"
#include "widgets/nav_model.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace nav_paint;

SettingsItem::SettingsItem(const AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("settingsItem"));
  setAccessibleName(QStringLiteral("设置"));
  setFixedSize(kW, MenuItem::kHeight);
  setCursor(Qt::PointingHandCursor);
}

void SettingsItem::setLook(const NavLook &look) {
  look_ = look;
  update();
}

void SettingsItem::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Height and background both come from MenuItem, so a change there carries over to this row.
  p.fillRect(rect(), MenuItem::background(look_, hovered_, false));
  drawPicture(p, QRect(6, 8, 22, 20), QStringLiteral("settings.png"), look_.icon, 17);
  drawText(p, QRect(30, 0, kW - 46 - 24, height()), QStringLiteral("设置"), look_.entryFont, look_.text);
}

void SettingsItem::enterEvent(QEnterEvent *event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  update();
}

void SettingsItem::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  update();
}

void SettingsItem::mouseReleaseEvent(QMouseEvent *event) {
  // Qt delivers the release to the widget that took the press even when the cursor has left it, so
  // the position check lets a user cancel by dragging away.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (context_.router) context_.router->pushNamed(QStringLiteral("/settings"));
}
