/*
 * Builds the main view as three columns side by side: a left and a centre column with animated
 * widths, and a right column that takes the rest and holds the top strip over the note page.
 * HomeView listens to the store and the theme, collects the affected columns in queued_ and lets
 * the pacer trigger their refresh. The left and right columns re-read settings and store state in
 * refresh(), then layoutColumns() places all three from their current widths; it also runs on
 * window resizes and when an animated column reports a new width. User actions go out through
 * HomeActions.
 */
#include "widgets/home_layout.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "editor/change_loop.h"
#include "editor/editor_machine.h"
#include "ui_kit/theme.h"
#include "note_page/note_area.h"
#include "ui_kit/progress_circle.h"
#include "widgets/home_actions.h"
#include "widgets/menu_drawer.h"
#include "widgets/user_label.h"
#include "widgets/note_list.h"
#include "widgets/painted_icons.h"
#include "widgets/refresh_pacer.h"
#include "widgets/tool_bar.h"
#include "widgets/top_bar.h"
#include "widgets/window_chrome.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
}  // namespace

// ---- left column -----------------------------------------------------------------

LeftSide::LeftSide(const AppContext &context, QWidget *parent, HomeActions *actions)
    : AnimatedColumn(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("leftSide"));
  dragRow_ = new QWidget(this);
  dragRow_->setObjectName(QStringLiteral("userRow"));
  WindowDragArea::install(dragRow_);
  userLabel_ = new UserLabel(context_, actions, dragRow_);
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("menuDrawer"));
  // Comes last because refresh() uses the row, the label and the panel made above; the drawer is
  // created there on demand.
  refresh();
}

void LeftSide::refresh() {
  // Without a store there is no setting to ask, and the column counts as shown.
  const bool shown = !context_.noteMachine || NoteServices::of(*context_.noteMachine).settings().showMenu();
  // Only the target is set here. The actual width follows in AnimatedColumn, and HomeView moves
  // the neighbouring columns on widthChanged.
  setTargetWidth(shown ? kWidth : 0);
  dragRow_->setVisible(shown);
  panel_->setVisible(shown);
  // The panel (and its FoldMachine) lives while the column is shown.
  if (shown && !drawer_) {
    drawer_ = new MenuDrawer(context_, actions_, panel_);
    drawer_->setGeometry(panel_->rect());
    drawer_->show();
  } else if (!shown && drawer_) {
    // Deleted at once and not just hidden, so the fold state goes with it and a reopened column
    // starts with a new drawer. The pointer is cleared because resizeEvent() and the next
    // refresh() test it.
    delete drawer_;
    drawer_ = nullptr;
  }
  if (drawer_) drawer_->refresh();
  userLabel_->refresh();
  update();
}

void LeftSide::resizeEvent(QResizeEvent *event) {
  AnimatedColumn::resizeEvent(event);
  // The content keeps the column's full width and is cut while it narrows.
  dragRow_->setGeometry(0, 0, kWidth, kDragRowHeight);
  userLabel_->setGeometry(dragRow_->rect());
  // A column lower than the drag row would give a negative height, so it stops at 0.
  panel_->setGeometry(0, kDragRowHeight, kWidth, std::max(0, height() - kDragRowHeight));
  if (drawer_) drawer_->setGeometry(panel_->rect());
}

void LeftSide::paintEvent(QPaintEvent *) {
  // Both widths are tested so that a closing column, with target 0 but still some width left,
  // keeps its background until it has closed.
  if (targetWidth() == 0 && currentWidth() == 0) return;
  QPainter p(this);
  const apptheme::AppTheme t = themeOf(context_.theme);
  p.fillRect(rect(), t.colorScheme.onPrimary);
  p.setPen(QPen(t.colorScheme.outline, 0.8));
  // The pen is centred on the line, so lying 0.4 inside the edge keeps its whole 0.8 thickness
  // visible: at width 200 it covers 199.2 to 200.
  p.drawLine(QPointF(width() - 0.4, 0), QPointF(width() - 0.4, height()));
}

// ---- top strip -------------------------------------------------------------------

TopBarStrip::TopBarStrip(const AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("topBar"));
  setFixedHeight(kHeight);
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("topBarContent"));
  auto *fill = new QHBoxLayout(content_);
  fill->setContentsMargins(0, 0, 0, 0);
  buttons_ = new WindowButtons(this);
  // The content widget covers the whole strip, so the drag area is installed on the strip and on
  // the content.
  WindowDragArea::install(this);
  WindowDragArea::install(content_);
  applyTheme();
}

void TopBarStrip::applyTheme() {
  buttons_->setDark(themeOf(context_.theme).brightness == apptheme::Brightness::dark);
  update();
}

void TopBarStrip::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  content_->setGeometry(rect());
  buttons_->setGeometry(width() - WindowButtons::kWidth, 0, WindowButtons::kWidth, height());
  // content_ also spans the place of the window buttons; they have to lie above it to be seen and
  // clicked.
  buttons_->raise();
}

void TopBarStrip::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const apptheme::AppTheme t = themeOf(context_.theme);
  p.fillRect(rect(), t.colorScheme.secondary);
  p.setPen(QPen(t.colorScheme.outline, 0.8));
  p.drawLine(QPointF(0, height() - 0.4), QPointF(width(), height() - 0.4));
}

// ---- right column ----------------------------------------------------------------

RightSide::RightSide(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QWidget(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("rightSide"));
  top_ = new TopBarStrip(context_, this);
  bar_ = new TopBar(context_, actions, top_->content());
  top_->content()->layout()->addWidget(bar_);

  newNoteView_ = new QWidget(this);
  newNoteView_->setObjectName(QStringLiteral("newNoteView"));
  auto *outer = new QVBoxLayout(newNoteView_);
  outer->setContentsMargins(26, 0, 0, 6);
  auto *col = new QVBoxLayout;
  col->setSpacing(0);
  auto *button = new QToolButton(newNoteView_);
  button->setObjectName(QStringLiteral("newNoteButton"));
  button->setText(QStringLiteral("新建笔记"));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setIconSize(QSize(20, 20));
  button->setCursor(Qt::PointingHandCursor);
  newNote_ = button;
  connectGuarded(button, &QToolButton::clicked, this, [this] {
    if (actions_) actions_->newNote();
  });
  col->addWidget(button, 0, Qt::AlignHCenter);
  error_ = new QLabel(newNoteView_);
  error_->setObjectName(QStringLiteral("errorText"));
  // Plain text keeps angle brackets in an error message from being read as markup.
  error_->setTextFormat(Qt::PlainText);
  error_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  error_->setMaximumWidth(600);
  col->addWidget(error_, 0, Qt::AlignHCenter);
  outer->addStretch();
  outer->addLayout(col);
  outer->addStretch();

  // The size of 60 is tied to the offset of 30 in layoutBody(), which centres the circle; change
  // both together.
  progress_ = new ProgressCircle(60, this);
  editor_ = new NoteArea(context_.noteMachine, context_.editorMachine, context_.textAutosave, this);
  editor_->setThemeHolder(context_.theme);
  editor_->setDialogs(context_.dialogs);
  editor_->setToastService(context_.toast);
  editor_->setLinks(this);
  editor_->setRouter(context_.router);
  if (context_.theme) connectGuarded(context_.theme, &ThemeHolder::changed, this, [this] { applyTheme(); });
  // The fonts come first: refresh() measures the error text with the font and letter spacing that
  // applyTheme() sets.
  applyTheme();
  refresh();
}

void RightSide::addChild(const QString &parentId) {
  if (actions_) actions_->addChild(parentId);
}

void RightSide::insertPdf() {
  // The top bar may have no tool bar at the moment; then the call does nothing.
  if (ToolBar *tools = bar_->toolBar()) tools->insertFileAndShow();
}

void RightSide::setEditorSize(double width, double height) {
  // The limits are exclusive: a width of 700 is not narrow, 650 by 800 is narrow and portrait but
  // not very narrow, and 599 sets both width flags.
  narrow_ = width < 700;
  veryNarrow_ = width < 600;
  portrait_ = width < height;
  bar_->setFlags(narrow_, veryNarrow_, portrait_);
}

void RightSide::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A widget can be shown many times, so the flag lets only the first show schedule the start of
  // the loop.
  if (loopStarted_) return;
  loopStarted_ = true;
  // After the first frame: the change loop starts once for the process.
  QTimer::singleShot(0, this, [this] {
    if (context_.changeLoop) context_.changeLoop->initCurrentEntityUpdateCheck();
  });
}

void RightSide::applyTheme() {
  const apptheme::AppTheme t = themeOf(context_.theme);
  top_->applyTheme();
  QFont f = t.textTheme.bodyMedium.font();
  f.setPixelSize(16);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  newNote_->setFont(f);
  newNote_->setIcon(paintedIcon(PaintedIcon::noteNew, t.colorScheme.surface));
  const QString look = QStringLiteral("QToolButton { color: %1; border: none; padding: 5px 6px 6px 4px; }")
                           .arg(t.colorScheme.surface.name());
  // A style sheet set again polishes the button again: only when it changed.
  if (newNote_->styleSheet() != look) newNote_->setStyleSheet(look);
  QFont ef = t.textTheme.bodyMedium.font();
  ef.setWeight(QFont::Normal);
  ef.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  // A new font changes the width of the text, so the elided text has to be measured again; on a
  // theme change HomeView's queued refresh does that through layoutBody().
  error_->setFont(ef);
  QPalette ep = error_->palette();
  ep.setColor(QPalette::WindowText, t.colorScheme.onSurface);
  error_->setPalette(ep);
  editor_->setPrimaryColor(t.colorScheme.primary);
  progress_->setColor(t.colorScheme.primary);
  update();
}

void RightSide::refresh() {
  // One of three bodies is visible at a time. An open note, or one left unread at the start, gives
  // the editor when totalCount is 12 and the progress circle when it is 0; with neither, or
  // without a store, the new-note view shows.
  NoteMachine *store = context_.noteMachine;
  // The last note still being read at start shows the note area's loading view.
  if (!store || (!store->state().currentEntity && store->openNoteLeftUnread().isEmpty())) body_ = Body::newNote;
  else if (store->state().totalCount < 1) body_ = Body::progress;
  else body_ = Body::editor;
  // The full text is kept here, as the label holds only the part that fits.
  errorText_ = store ? store->state().errorTxt : QString();
  newNoteView_->setVisible(body_ == Body::newNote);
  progress_->setVisible(body_ == Body::progress);
  editor_->setVisible(body_ == Body::editor);
  layoutBody();
}

void RightSide::layoutBody() {
  const QRect body(0, TopBarStrip::kHeight, width(), std::max(0, height() - TopBarStrip::kHeight));
  top_->setGeometry(0, 0, width(), TopBarStrip::kHeight);
  newNoteView_->setGeometry(body);
  editor_->setGeometry(body);
  // For a body 800 wide QRect::center() has x 399, so the circle starts at 369.
  progress_->move(body.center() - QPoint(30, 30));
  // The error is cut where the column ends (at most 600 wide), so the column
  // under the button stays centred in what is shown.
  const int errorWidth = std::clamp(body.width() - 26 - 6, 0, 600);
  // A body 500 wide leaves 468, one of 700 is held at 600, and one of 20 gives 0 instead of a
  // negative width. The 26 matches the left margin set in the constructor.
  error_->setMaximumWidth(errorWidth);
  // Room for the letter spacing after the last character, which the eliding leaves out.
  const int spacing = int(std::ceil(error_->font().letterSpacing()));
  // Cut from errorText_ each time, not from the label's text, so a widened window brings back what
  // was cut. With the letter spacing of 1.0, a width of 468 leaves 467 for the text.
  const QString shown = error_->fontMetrics().elidedText(errorText_, Qt::ElideRight, std::max(0, errorWidth - spacing));
  if (error_->text() != shown) error_->setText(shown);
}

void RightSide::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutBody();
}

void RightSide::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(context_.theme).colorScheme.secondary);
}

// ---- the layout ------------------------------------------------------------------

HomeView::HomeView(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QWidget(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("pcView"));
  // std::exchange empties queued_ before the columns refresh, so a change reported during the
  // refresh is kept for the next run and not wiped afterwards.
  pacer_ = new RefreshPacer(context_.noteMachine, [this] { refreshColumns(std::exchange(queued_, 0)); }, this);
  left_ = new LeftSide(context_, this, actions);
  centre_ = new CenterSide(context_, actions, this);
  right_ = new RightSide(context_, actions, this);
  // The casts give the list a single element type, since the two columns are of different classes.
  for (AnimatedColumn *c : {static_cast<AnimatedColumn *>(left_), static_cast<AnimatedColumn *>(centre_)})
    connectGuarded(c, &AnimatedColumn::widthChanged, this, [this] { layoutColumns(); });
  for (Qt::Edges e : {Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::RightEdge | Qt::BottomEdge),
                      Qt::Edges(Qt::BottomEdge)})
    strips_ << new ResizeStrip(e, this);
  if (NoteMachine *store = context_.noteMachine) {
    // The switches size the columns; the filter, the note count, the open
    // note (and its reload request) and the error text show in the centre and right.
    connect(store, &NoteMachine::settingsChanged, this, &HomeView::scheduleRefresh);
    connect(store, &NoteMachine::listsChanged, this, [this] { queueRefresh(centreColumn | rightColumn); });
    connect(store, &NoteMachine::currentEntityChanged, this, [this] { queueRefresh(centreColumn | rightColumn); });
    connect(store, &NoteMachine::errorTextChanged, this, [this] { queueRefresh(rightColumn); });
  }
  if (context_.theme) connect(context_.theme, &ThemeHolder::changed, this, &HomeView::scheduleRefresh);
  // The first refresh is direct, so the columns are filled and placed without waiting for the
  // pacer.
  refresh();
}

void HomeView::scheduleRefresh() { queueRefresh(allColumns); }

void HomeView::queueRefresh(int columns) {
  // Bits add up until the pacer fires: a list change followed by a new error text still asks for
  // the centre and right columns, once.
  queued_ |= columns;
  pacer_->schedule();
}

void HomeView::refresh() { refreshColumns(allColumns); }

void HomeView::refreshColumns(int columns) {
  if (columns & leftColumn) left_->refresh();
  if (columns & centreColumn) centre_->refresh();
  if (columns & rightColumn) right_->refresh();
  // Placed after the refreshes, because they can change the widths of the animated columns.
  layoutColumns();
  // A change of the lists or the open note repaints what it changes; the
  // switches and the theme repaint the window.
  if (columns == allColumns) update();
}

void HomeView::layoutColumns() {
  const int h = height();
  // Current widths are used, not targets, so the neighbours follow an animation as it runs. With
  // 200 and 300 in a window of 1200, the right column starts at 500 and is 700 wide; when the
  // window is narrower than the two, its width stays at 0.
  const int lw = left_->currentWidth(), cw = centre_->currentWidth();
  left_->setGeometry(0, 0, lw, h);
  centre_->setGeometry(lw, 0, cw, h);
  right_->setGeometry(lw + cw, 0, std::max(0, width() - lw - cw), h);
  left_->setVisible(lw > 0);
  centre_->setVisible(cw > 0);
  const int s = ResizeStrip::kSize, w = width();
  for (ResizeStrip *strip : strips_) {
    // The corner square is twice as thick as the strips, which makes it easier to hit: with s at 4
    // in a 1000 by 700 window it starts at 992, 692 and measures 8 by 8.
    const Qt::Edges e = strip->edges();
    if (e == Qt::TopEdge) strip->setGeometry(0, 0, w, s);
    else if (e == Qt::RightEdge) strip->setGeometry(w - s, 0, s, h);
    else if (e == (Qt::RightEdge | Qt::BottomEdge)) strip->setGeometry(w - s * 2, h - s * 2, s * 2, s * 2);
    else strip->setGeometry(0, h - s, w, s);
  }
  // Over the columns; raising repaints, so only when a child came over them.
  const QObjectList &kids = children();
  // children() runs from the bottom of the stack to the top, so the strips lie over the columns
  // when they are its last entries. The min() keeps the iterator inside the list should there be
  // fewer children than strips.
  const auto top = kids.cend() - std::min<qsizetype>(kids.size(), strips_.size());
  // raise() moves a widget to the end of children(). Raising the strips in their own order
  // rebuilds the sequence compared here, so the next layout finds nothing to do.
  if (!std::equal(top, kids.cend(), strips_.cbegin(), strips_.cend()))
    for (ResizeStrip *strip : strips_) strip->raise();
}

void HomeView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutColumns();
}

void HomeView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), themeOf(context_.theme).colorScheme.secondary);
}
