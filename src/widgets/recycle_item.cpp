/*
 * Draws the recycle-bin row and turns a click on it into opening the bin or, on the clear button,
 * into a question before emptying it. The hover flag, kept by the enter and leave events, decides
 * both whether the clear button is drawn and whether a click can reach it. Whether the bin is the
 * current list is read from the store at paint time, so a repaint is enough to bring the row up to
 * date.
 */
#include "widgets/recycle_item.h"
#include "dataMachine/note_services.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "ui_kit/dialog_service.h"
#include "widgets/home_actions.h"
#include "widgets/nav_model.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace nav_paint;

RecycleItem::RecycleItem(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QWidget(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("recycleItem"));
  setFixedSize(kW, kHeight);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void RecycleItem::setLook(const NavLook &look) {
  look_ = look;
  update();
}

void RecycleItem::refresh() { update(); }

QRect RecycleItem::recycleButtonRect() const { return QRect(6, 0, 22, kHeight); }
// Works out to x = kW - 28, so the button ends 8 pixels before the right edge; 8 above and 8 below
// centre it in the 36-pixel row.
QRect RecycleItem::clearButtonRect() const { return QRect(28 + (kW - 30) - 6 - 20, 8, 20, 20); }

void RecycleItem::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), look_.panel);
  if (hovered_) {
    p.fillRect(rect(), look_.hover);
  } else if (context_.noteMachine && context_.noteMachine->state().curFoldType == QLatin1String("RECYCLE")) {
    const QRgb panel = look_.panel.rgba();
    // On the two dark panel colours a fixed grey marks the current row, since a black veil would
    // hardly show there; other panels are darkened by black at 31 of 255, about 12%.
    p.fillRect(rect(), (panel == 0xFF000000 || panel == 0xFF212121) ? QColor::fromRgba(0xFF333333) : QColor(0, 0, 0, 31));
  }
  drawPicture(p, recycleButtonRect(), QStringLiteral("recycle.png"), look_.icon, 18);
  drawText(p, QRect(34, 0, kW - 66, kHeight), QStringLiteral("回收站"), look_.entryFont, look_.text);
  if (hovered_) drawPicture(p, clearButtonRect(), QStringLiteral("clean.png"), look_.icon, 20);
}

void RecycleItem::enterEvent(QEnterEvent *event) {
  QWidget::enterEvent(event);
  if (!hovered_) {
    hovered_ = true;
    update();
  }
}

void RecycleItem::leaveEvent(QEvent *event) {
  QWidget::leaveEvent(event);
  if (hovered_) {
    hovered_ = false;
    update();
  }
}

void RecycleItem::mouseMoveEvent(QMouseEvent *event) {
  // Runs without a pressed button because the constructor turns mouse tracking on.
  const bool onClear = clearButtonRect().contains(event->position().toPoint());
  setToolTip(onClear ? QStringLiteral("清空回收站") : QString());
}

void RecycleItem::mouseReleaseEvent(QMouseEvent *event) {
  // A press that is dragged off the row and released outside does nothing.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  guarded(lcNav, "recycle", [&] {
    if (hovered_ && clearButtonRect().contains(event->position().toPoint())) askClear();
    else open();
  });
}

void RecycleItem::open() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  store->setCurFoldType(QStringLiteral("RECYCLE"));
  // Bar 2 is the state in which the centre column has its width, so the bin's list can be seen.
  NoteServices::of(*store).settings().switchBar(2);
  if (!store->state().recycleList.isEmpty() && actions_) actions_->openFromBin(store->state().recycleList.first());
}

void RecycleItem::askClear() {
  if (!context_.dialogs) return;
  // The answer comes later, so the callback holds a guarded pointer and uses nothing of this
  // widget.
  QPointer<HomeActions> actions(actions_);
  context_.dialogs->confirm(QStringLiteral("删除确认"), QStringLiteral("清空后无法恢复，您确认继续操作吗?"), actions_,
                            [actions](bool ok) {
    if (ok && actions) actions->emptyBin();
  });
}
