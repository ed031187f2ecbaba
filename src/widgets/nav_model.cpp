/*
 * Derives the panel's rows, drop decisions, menus and sync status from the store without changing
 * it. buildRows lays down the section headers and lets FoldItem::appendRows walk each top-level
 * note, with one set of listed ids shared by all the walks. decideDrop first asks canAccept and
 * then picks the dialog, leaving the move itself to the caller. The sync picture and tooltip both
 * start from syncReady, so they agree on when sync is off.
 */
#include "widgets/nav_model.h"
#include "dataMachine/note_services.h"

#include "dataMachine/machine.h"

#include <QSet>
#include <algorithm>

namespace nav {

QString shownTitle(const QString &title) {
  if (title.isEmpty()) return QStringLiteral("未命名");
  // A row never shows more than a prefix: a long title is not laid out whole.
  QString t = Entity::prefixOf(title, Entity::kShownTitleLength);
  // The pair goes first, so that a Windows line break becomes one space and not two.
  t.replace(QLatin1String("\r\n"), QLatin1String(" "));
  t.replace(QLatin1Char('\n'), QLatin1Char(' '));
  t.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return t;
}

// Depth-first walk in display order: a row is appended when its note is pushed, and each frame
// remembers the next child to visit. For A with children B and C, where B is open and holds D, the
// rows come out as A, B, D, C.
void FoldItem::appendRows(const NoteMachine &store, const QString &id, int level, std::vector<NavRow> &out,
                          QSet<QString> &listed) {
  struct Frame {
    const Entity *note;
    int level;
    qsizetype next;  // the next child to visit
  };
  // Frames hold the plain pointer returned here, so the store must keep its records alive and
  // unchanged during the walk.
  auto add = [&](const ConstEntityPtr &e, int lv) -> const Entity * {
    // Listed before its children are visited, so a child that points back to this note is already
    // known.
    listed.insert(e->id);
    NavRow row;
    row.kind = RowKind::note;
    row.id = e->id;
    row.text = shownTitle(e->title);
    row.level = lv;
    row.hasChildren = !e->children.isEmpty();
    row.expanded = e->isOpen;
    row.selected = e->id == store.state().curEntityId;
    row.secret = e->isSecret;
    out.push_back(std::move(row));
    return e.get();
  };
  ConstEntityPtr root = store.state().entityMap.value(id);
  if (!root || listed.contains(id)) return;
  std::vector<Frame> stack{{add(root, level), level, 0}};
  while (!stack.empty()) {
    Frame &top = stack.back();
    // A closed note is popped without visiting its children; they stay out of `listed` and can
    // still appear under another open parent.
    if (!top.note->isOpen || top.next >= top.note->children.size()) {
      stack.pop_back();
      continue;
    }
    const QString &childId = top.note->children[top.next++];
    if (listed.contains(childId)) continue;  // listed already: a cycle or a second parent
    ConstEntityPtr child = store.state().entityMap.value(childId);
    if (!child) continue;
    // The level is taken before push_back, which may move the frames and leave `top` dangling.
    const int lv = top.level + 1;
    stack.push_back({add(child, lv), lv, 0});
  }
}

std::vector<NavRow> buildRows(const NoteMachine &store, Sections sections) {
  std::vector<NavRow> rows;
  // Only an estimate: 8 spare places for headers, while the children of open notes may make the
  // vector grow.
  rows.reserve(size_t(8 + (sections.tagsOpen ? store.state().tagList.size() : 0) +
                      (sections.notesOpen ? store.state().foldList.size() : 0)));
  const QString &filter = store.state().curFoldType;
  // Header and tag rows leave the id empty; for the "所有笔记" header this is the id the drop rules
  // take as the top level.
  rows.push_back({.kind = RowKind::fav, .text = QStringLiteral("收藏"), .selected = filter == QLatin1String("FAVOURITE")});
  rows.push_back({.kind = RowKind::tags,
                  .text = QStringLiteral("标签"),
                  .expanded = sections.tagsOpen,
                  .selected = filter == QLatin1String("TAG")});
  if (sections.tagsOpen)
    for (const QString &tag : store.state().tagList)
      rows.push_back({.kind = RowKind::tag,
                      .text = tag,
                      .selected = filter == QLatin1String("TAG") && store.state().curTag == tag});
  rows.push_back({.kind = RowKind::all,
                  .text = QStringLiteral("所有笔记"),
                  .expanded = sections.notesOpen,
                  .selected = filter == QLatin1String("ALL")});
  if (!sections.notesOpen) return rows;
  // Shared across the loop, so an id that occurs twice in the top-level list, or was already shown
  // under another note, gets no second row.
  QSet<QString> listed;
  listed.reserve(store.state().foldList.size() * 2);
  for (const QString &id : store.state().foldList) {
    ConstEntityPtr e = store.state().entityMap.value(id);
    // Skips ids without a record and notes with a non-zero status; this filter covers the top
    // level alone.
    if (!e || e->status != 0) continue;
    // A note shows under a live parent; one whose parent is missing shows here.
    if (const ConstEntityPtr parent = e->parent.isEmpty() ? nullptr : store.state().entityMap.value(e->parent);
        parent && parent->status == 0)
      continue;
    FoldItem::appendRows(store, id, 0, rows, listed);
  }
  return rows;
}

int trailingWidthFor(int level) { return level < 6 ? 56 : 30; }
bool canAddChild(int level) { return level < 6; }

// At width 200, level 6 asks for 84 px and may have 200 - 26 - 8 - 30 - 40 = 96; level 7 asks for
// 98 and is held at 96, as are deeper levels.
int indentFor(int level, int panelWidth) {
  const int indent = level <= 0 ? 0 : 14 * level;
  const int most = panelWidth - 26 - 8 - trailingWidthFor(level) - 40;
  return std::clamp(indent, 0, std::max(0, most));
}

// The empty target is tested before the subtree, since the header is no note and cannot lie below
// the dragged one.
bool canAccept(const NoteMachine &store, const QString &draggedId, const QString &targetId) {
  if (draggedId.isEmpty()) return false;
  if (targetId.isEmpty()) return true;
  return !store.isInSubtree(targetId, draggedId);
}

// Titles of up to 6 UTF-16 units stay whole; "abcdefg" becomes "abcdef...".
QString toTopMessage(const Entity &note) {
  QString t = note.title;
  if (t.size() > 6) {
    // Never cut a surrogate pair in two.
    const int n = t.at(5).isHighSurrogate() ? 5 : 6;
    t = t.left(n) + QStringLiteral("...");
  }
  const QString s = note.children.isEmpty() ? QString() : QStringLiteral("(子笔记结构不变)");
  return QStringLiteral("是否将笔记【") + t + QStringLiteral("】") + s + QStringLiteral("移动到最顶级");
}

// The order of the tests matters: unknown or unacceptable notes leave with the default `refused`,
// then the header is handled, and only then is the target looked up as a record. Dropping on the
// current parent means a change of order, so no mode is asked for.
DropDecision decideDrop(const NoteMachine &store, const QString &draggedId, const QString &targetId) {
  DropDecision d;
  ConstEntityPtr note = store.state().entityMap.value(draggedId);
  if (!note || !canAccept(store, draggedId, targetId)) return d;
  if (targetId.isEmpty()) {
    d.kind = DropDecision::confirmToTop;
    d.title = QStringLiteral("移动位置确认");
    // A note without a parent is at the top already, so the drop can only change its order.
    d.message = note->parent.isEmpty() ? QStringLiteral("是否改变排序？") : toTopMessage(*note);
    return d;
  }
  if (!store.state().entityMap.contains(targetId)) return d;
  if (!note->parent.isEmpty() && note->parent == targetId) {
    d.kind = DropDecision::confirmReorder;
    d.title = QStringLiteral("移动位置确认");
    d.message = QStringLiteral("是否改变排序？");
    return d;
  }
  d.kind = DropDecision::chooseMode;
  d.title = QStringLiteral("请选择移动模式");
  d.options = {QStringLiteral("移动到目标下方位置"), QStringLiteral("移动为目标的子笔记")};
  return d;
}

// The values identify the entries whatever the caption says; "secret" keeps its value while its
// caption follows the note's state. The last entry is disabled because it is a hint, not an
// action.
QList<MenuEntry> rowMenu(const Entity &note) {
  return {{QStringLiteral("delete"), QStringLiteral("删除"), true},
          {QStringLiteral("secret"), note.isSecret ? QStringLiteral("取消加密") : QStringLiteral("加密访问"), true},
          {QStringLiteral("link"), QStringLiteral("复制笔记链接(仅内部链接用)"), true},
          {QStringLiteral("drag"), QStringLiteral("长按后可拖动，改变文件位置"), false}};
}

QList<MenuEntry> tagMenu() { return {{QStringLiteral("delete"), QStringLiteral("删除标签"), true}}; }

QList<MenuEntry> userMenu() {
  return {{QStringLiteral("user"), QStringLiteral(" 账号与同步"), true},
          {QStringLiteral("info"), QStringLiteral(" 用户信息"), true},
          {QStringLiteral("logout"), QStringLiteral(" 退出"), true},
          {QStringLiteral("clean"), QStringLiteral(" 退出并清空本地数据"), true}};
}

// Needs both the account's "cloud" flag and a sync password; a missing flag reads as false.
bool syncReady(const NoteMachine &store) {
  return NoteServices::of(store).account().userInfo().value(QStringLiteral("cloud")).toBool() && NoteServices::of(store).sync().hasSyncPassword();
}

QString syncPicture(const NoteMachine &store) {
  if (!syncReady(store)) return QStringLiteral(":/assets/images/offline.png");
  return NoteServices::of(store).sync().isUpdating() || NoteServices::of(store).sync().isFileSyncing() ? QStringLiteral(":/assets/images/update.gif")
                                                     : QStringLiteral(":/assets/images/cloud-done.png");
}

QString syncTooltip(const NoteMachine &store) {
  if (!syncReady(store)) return QStringLiteral("开启云同步");
  // File progress shows only while no note update runs; with both active the picture is still the
  // updating one, but the tooltip is the general text below.
  if (NoteServices::of(store).sync().isFileSyncing() && !NoteServices::of(store).sync().isUpdating()) {
    const auto [done, total] = NoteServices::of(store).sync().fileSyncProgress();
    // The first arg fills %1 and the second %2, so 3 of 10 files reads （3/10）.
    return QStringLiteral("正在上传本地文件（%1/%2）").arg(done).arg(total);
  }
  return QStringLiteral("点击手动同步（每次运行自动全量同步，编辑笔记自动同步）");
}

}  // namespace nav
