// What the navigation column shows and decides, as plain data: the rows of the
// panel's scrolling list (FoldItem lists a note and its expanded
// descendants), the drop rules of a dragged note, and the menus. The views in
// fold_list.h paint these rows and act on the decisions; tests and the
// benchmark call them directly.
//
// Damaged trees never hang: every note is listed at most once, a child that
// is already listed (a cycle, or an id under two parents) is skipped, and the
// walk keeps its own stack (no recursion, any depth).
#pragma once
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class NoteMachine;
class Entity;

namespace nav {

constexpr int kPanelWidth = 200;

enum class RowKind { fav, tags, tag, all, note };

struct NavRow {
  RowKind kind = RowKind::note;
  QString id;    // note rows
  QString text;  // as shown: the tag, or the title ("未命名" when empty, line feeds as spaces)
  int level = 0;
  bool hasChildren = false;
  bool expanded = false;
  bool selected = false;
  bool secret = false;
  bool operator==(const NavRow &) const = default;
};

// The title of a note as a row shows it.
QString shownTitle(const QString &title);

// Expanded flags of the panel's two sections (FoldMachine's flags).
struct Sections {
  bool notesOpen = true;
  bool tagsOpen = true;
};

// FoldItem: appends the row of a note at `level` and, while it is expanded,
// the rows of its children (ids without a record skipped; children are not
// filtered by status). `listed` holds the ids already listed.
struct FoldItem {
  static void appendRows(const NoteMachine &store, const QString &id, int level, std::vector<NavRow> &out,
                         QSet<QString> &listed);
};

// Every entry of the scrolling list, top to bottom: favourites, the tag
// header, the tag rows (while tags are open), the header "所有笔记" and the
// note rows (while notes are open): the top level lists every live note of
// the store's top-level list but those that show under a live parent (a note
// whose parent is missing shows there).
std::vector<NavRow> buildRows(const NoteMachine &store, Sections sections);

// Indentation of a note row: 14 px per level, held where the title would fall
// below 40 px (very deep trees).
int indentFor(int level, int panelWidth = kPanelWidth);
// The trailing slot of a hovered note row: add and menu buttons below level 6,
// the menu button alone from there.
int trailingWidthFor(int level);
bool canAddChild(int level);

// Whether a row takes the dragged note: not the note itself nor a note of its
// subtree (the header, id "", takes every note).
bool canAccept(const NoteMachine &store, const QString &draggedId, const QString &targetId);

// What a drop leads to.
struct DropDecision {
  enum Kind { refused, confirmToTop, confirmReorder, chooseMode } kind = refused;
  QString title;          // of the dialog
  QString message;        // of a confirmation
  QStringList options;    // of the mode choice
};
// targetId "" is the header "所有笔记".
DropDecision decideDrop(const NoteMachine &store, const QString &draggedId, const QString &targetId);
// The message of a drop on the header.
QString toTopMessage(const Entity &note);

// A popup menu as data.
struct MenuEntry {
  QString value, caption;
  bool enabled = true;
  bool operator==(const MenuEntry &) const = default;
};
QList<MenuEntry> rowMenu(const Entity &note);
QList<MenuEntry> tagMenu();
QList<MenuEntry> userMenu();

// The sync picture and tooltip of the user label.
bool syncReady(const NoteMachine &store);
QString syncPicture(const NoteMachine &store);
QString syncTooltip(const NoteMachine &store);

}  // namespace nav
