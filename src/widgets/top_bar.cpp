/*
 * Builds the top bar of the open note and keeps it in step with the store, the page controller and
 * the theme. Signals from these end in scheduleRefresh(), which folds a burst of them into one
 * refresh(); that updates the buttons, the path and the tool bars and then calls place(), which
 * does all the geometry by hand. The order matters, because place() reads widths that depend on
 * the state the refresh has just set. The copy of the path and bin state in shown_ lets store
 * signals be dropped when nothing visible changed. Presses only pass a request on, and the new
 * look comes back through the signals.
 */
#include "widgets/top_bar.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "ui_kit/glyph_button.h"
#include "ui_kit/theme.h"
#include "widgets/draw_tool.h"
#include "widgets/home_actions.h"
#include "widgets/window_chrome.h"

#include <algorithm>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcTopBar, "ui.topbar", QtWarningMsg)

// ---- the left group -------------------------------------------------------------------

BarButton::BarButton(const AppContext &context, HomeActions *actions, QWidget *parent)
    : BarToolButton(parent), context_(context), actions_(actions) {
  // The look is not set here: refresh() is pure virtual and cannot be reached from this
  // constructor. The owner has to call it once after construction, as TopBar's own first refresh
  // does.
  setFixedSize(kSize, kSize);
  setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
  // press() is resolved when the click arrives, so this one connection serves every subclass.
  connectGuarded(this, &QToolButton::clicked, this, lcTopBar, "top bar button", [this] { press(); });
}

// Looked up at each refresh and not stored, so a theme change needs no more than another refresh.
QColor BarButton::surface() const { return themeOf(context_.theme).colorScheme.surface; }

void BarController::refresh() {
  // With no store the menu counts as shown. The tooltip names what the next press will do, so a
  // shown menu gets the text for hiding it.
  const bool shown = !context_.noteMachine || NoteServices::of(*context_.noteMachine).settings().showMenu();
  setLook(barImage("menu2.png"), surface(), 24,
          (shown ? QStringLiteral("隐藏菜单") : QStringLiteral("显示菜单")) + QStringLiteral("(Ctrl+Tab)"));
}
void BarController::press() {
  if (context_.noteMachine) NoteServices::of(*context_.noteMachine).settings().switchMenu();
}

void CenterBar::refresh() {
  // Only the value 1 means hidden; another value, or no store, gives the look of a shown column.
  const bool hidden = context_.noteMachine && NoteServices::of(*context_.noteMachine).settings().bar() == 1;
  setLook(barImage(hidden ? "lan.png" : "lan2.png"), surface(), 24,
          (hidden ? QStringLiteral("显示搜索栏") : QStringLiteral("隐藏搜索栏")) + QStringLiteral("(Ctrl+Q)"));
}
void CenterBar::press() {
  if (context_.noteMachine) NoteServices::of(*context_.noteMachine).settings().switchBar();
}

// Month and day are padded to two digits, so titles sorted as text are also in order of their
// days.
QString CreateTodayController::titleFor(const QDate &day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }
void CreateTodayController::refresh() { setLook(barImage("today.png"), surface(), 24, QStringLiteral("今日速记")); }
// The date is read at the press, so a window left open past midnight uses the new day.
void CreateTodayController::press() {
  if (actions_) actions_->createNote(QStringLiteral("速记"), titleFor(QDate::currentDate()));
}

void CreateController::refresh() { setLook(barImage("note-new.png"), surface(), 24, QStringLiteral("新建笔记/文件夹(一级)")); }
void CreateController::press() {
  if (actions_) actions_->createNote();
}

void RightBar::refresh() {
  // Without a page controller the panel counts as closed. The flag is read from the controller's
  // requests, whose requestsChanged signal brings this button up to date after a press.
  const bool shown = context_.editorMachine && context_.editorMachine->requests().isSearchBarShow;
  setLook(barImage(shown ? "lan3.png" : "lan4.png"), surface(), 24,
          (shown ? QStringLiteral("隐藏大纲/搜索") : QStringLiteral("显示大纲/搜索")) + QStringLiteral("(Ctrl+F)"));
}
void RightBar::press() {
  // Both the controller and its page may be absent; the press then does nothing.
  NotePageInterface *page = context_.editorMachine ? context_.editorMachine->page() : nullptr;
  if (page) page->toggleOutline();
}

// ---- the path ---------------------------------------------------------------------------

NotePath::NotePath(HomeActions *actions, QWidget *parent) : QWidget(parent), actions_(actions) {
  setObjectName(QStringLiteral("notePath"));
  WindowDragArea::install(this);
}

void NotePath::setPath(const QList<QVariantMap> &path, const QColor &color) {
  // Refreshes come far more often than path changes. Leaving here keeps the existing buttons, so a
  // press or hover in progress is not cut off by a new set.
  if (path == path_ && color == color_) return;
  path_ = path;
  color_ = color;
  // An old item may still be handling its own click, so it is hidden at once but deleted only when
  // control is back in the event loop.
  for (QWidget *w : items_) {
    w->hide();
    w->deleteLater();
  }
  items_.clear();
  QFont f = font();
  f.setPixelSize(14);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  // Measured with the very font the items get, letter spacing included; otherwise the shortened
  // text would not match the drawn width.
  const QFontMetrics fm(f);
  int x = 0;
  for (const QVariantMap &ancestor : path) {
    const QString id = ancestor.value(QStringLiteral("id")).toString();
    const QString text = QStringLiteral("/📂") + ancestor.value(QStringLiteral("title")).toString() + QStringLiteral(" ");
    auto *item = new QToolButton(this);
    item->setObjectName(QStringLiteral("pathItem"));
    item->setAutoRaise(true);
    item->setFocusPolicy(Qt::NoFocus);
    item->setCursor(Qt::PointingHandCursor);
    item->setFont(f);
    // The button's own text may be shortened to 98 pixels, so the whole text is kept here for
    // texts() to return.
    item->setProperty("fullText", text);
    item->setText(fm.elidedText(text, Qt::ElideRight, kItemWidth - 2));
    item->setToolButtonStyle(Qt::ToolButtonTextOnly);
    item->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 4px 0px 2px 0px; }").arg(color.name()));
    item->setFixedHeight(kItemHeight);
    item->setMaximumWidth(kItemWidth);
    // The id is captured by value because the ancestor it came from is a loop reference that no
    // longer exists when the click arrives.
    connectGuarded(item, &QToolButton::clicked, this, lcTopBar, "path item", [this, id] {
      if (actions_) actions_->openNote(id);
    });
    // Side by side at their own widths: the bar cuts the path where the tool
    // bar begins, and items beyond that edge are neither drawn nor clicked.
    item->setGeometry(x, 0, std::min(kItemWidth, item->sizeHint().width()), kItemHeight);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    item->show();
    // There is no gap between items: widths of 100 and 64 put the first three at 0, 100 and 164.
    x += item->width();
    items_ << item;
  }
}

QStringList NotePath::texts() const {
  QStringList out;
  for (QWidget *w : items_) out << w->property("fullText").toString();
  return out;
}

// ---- the bar ----------------------------------------------------------------------------

TopBar::TopBar(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QWidget(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("noteTopBar"));
  path_ = new NotePath(actions, this);
  penBar_ = new QWidget(this);
  penBar_->setObjectName(QStringLiteral("penBar"));
  auto *penRow = new QHBoxLayout(penBar_);
  penRow->setContentsMargins(0, 0, 0, 0);
  drawTool_ = new DrawTool(context_, penBar_);
  penRow->addWidget(drawTool_);
  penBar_->hide();
  // Made in drawing order: later items lie over earlier ones.
  leftBox_ = new QWidget(this);
  leftBox_->setObjectName(QStringLiteral("barLeftGroup"));
  leftBox_->setAutoFillBackground(true);
  auto *row = new QHBoxLayout(leftBox_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // The order here is the order on screen and must match the names below, which are assigned by
  // index. A button added here needs a name there too.
  left_ << new BarController(context_, actions, leftBox_) << new CenterBar(context_, actions, leftBox_)
        << new CreateTodayController(context_, actions, leftBox_) << new CreateController(context_, actions, leftBox_)
        << new RightBar(context_, actions, leftBox_);
  const char *names[] = {"barController", "centerBar", "createToday", "createNote", "rightBar"};
  for (int i = 0; i < left_.size(); ++i) {
    left_[i]->setObjectName(QLatin1String(names[i]));
    row->addWidget(left_[i]);
  }
  toolBar_ = new ToolBar(context_, actions, this);
  // The tool bar and the left group paint their own background, so whatever they overlap does not
  // show through.
  toolBar_->setAutoFillBackground(true);
  WindowDragArea::install(this);
  WindowDragArea::install(leftBox_);
  if (NoteMachine *store = context_.noteMachine) {
    // The switches (menu, search column), the open note and the tree its path lies in.
    connect(store, &NoteMachine::settingsChanged, this, &TopBar::scheduleRefresh);
    connect(store, &NoteMachine::currentEntityChanged, this, &TopBar::scheduleRefresh);
    // Lists show here only as the open note's path (a move, a bin).
    connectGuarded(store, &NoteMachine::listsChanged, this, [this] {
      if (!(shownNow() == shown_)) scheduleRefresh();
    });
    // A record shows here only as a title of the open note's path or the
    // note's recycle-bin state: a change of its text wakes nothing.
    connectGuarded(store, &NoteMachine::notesChanged, this, [this](const QStringList &ids) {
      const bool onPath = std::any_of(ids.cbegin(), ids.cend(), [this](const QString &id) { return inOpenPath(id); });
      if (onPath && !(shownNow() == shown_)) scheduleRefresh();
    });
  }
  // The layer buttons, the grid item, the pen bar and the outline request.
  if (EditorMachine *em = context_.editorMachine)
    for (auto signal : {&EditorMachine::noteLoaded, &EditorMachine::layerChanged, &EditorMachine::requestsChanged})
      connect(em, signal, this, &TopBar::scheduleRefresh);
  if (context_.theme) connect(context_.theme, &ThemeHolder::changed, this, &TopBar::scheduleRefresh);
  // Called directly and not scheduled, so the bar is complete when the constructor returns.
  refresh();
}

void TopBar::setFlags(bool narrow, bool veryNarrow, bool portrait) {
  // The flags are stored at once, but the layout follows in the scheduled refresh.
  if (narrow == narrow_ && veryNarrow == veryNarrow_ && portrait == portrait_) return;
  narrow_ = narrow;
  veryNarrow_ = veryNarrow;
  portrait_ = portrait;
  scheduleRefresh();
}

void TopBar::scheduleRefresh() {
  if (queued_) return;
  queued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the refresh runs, so a change signalled during it queues another pass, and a
    // failed refresh does not block later ones.
    queued_ = false;
    guarded(lcTopBar, "top bar refresh", [this] { refresh(); });
  });
}

bool TopBar::hasNote() const {
  const NoteMachine *store = context_.noteMachine;
  // Both are needed: the current entity is dereferenced by shownNow(), and the lookup by id
  // confirms that the store still holds the record.
  return store && store->state().currentEntity && store->getEntityById(store->state().curEntityId);
}

bool TopBar::inOpenPath(const QString &id) const {
  const NoteMachine *store = context_.noteMachine;
  ConstEntityPtr e = store ? store->state().currentEntity : nullptr;
  // Bounded: a damaged tree may hold a cycle.
  for (int depth = 0; e && depth < 1000; ++depth) {
    // The walk starts at the open note itself, so its own id matches too. It ends without a match
    // at a note with no parent, or when a parent's record is not found.
    if (e->id == id) return true;
    if (e->parent.isEmpty()) return false;
    e = store->getEntityById(e->parent);
  }
  return false;
}

void TopBar::refresh() {
  const apptheme::AppTheme t = themeOf(context_.theme);
  // The palette is set only when the colour differs, which spares both widgets a palette change on
  // each refresh.
  if (leftBox_->palette().color(QPalette::Window) != t.colorScheme.secondary) {
    QPalette pal = leftBox_->palette();
    pal.setColor(QPalette::Window, t.colorScheme.secondary);
    leftBox_->setPalette(pal);
    toolBar_->setPalette(pal);
  }
  for (BarButton *b : left_) b->refresh();
  const bool open = hasNote();
  // Remembers what is about to be drawn; the store's handlers compare against it to decide whether
  // a change is visible.
  shown_ = shownNow();
  path_->setPath(shown_.path, QColor(Qt::gray));
  path_->setVisible(open);
  toolBar_->setVisible(open);
  // Must come before place(), since the tool bar's width depends on the portrait flag and on
  // whether the note is in the bin.
  if (open) toolBar_->refresh(narrow_, portrait_);
  const bool paint = open && context_.editorMachine && context_.editorMachine->layers().mode == EditorLayer::paint;
  penBar_->setVisible(paint);
  // Also while hidden: a colour dialog of a note no longer open closes.
  drawTool_->refresh(veryNarrow_, portrait_);
  place();
}

TopBar::Shown TopBar::shownNow() const {
  // The empty result equals a default Shown, so going from no note to no note compares as
  // unchanged. The check also guards the dereference of the current entity below.
  if (!hasNote()) return {};
  const NoteMachine *store = context_.noteMachine;
  return {store->getEntityPath(), store->state().currentEntity->status == 1};
}

void TopBar::place() {
  const int w = width();
  // Five buttons of 30 with four gaps of 4 make 170, so the group with its margins ends at 180.
  // With a full tool bar of 242 the compact form therefore starts below a width of 552.
  const int leftWidth = BarButton::kSize * left_.size() + 4 * (left_.size() - 1);
  leftBox_->setGeometry(6, 10, leftWidth, BarButton::kSize);
  // Without room for the whole row beside the left group, the tool bar
  // shrinks to its menu button, so every control stays reachable.
  toolBar_->setCompact(w - kToolBarRight - toolBar_->fullWidth() < 6 + leftWidth + 4);
  // Read after setCompact(), which changes it. In a bar 800 wide with the full 242, the tool bar
  // begins at 428 and the path gets 428 - 186 = 242.
  const int tw = toolBar_->barWidth();
  const int toolLeft = w - kToolBarRight - tw;
  toolBar_->setGeometry(toolLeft, 10, tw, ToolBar::kHeight);
  // The path never reaches under the tool bar: it is cut where the bar begins.
  path_->setGeometry(kPathLeft, 10, std::max(0, toolLeft - kPathLeft), NotePath::kItemHeight);
  // The pen bar lies between the left group and the tool bar; the tools it
  // has no room for are the first entries of the tool menu.
  const int leftEnd = 6 + leftWidth + 4;
  // The fixed margin decides when the tool bar is small, the tool bar's edge when it is wide: at
  // 800 and not portrait, the smaller of 480 and 424 is 424, which leaves room for 244.
  const int penRight = std::min(w - (portrait_ ? 260 : 320), toolLeft - 4);
  // The room is set first because the bar's width and its list of hidden tools are read for it
  // below.
  drawTool_->setRoom(std::max(0, penRight - leftEnd));
  const int penWidth = drawTool_->barWidth();
  // Aligned to the right end, but never starting before the left group's end: with a right end of
  // 424, a bar 200 wide starts at 224.
  penBar_->setGeometry(std::max(leftEnd, penRight - penWidth), (kHeight - DrawTool::kHeight) / 2, penWidth, DrawTool::kHeight);
  QList<ToolMenuItem> penTools;
  // isHidden() reflects the bar's own setting, whereas isVisible() would also be false while the
  // window is not shown yet. A hidden pen bar leaves the list empty, which clears earlier entries
  // from the menu.
  if (!penBar_->isHidden())
    for (int i : drawTool_->hiddenTools())
      penTools.append({QStringLiteral("pen:%1").arg(i), u' ' + drawTool_->buttons()[i]->toolTip(), QString(),
                       int(DrawTool::glyph(i))});
  toolBar_->setPenTools(penTools, [tool = QPointer<DrawTool>(drawTool_)](int i) {
    if (tool) tool->pressTool(i);
  });
}

void TopBar::resizeEvent(QResizeEvent *event) {
  // Only positions depend on the size, so the contents are not refreshed here.
  QWidget::resizeEvent(event);
  place();
}
