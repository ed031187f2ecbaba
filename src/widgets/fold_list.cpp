/*
 * Shows the navigation rows as one self-painted list and turns presses on them into store, fold
 * and dialog actions. refresh() rebuilds rows_, from which indexRows() and relayout() derive
 * noteRows_ and tops_; painting, hit tests and scrolling rely on these agreeing, so they have to
 * change together. mousePressEvent() remembers what was pressed. A short release on the same part
 * ends in activate(), while the long-press timer leads to startDrag(), after which moves go to
 * moveDrag() and the release to endDrag() and drop(). A non-empty dragId_ is what marks a running
 * drag.
 */
#include "widgets/fold_list.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/popup_menu.h"
#include "ui_kit/theme.h"
#include "ui_kit/thin_scroll_bar.h"
#include "ui_kit/toast.h"
#include "widgets/home_actions.h"
#include "widgets/nav_drag_card.h"
#include "widgets/refresh_pacer.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

using namespace nav_paint;

namespace {
// kSlop is compared with the Manhattan distance from the press: 6 across and 5 down make 11, which
// is over 10 and cancels the long press. kDropLine is the extra height a row gets while it is the
// accepted drop target.
constexpr int kNoteHeight = 32, kTagHeight = 28, kDropLine = 4, kLongPressMs = 300, kSlop = 10;
const QColor kHeaderDropColor = QColor::fromRgba(0xFFB2FF59);
}  // namespace

// The order at the end matters: applyTheme() fills look_ before anything is painted, and the first
// refresh() finds dirtyAll_ still true, so it builds every row.
FoldList::FoldList(const AppContext &context, HomeActions *actions, FoldMachine *fold, QWidget *parent)
    : QAbstractScrollArea(parent), context_(context), actions_(actions), fold_(fold) {
  setObjectName(QStringLiteral("foldList"));
  pacer_ = new RefreshPacer(context_.noteMachine, [this] { guarded(lcNav, "refresh", [this] { refresh(); }); }, this);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, moves would arrive only while a button is held, and hovering would show
  // nothing.
  viewport()->setMouseTracking(true);
  // paintEvent() fills the background itself with the panel colour.
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kNoteHeight);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connectGuarded(&longPress_, &QTimer::timeout, this, lcNav, "drag start", [this] { startDrag(); });
  if (fold_)
    connectGuarded(fold_, &FoldMachine::changed, this, [this] {
      // A changed section alters which rows exist. If only note ids were marked, refresh() could
      // take its short path and miss that, so everything is marked first.
      markAll();
      scheduleRefresh();
    });
  applyTheme();
  refresh();
}

// The drag card is a child of the window, not of the list, so Qt does not delete it along with the
// list. card_ is a QPointer and reads null if the window has already deleted the card.
FoldList::~FoldList() {
  if (card_) delete card_.data();
}

// look_ is a copy of the theme's colours and fonts that the painting code reads, so a theme change
// shows only after this has run again.
void FoldList::applyTheme() {
  look_ = NavLook::from(context_);
  thin_scroll_bar::apply(verticalScrollBar(), look_.text);
  viewport()->update();
}

void FoldList::scheduleRefresh() { pacer_->schedule(); }

// Takes one of two paths: marked notes are patched in place while the shape of the tree holds,
// otherwise the whole row list is built anew and compared with the old one. Without a store it
// returns before touching the marks, so they are kept for a later call.
bool FoldList::refresh() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return false;
  // Both marks are taken and cleared here. A call with nothing marked counts as a full rebuild, so
  // refresh() also works when called directly.
  const bool all = std::exchange(dirtyAll_, false) || dirtyIds_.isEmpty();
  const QSet<QString> ids = std::exchange(dirtyIds_, {});
  if (!all) {
    // Only some notes' records changed: their shown rows alone, unless the
    // tree below them changed shape.
    bool changed = false, reshaped = false;
    for (const QString &id : ids) {
      const int i = noteRows_.value(id, -1);
      // A note without a row, such as one under a closed parent, has nothing to patch.
      if (i < 0) continue;
      nav::NavRow &row = rows_[size_t(i)];
      ConstEntityPtr e = store->state().entityMap.value(row.id);
      // Patching is enough only while the note still has a record, the same fold state, the same
      // answer to whether it has children, and the same children listed below it. Anything else
      // adds, removes or moves rows and needs the full rebuild.
      if (!e || !e->children.isEmpty() != row.hasChildren || e->isOpen != row.expanded || !childrenShown(i, *e)) {
        reshaped = true;
        break;
      }
      nav::NavRow now = row;
      now.text = nav::shownTitle(e->title);
      now.secret = e->isSecret;
      now.selected = e->id == store->state().curEntityId;
      if (now == row) continue;
      row = std::move(now);
      // Text, secret flag and selection do not affect the height of a row, so tops_ stays valid
      // and repainting this one row is enough.
      updateRow(i);
      changed = true;
    }
    if (!reshaped) return changed;
  }
  std::vector<nav::NavRow> rows = nav::buildRows(*store, fold_ ? fold_->sections() : nav::Sections{});
  // Equal rows leave the index, the layout and the screen as they are, which makes a refresh
  // without visible effect cheap.
  if (rows == rows_) return false;
  rows_ = std::move(rows);
  indexRows();
  // Hover is kept as a row number, so it is dropped when that row no longer exists.
  if (hover_.row >= int(rows_.size())) hover_ = {};
  if (dragging()) {
    // The rows moved under the pointer: the drop target is found again on the next move.
    dropRow_ = -1;
    // This has to come before relayout(), because rowHeight() would otherwise give the drop strip
    // to whichever row now has the old number.
    dropAccepted_ = false;
  }
  relayout();
  viewport()->update();
  lastUpdate_ = viewport()->rect();
  return true;
}

// Walks the record's children and the rows in step, skipping children that have no record. With
// children a, b, c and no record for b, the rows must be a, then c: a matches, b is skipped, c
// matches and the list is used up, giving true. Rows a, c, d would fail at d, and a alone would
// fail at the end because c is left over. A closed note passes at once.
bool FoldList::childrenShown(int row, const Entity &note) const {
  if (!note.isOpen) return true;
  // The rows one level deeper up to the next row at the note's level or above.
  const int level = rows_[size_t(row)].level;
  const EntityMap &records = context_.noteMachine->state().entityMap;
  qsizetype child = 0;
  for (size_t i = size_t(row) + 1; i < rows_.size() && rows_[i].kind == nav::RowKind::note && rows_[i].level > level; ++i) {
    // Deeper rows belong to the children's own subtrees and are stepped over, so only direct
    // children are compared.
    if (rows_[i].level != level + 1) continue;
    while (child < note.children.size() && !records.contains(note.children[child])) ++child;
    if (child == note.children.size() || note.children[child++] != rows_[i].id) return false;
  }
  while (child < note.children.size() && !records.contains(note.children[child])) ++child;
  return child == note.children.size();
}

// The height depends on the drop state as well as on the kind of row, so a change of dropRow_ or
// dropAccepted_ must be followed by relayout(). Tag rows get no strip, since moveDrag() takes only
// note rows and the "所有笔记" header as targets.
int FoldList::rowHeight(int row) const {
  const nav::NavRow &r = rows_[size_t(row)];
  const int extra = (row == dropRow_ && dropAccepted_) ? kDropLine : 0;
  switch (r.kind) {
    case nav::RowKind::tag: return kTagHeight;
    case nav::RowKind::note: return kNoteHeight + extra;
    case nav::RowKind::all: return MenuItem::kHeight + extra;
    default: return MenuItem::kHeight;
  }
}

// tops_ holds one entry more than rows_, the end of the last row, so tops_[i + 1] - tops_[i] is
// the height of every row. Three note rows give 0, 32, 64, 96.
void FoldList::relayout() {
  tops_.resize(rows_.size() + 1);
  int y = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    tops_[i] = y;
    y += rowHeight(int(i));
  }
  tops_[rows_.size()] = y;
  updateScrollRange();
}

// The range ends where the last row meets the bottom edge: 96 of content in a viewport 60 high
// scrolls from 0 to 36. Content that fits gives 0 to 0.
void FoldList::updateScrollRange() {
  QScrollBar *bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void FoldList::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

QPoint FoldList::scroll() const { return QPoint(0, verticalScrollBar()->value()); }

int FoldList::rowOfNote(const QString &id) const { return noteRows_.value(id, -1); }

// Has to run whenever rows_ is replaced, as refresh() uses these numbers to index rows_ directly.
// Only note rows are entered; should an id occur twice, its last row wins.
void FoldList::indexRows() {
  noteRows_.clear();
  noteRows_.reserve(qsizetype(rows_.size()));
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == nav::RowKind::note) noteRows_.insert(rows_[i].id, int(i));
}

// Answers the first row of that kind, or -1 when there is none.
int FoldList::rowOfKind(nav::RowKind kind) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == kind) return int(i);
  return -1;
}

// Painting, hit tests and menu positions share these rectangles, so a button moved here moves for
// all three. Rows out of range and parts the row lacks give a null rectangle, which contains no
// point.
QRect FoldList::partRect(int row, Part part) const {
  if (row < 0 || row >= int(rows_.size())) return {};
  const nav::NavRow &r = rows_[size_t(row)];
  const int top = tops_[size_t(row)] - scroll().y();
  // The plain height without the drop strip, so buttons and body stay put while the row is a drop
  // target.
  const int h = r.kind == nav::RowKind::note ? kNoteHeight : r.kind == nav::RowKind::tag ? kTagHeight : MenuItem::kHeight;
  const QRect whole(0, top, kW, h);
  switch (r.kind) {
    case nav::RowKind::fav:
    case nav::RowKind::tags:
    case nav::RowKind::all:
      if (part == Part::arrow) return QRect(6, top + 10, 16, 16);
      if (part == Part::newNote && r.kind == nav::RowKind::all) return QRect(kW - 40 + 10, top + 8, 20, 20);
      if (part == Part::body) return whole;
      return {};
    case nav::RowKind::tag:
      if (part == Part::add) return QRect(kW - 60 + 2, top + 2, 24, 24);
      if (part == Part::menu) return QRect(kW - 60 + 28, top + 4, 20, 20);
      if (part == Part::body) return whole;
      return {};
    case nav::RowKind::note: {
      const int x0 = 8 + nav::indentFor(r.level);
      if (part == Part::arrow) return r.hasChildren ? QRect(x0, top + 4, 24, 24) : QRect();
      if (part == Part::menu) return QRect(kW - 28, top + 4, 24, 24);
      if (part == Part::add) return nav::canAddChild(r.level) ? QRect(kW - 54, top + 4, 24, 24) : QRect();
      // The body runs to the right edge and lies under the add and menu buttons, which is why
      // hitTest() asks for the buttons first.
      if (part == Part::body) return QRect(x0 + 26, top, kW - x0 - 26, h);
      return {};
    }
  }
  return {};
}

// Finds the row by binary search in tops_, then the part. With tops 0, 32, 64, 96 and y = 40, the
// first top above y is 64 at index 2, so the row is 1. At y = 32 the answer is also 1, as a
// boundary belongs to the lower row, and y = 100 lies past the end and hits nothing.
FoldList::Hit FoldList::hitTest(const QPoint &pos) const {
  // The empty check also guards the search below: before the first layout tops_ has no entries,
  // and end() - 1 would not be valid.
  if (!viewport()->rect().contains(pos) || rows_.empty()) return {};
  const int y = pos.y() + scroll().y();
  auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
  const int row = int(it - tops_.begin()) - 1;
  if (row < 0 || row >= int(rows_.size()) || y >= tops_[size_t(row) + 1]) return {};
  const nav::NavRow &r = rows_[size_t(row)];
  // Buttons first (trailing ones only exist while the row is hovered, and a
  // press always comes after the pointer entered the row).
  for (Part part : {Part::arrow, Part::add, Part::menu, Part::newNote})
    if (partRect(row, part).contains(pos)) return {row, part};
  // The indent and the drop strip of a note still name the row, only without a part. A drag thus
  // keeps its target when the pointer stands on the strip, while a tap there does nothing.
  if (r.kind == nav::RowKind::note && !partRect(row, Part::body).contains(pos)) return {row, Part::none};
  return {row, Part::body};
}

// Scrolls by the least amount that shows the row. In a viewport 100 high at position 0, a row from
// 96 to 128 moves the list to 28; a row already in full view moves nothing.
void FoldList::scrollToRow(int row) {
  if (row < 0 || row >= int(rows_.size())) return;
  const int top = tops_[size_t(row)], bottom = tops_[size_t(row) + 1];
  QScrollBar *bar = verticalScrollBar();
  if (top < bar->value()) bar->setValue(top);
  else if (bottom > bar->value() + viewport()->height()) bar->setValue(bottom - viewport()->height());
}

// Repaints one row, drop strip included. Row -1, meaning no row, is accepted and only empties
// lastUpdate_.
void FoldList::updateRow(int row) {
  if (row < 0 || row + 1 >= int(tops_.size())) {
    lastUpdate_ = QRect();
    return;
  }
  const QRect r(0, tops_[size_t(row)] - scroll().y(), kW, tops_[size_t(row) + 1] - tops_[size_t(row)]);
  lastUpdate_ = r;
  viewport()->update(r);
}

void FoldList::setHover(const Hit &hit) {
  if (hit == hover_) return;
  const Hit old = hover_;
  hover_ = hit;
  updateRow(old.row);
  // updateRow() overwrites lastUpdate_, so the rectangle of the row being left is saved here and
  // joined with the new one below. When only the part changes, the row is repainted once.
  const QRect left = old.row >= 0 ? lastUpdate_ : QRect();
  if (hit.row != old.row) updateRow(hit.row);
  lastUpdate_ |= left;
}

// ---- painting

void FoldList::paintEvent(QPaintEvent *event) {
  QPainter p(viewport());
  const QRect clip = event->rect();
  p.fillRect(clip, look_.panel);
  if (rows_.empty()) return;
  const int sy = scroll().y();
  // Same search as in hitTest(), here for the row at the top of the clip. With tops 0, 32, 64, 96,
  // scrolled by 10 and a clip starting at 30, the search is for 40 and painting starts at row 1.
  // The loop stops at the first row below the clip.
  auto first = std::upper_bound(tops_.begin(), tops_.end() - 1, clip.top() + sy);
  int row = std::max(0, int(first - tops_.begin()) - 1);
  for (; row < int(rows_.size()) && tops_[size_t(row)] - sy <= clip.bottom(); ++row) {
    const QRect r(0, tops_[size_t(row)] - sy, kW, tops_[size_t(row) + 1] - tops_[size_t(row)]);
    paintRow(p, row, r);
  }
}

void FoldList::paintRow(QPainter &p, int row, const QRect &r) const {
  const nav::NavRow &n = rows_[size_t(row)];
  // No row shows hover during a drag, so the drop strip is the only mark on the list.
  const bool hovered = hover_.row == row && !dragging();
  const bool dropHere = row == dropRow_ && dropAccepted_;
  p.setRenderHint(QPainter::Antialiasing);
  if (n.kind == nav::RowKind::note) {
    // The row gets its plain height, leaving the last kDropLine pixels of a drop target for the
    // strip.
    paintNoteRow(p, n, QRect(r.x(), r.y(), r.width(), kNoteHeight), hovered);
    if (dropHere) {
      const int indent = nav::indentFor(n.level);
      p.fillRect(QRect(indent, r.y() + kNoteHeight, kW - indent, kDropLine), kDropColor);
    }
    return;
  }
  if (n.kind == nav::RowKind::tag) {
    QColor bg = hovered ? look_.hover : n.selected ? look_.selected : QColor();
    if (bg.isValid()) p.fillRect(r, bg);
    drawPicture(p, QRect(15, r.y() + 7, 14, 14), QStringLiteral("tag.png"), look_.icon, 14);
    drawText(p, QRect(15 + 15, r.y(), kW - 60 - 15, r.height()), n.text, look_.tagFont, look_.text);
    if (hovered) {
      const QRect add = partRect(row, Part::add), menu = partRect(row, Part::menu);
      if (hover_.part == Part::add) p.fillRect(add, QColor(0, 0, 0, 138));
      if (hover_.part == Part::menu) p.fillRect(menu, QColor(0, 0, 0, 138));
      drawPicture(p, add, QStringLiteral("plus.png"), Qt::white, 20);
      drawPicture(p, menu, QStringLiteral("more-vert.png"), Qt::white, 18);
    }
    return;
  }
  // Generic entries: favourites, tag header, "所有笔记".
  const QRect line(r.x(), r.y(), r.width(), MenuItem::kHeight);
  p.fillRect(line, MenuItem::background(look_, hovered, n.selected));
  const QRect arrow = partRect(row, Part::arrow);
  const QString arrowPic = n.kind != nav::RowKind::fav && n.expanded ? QStringLiteral("arrow-down.png")
                                                                     : QStringLiteral("arrow-right.png");
  drawPicture(p, arrow, arrowPic, look_.icon, 14);
  int x = arrow.right() + 1;
  if (n.kind == nav::RowKind::fav) {
    drawPicture(p, QRect(x, line.y(), 13, line.height()), QStringLiteral("heart.png"), look_.icon, 13);
    x += 13 + 4;
  } else if (n.kind == nav::RowKind::tags) {
    drawPicture(p, QRect(x, line.y(), 15, line.height()), QStringLiteral("tag.png"), look_.icon, 15);
    x += 15 + 2;
  } else {
    drawPicture(p, QRect(x, line.y(), 12, line.height()), QStringLiteral("notes.png"), look_.icon, 12);
    x += 12 + 2;
  }
  drawText(p, QRect(x, line.y(), kW - 66, line.height()), n.text, look_.entryFont, look_.text);
  if (n.kind == nav::RowKind::all && hovered) {
    const QRect nn = partRect(row, Part::newNote);
    if (hover_.part == Part::newNote) p.fillRect(nn, QColor(0, 0, 0, 138));
    drawPicture(p, nn, QStringLiteral("note-new.png"), look_.icon, 20);
  }
  // QRect::bottom() is the last line inside the rectangle, so + 1 puts the strip directly below
  // the entry, in the room rowHeight() added.
  if (n.kind == nav::RowKind::all && dropHere)
    p.fillRect(QRect(0, line.bottom() + 1, kW, kDropLine), kHeaderDropColor);
}

void FoldList::paintNoteRow(QPainter &p, const nav::NavRow &n, const QRect &r, bool hovered) const {
  if (hovered) p.fillRect(r, look_.hover);
  else if (n.selected) p.fillRect(r, look_.selected);
  const int x0 = 8 + nav::indentFor(n.level);
  if (n.hasChildren)
    drawPicture(p, QRect(x0, r.y() + 4, 24, 24),
                n.expanded ? QStringLiteral("arrow-down.png") : QStringLiteral("arrow-right.png"), look_.icon, 12);
  else drawPicture(p, QRect(x0, r.y() + 4, 26, 24), QStringLiteral("note.png"), look_.icon, 12);
  // The title gives up room only while the buttons are visible. On deep levels the width can fall
  // below zero, hence the max() below.
  const int trailing = hovered ? nav::trailingWidthFor(n.level) : 0;
  const int titleW = kW - 26 - x0 - trailing;
  drawText(p, QRect(x0 + 26, r.y(), std::max(0, titleW), r.height()), n.text, look_.titleFont, look_.text);
  if (!hovered) return;
  // The row number comes from the address of n, so n has to be an element of rows_ itself; a copy
  // would give a meaningless number.
  const int row = int(&n - rows_.data());
  for (Part part : {Part::add, Part::menu}) {
    const QRect b = partRect(row, part);
    if (b.isNull()) continue;
    if (hover_.part == part) p.fillRect(b, QColor(0, 0, 0, 138));
    drawPicture(p, b, part == Part::add ? QStringLiteral("plus.png") : QStringLiteral("more-vert.png"), Qt::white, 20);
  }
}

// ---- pointer

bool FoldList::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::Leave && !dragging()) setHover({});
  return QAbstractScrollArea::viewportEvent(event);
}

void FoldList::leaveEvent(QEvent *event) {
  QAbstractScrollArea::leaveEvent(event);
  if (!dragging()) setHover({});
}

// Any part of a note row starts the long press, its buttons included, so a drag can begin on the
// arrow as well. Other rows never start the timer.
void FoldList::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  pressed_ = hitTest(pos);
  pressPos_ = pos;
  setHover(pressed_);
  if (pressed_.row >= 0 && rows_[size_t(pressed_.row)].kind == nav::RowKind::note) longPress_.start();
}

void FoldList::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (dragging()) {
    guarded(lcNav, "drag", [&] { moveDrag(pos, event->globalPosition().toPoint()); });
    return;
  }
  // Moving too far stops the timer, which rules out the drag and also the tap, since the release
  // takes a stopped timer on a note as no short press.
  if (longPress_.isActive() && (pos - pressPos_).manhattanLength() > kSlop) longPress_.stop();
  setHover(hitTest(pos));
}

void FoldList::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  if (dragging()) {
    guarded(lcNav, "drop", [&] {
      // One last move brings the drop target up to date with the release position before endDrag()
      // reads it.
      moveDrag(pos, event->globalPosition().toPoint());
      endDrag(true);
    });
    return;
  }
  // On a note, a running timer means the press was neither held long nor moved away. The other
  // rows do not use the timer, so for them any release counts as short.
  const bool shortPress = longPress_.isActive() || pressed_.row < 0 ||
                          rows_[size_t(std::min<int>(pressed_.row, int(rows_.size()) - 1))].kind != nav::RowKind::note;
  longPress_.stop();
  const Hit at = hitTest(pos);
  const Hit pressed = pressed_;
  pressed_ = {};
  // The release has to hit the same row and the same part as the press; sliding from the title to
  // the menu button runs neither.
  if (!shortPress || at != pressed || at.row < 0) return;
  guarded(lcNav, "tap", [&] { activate(at.row, at.part); });
}

// ---- actions

void FoldList::activate(int row, Part part) {
  NoteMachine *store = context_.noteMachine;
  if (!store || row < 0 || row >= int(rows_.size())) return;
  // A copy, not a reference: the calls below change the store and the fold state, and r must stay
  // valid even if rows_ is replaced meanwhile.
  const nav::NavRow r = rows_[size_t(row)];
  // Menus open 20 pixels below the top left corner of their button, in global coordinates.
  auto below = [&](Part p) { return viewport()->mapToGlobal(partRect(row, p).topLeft() + QPoint(0, 20)); };
  switch (r.kind) {
    case nav::RowKind::fav: switchFav(); return;
    case nav::RowKind::tags:
      if (fold_) fold_->onToggleTagOpen(part == Part::arrow ? std::nullopt : std::optional<bool>(true));
      return;
    case nav::RowKind::tag:
      if (part == Part::add) {
        if (actions_) actions_->addNote(r.text);
      } else if (part == Part::menu) {
        const QString tag = r.text;
        popupMenu(nav::tagMenu(), below(Part::menu), [this, tag](const QString &v) { runTagMenu(tag, v); });
      } else {
        store->search().clear();
        store->setCurFoldType(QStringLiteral("TAG"));
        store->setCurTag(r.text);
        if (NoteServices::of(*store).settings().bar() == 1) NoteServices::of(*store).settings().switchBar(2);
        // Comes last because it opens the first row of the search, which depends on the fold type
        // and tag set above.
        autoSwitch();
      }
      return;
    case nav::RowKind::all:
      if (part == Part::newNote) {
        if (actions_) actions_->addNote();
      } else if (part == Part::arrow) {
        if (fold_) fold_->onToggleOpen();
        store->setCurFoldType(QStringLiteral("ALL"));
      } else {
        if (fold_) fold_->onToggleOpen(true);
        store->setCurFoldType(QStringLiteral("ALL"));
        autoSwitch();
      }
      return;
    case nav::RowKind::note:
      if (part == Part::arrow) toggleFold(r.id);
      else if (part == Part::add) {
        if (actions_) actions_->addChild(r.id);
      } else if (part == Part::menu) {
        ConstEntityPtr e = store->getEntityById(r.id);
        if (!e) return;
        const QString id = r.id;
        popupMenu(nav::rowMenu(*e), below(Part::menu), [this, id](const QString &v) { runRowMenu(id, v); });
      } else if (part == Part::body) {
        if (actions_) actions_->openFromTree(r.id);
      }
      return;
  }
}

// QMenu::popup() returns at once, so the actions hold their own copies of run and value; entries
// may be gone by the time one is chosen. The menu deletes itself when it closes.
void FoldList::popupMenu(const QList<nav::MenuEntry> &entries, const QPoint &globalPos, std::function<void(QString)> run) {
  auto *menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QFont f = look_.titleFont;
  f.setWeight(QFont::Normal);
  menu->setFont(f);
  popup_menu::style(menu, themeOf(context_.theme), QStringLiteral("min-height: 30px; padding: 0 16px;"));
  for (const nav::MenuEntry &e : entries) {
    QAction *a = menu->addAction(e.caption);
    a->setEnabled(e.enabled);
    const QString value = e.value;
    connectGuarded(a, &QAction::triggered, this, lcNav, "menu", [run, value] { run(value); });
  }
  menu->popup(globalPos);
}

// Looks the note up again by id, since it may have been deleted while the menu was open.
void FoldList::runRowMenu(const QString &id, const QString &value) {
  NoteMachine *store = context_.noteMachine;
  ConstEntityPtr e = store ? store->getEntityById(id) : nullptr;
  if (!e) return;
  if (value == QLatin1String("delete")) {
    if (actions_) actions_->deleteNote(id);
  } else if (value == QLatin1String("link")) {
    if (actions_) actions_->copyLink(id, e->title);
  } else if (value == QLatin1String("secret")) {
    // Both directions need a sync password. Taking the secret mark off is also refused while the
    // editor's isSecreting flag is set; setting it is not.
    if (!NoteServices::of(*store).sync().hasSyncPassword()) {
      if (context_.toast) context_.toast->warning(QStringLiteral("请先在“账号与同步”页面设置访问密码"));
      return;
    }
    if (e->isSecret) {
      if (context_.editorMachine && context_.editorMachine->requests().isSecreting) {
        if (context_.toast) context_.toast->warning(QStringLiteral("请先输入访问密码"));
        return;
      }
      store->setToSecret(e, false);
    } else {
      store->setToSecret(e, true);
    }
  }
}

void FoldList::runTagMenu(const QString &tag, const QString &value) {
  if (value != QLatin1String("delete") || !context_.dialogs) return;
  NoteMachine *store = context_.noteMachine;
  QPointer<NoteMachine> target(store);
  context_.dialogs->confirm(QStringLiteral("删除确认"),
                            QStringLiteral("所有包含此标签的笔记对应的标签都会被删除，确认继续操作吗?"), store,
                            [target, tag](bool ok) {
                              // The answer holds the tag and a guarded pointer to the store, not
                              // the list, so it does not depend on the list still existing.
                              if (!ok || !target) return;
                              guarded(lcNav, "remove tag", [&] { target->removeCurTag(tag); });
                            });
}

void FoldList::toggleFold(const QString &id) {
  NoteMachine *store = context_.noteMachine;
  ConstEntityPtr e = store ? store->getEntityById(id) : nullptr;
  if (!e) return;
  // Tests the state before the toggle, so the version check runs only when the note is about to
  // open. The toggle below does not depend on its answer; a newer version is fetched from the
  // callback.
  if (!e->isOpen) {
    QPointer<NoteMachine> target(store);
    NoteServices::of(*store).sync().checkNoteVersion(id, e->updateTime, [target, id](const QVariantMap &check) {
      if (target && check.value(QStringLiteral("status")) == QLatin1String("OK") &&
          check.value(QStringLiteral("isNeedUpdate")).toBool())
        NoteServices::of(*target).sync().getDockNewApi(id);
    });
  }
  store->onToggleFold(id);
}

void FoldList::switchFav() {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  store->setCurFoldType(QStringLiteral("FAVOURITE"));
  NoteServices::of(*store).settings().switchBar(2);
  autoSwitch();
}

// Opens the first note the search lists; with an empty result nothing is opened.
void FoldList::autoSwitch() {
  NoteMachine *store = context_.noteMachine;
  if (!store || store->search().rows().isEmpty() || !actions_) return;
  actions_->openNote(store->search().rows().first().id);
}

// ---- drag and drop

void FoldList::startDrag() {
  // Rows may have changed during the long press, so the remembered number is checked again.
  if (pressed_.row < 0 || pressed_.row >= int(rows_.size())) return;
  const nav::NavRow &r = rows_[size_t(pressed_.row)];
  if (r.kind != nav::RowKind::note) return;
  // From here dragging() is true, and moves and the release go to the drag instead of hover and
  // tap.
  dragId_ = r.id;
  dropRow_ = -1;
  dropAccepted_ = false;
  QWidget *host = window();
  card_ = new DragCard(r.text, r.hasChildren, context_, host);
  card_->raise();
  card_->show();
  setHover({});
  if (fold_) fold_->notify();
  // Places the card and finds the first target even if the pointer does not move again.
  moveDrag(pressPos_, viewport()->mapToGlobal(pressPos_));
}

void FoldList::moveDrag(const QPoint &pos, const QPoint &global) {
  if (card_) card_->move(card_->parentWidget()->mapFromGlobal(global) + QPoint(20, 10));
  // Near the edges the list scrolls.
  if (viewport()->rect().contains(QPoint(1, pos.y())) || pos.y() < 0 || pos.y() > viewport()->height()) {
    QScrollBar *bar = verticalScrollBar();
    // Each mouse move scrolls one step of 8, so a pointer held still does not scroll. The hit test
    // comes afterwards and sees the new position.
    if (pos.y() < 16) bar->setValue(bar->value() - 8);
    else if (pos.y() > viewport()->height() - 16) bar->setValue(bar->value() + 8);
  }
  const Hit hit = hitTest(pos);
  int row = -1;
  bool accepted = false;
  if (hit.row >= 0 && context_.noteMachine) {
    const nav::NavRow &r = rows_[size_t(hit.row)];
    if (r.kind == nav::RowKind::note || r.kind == nav::RowKind::all) {
      row = hit.row;
      // The header "所有笔记" stands for the top level, written as an empty target id here and in
      // endDrag() and drop().
      accepted = nav::canAccept(*context_.noteMachine, dragId_, r.kind == nav::RowKind::all ? QString() : r.id);
    }
  }
  // Most moves stay on the same target, and only a change shifts the rows by the strip and needs a
  // new layout.
  if (row == dropRow_ && accepted == dropAccepted_) return;
  dropRow_ = row;
  dropAccepted_ = accepted;
  relayout();
  viewport()->update();
}

// Copies the drag state and clears it first, so the layout loses the strip and listeners told by
// notify() already find the drag over. With dropIt false it only cleans up.
void FoldList::endDrag(bool dropIt) {
  const QString dragged = dragId_;
  const int row = dropRow_;
  const bool accepted = dropAccepted_;
  dragId_.clear();
  dropRow_ = -1;
  dropAccepted_ = false;
  if (card_) card_->deleteLater();
  card_ = nullptr;
  relayout();
  viewport()->update();
  if (fold_) fold_->notify();
  if (!dropIt || row < 0 || row >= int(rows_.size())) return;
  const nav::NavRow &r = rows_[size_t(row)];
  const QString target = r.kind == nav::RowKind::all ? QString() : r.id;
  // The signal is sent for refused targets too, with accepted false, but not when the release hit
  // no possible target.
  if (accepted) drop(dragged, target);
  emit dropped(accepted, dragged, target);
}

// Decides what to ask and moves the note only from the dialog's answer. The lambda keeps ids
// rather than records and looks both notes up again when the answer comes; a note that has
// vanished by then cancels the move.
void FoldList::drop(const QString &draggedId, const QString &targetId) {
  NoteMachine *store = context_.noteMachine;
  if (!store || !context_.dialogs) return;
  const nav::DropDecision d = nav::decideDrop(*store, draggedId, targetId);
  QPointer<NoteMachine> target(store);
  auto move = [target, draggedId, targetId](bool isChild) {
    if (!target) return;
    guarded(lcNav, "move", [&] {
      ConstEntityPtr note = target->getEntityById(draggedId);
      ConstEntityPtr to = targetId.isEmpty() ? nullptr : target->getEntityById(targetId);
      if (!note || (!targetId.isEmpty() && !to)) return;
      // The tree may have changed while the dialog was open.
      if (!nav::canAccept(*target, draggedId, targetId)) return;
      target->moveEntity(note, to, isChild);
    });
  };
  switch (d.kind) {
    case nav::DropDecision::refused: return;
    case nav::DropDecision::confirmToTop:
    case nav::DropDecision::confirmReorder:
      context_.dialogs->confirm(d.title, d.message, store, [move](bool ok) {
        if (ok) move(false);
      });
      return;
    case nav::DropDecision::chooseMode:
      context_.dialogs->choose(
          d.title, d.options, 0, store,
          [move](std::optional<int> index) {
            // Index 1 moves the note in as a child and any other index does not; no index leaves
            // the tree as it is.
            if (index) move(*index == 1);
          },
          ChooseOptions{.confirmCaption = QStringLiteral("确认")});
      return;
  }
}
