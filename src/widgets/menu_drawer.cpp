/*
 * Builds the scrolling list, the bin entry and the settings entry, then keeps them in step with
 * the store and the theme. Store signals mark the affected rows on the list and then schedule one
 * refresh, so the marks come first. Theme changes rebuild the shared look and hand it on. The
 * children are placed by hand on each resize and each full refresh, since no layout manages them.
 */
#include "widgets/menu_drawer.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "ui_kit/theme.h"

#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <utility>

MenuDrawer::MenuDrawer(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("menuDrawerPanel"));
  fold_ = new FoldMachine(this);
  list_ = new FoldList(context_, actions, fold_, this);
  recycle_ = new RecycleItem(context_, actions, this);
  settings_ = new SettingsItem(context_, this);
  if (NoteMachine *store = context_.noteMachine) {
    // Notes' records touch their rows alone (or rebuild them when a note's
    // children changed); another open note the rows of the two notes; a
    // change of the top-level notes, the tags or the filter every row.
    shown_ = shownNow();
    connectGuarded(store, &NoteMachine::notesChanged, list_, [this](const QStringList &ids) {
      for (const QString &id : ids) list_->markEntity(id);
      list_->scheduleRefresh();
    });
    // Primed with the note open now, so that the first change can mark the row losing its
    // selection.
    selected_ = store->state().curEntityId;
    connectGuarded(store, &NoteMachine::currentEntityChanged, list_, [this](const QString &id) {
      // The exchange stores the new id and returns the old one: going from A to B marks A here and
      // B on the next line.
      list_->markEntity(std::exchange(selected_, id));
      list_->markEntity(id);
      list_->scheduleRefresh();
    });
    connectGuarded(store, &NoteMachine::listsChanged, this, [this] {
      Shown now = shownNow();
      if (now == shown_) return;
      // The bin's entry shows whether the bin is the filter, nothing more.
      if (now.foldType != shown_.foldType) recycle_->refresh();
      shown_ = std::move(now);
      list_->markAll();
      list_->scheduleRefresh();
    });
  }
  if (context_.theme) connect(context_.theme, &ThemeHolder::changed, this, &MenuDrawer::applyTheme);
  applyTheme();
}

// Dereferences the store unchecked, so it may be called only where one exists, as in the
// constructor's branch.
MenuDrawer::Shown MenuDrawer::shownNow() const {
  const NoteMachine &store = *context_.noteMachine;
  return {store.state().foldList, store.state().tagList, store.state().curFoldType, store.state().curTag};
}

void MenuDrawer::applyTheme() {
  look_ = NavLook::from(context_);
  list_->applyTheme();
  list_->markAll();
  recycle_->setLook(look_);
  settings_->setLook(look_);
  update();
}

void MenuDrawer::refresh() {
  list_->markAll();
  list_->refresh();
  recycle_->refresh();
  layoutParts();
}

void MenuDrawer::layoutParts() {
  QWidget *win = window();
  QWindow *handle = win ? win->windowHandle() : nullptr;
  const double windowHeight =
      handle ? EditorMachine::getWindowHeight(handle) : std::max(200.0, double(win ? win->height() : height()));
  const int h = height();
  // In an 800 px window with a 760 px panel the list gets min(671, 752) = 671 px; the outer max
  // keeps a tiny panel from giving a negative height.
  list_->setGeometry(0, 8, nav_paint::kW, std::max(0, std::min(int(windowHeight) - 129, h - 8)));
  // The settings entry starts at h - 8 - 36 = h - 44, so the bin entry ends exactly where it
  // begins.
  recycle_->move(0, h - 44 - RecycleItem::kHeight);
  settings_->move(0, h - 8 - MenuItem::kHeight);
}

void MenuDrawer::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void MenuDrawer::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), look_.panel);
}
