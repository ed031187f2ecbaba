// The home window's views each follow what they show: a note's change touches
// its rows, a list change rebuilds them, the switches resize the columns, the
// account and the sync status reach the user label.
#include "home_fixture.h"
#include "dataMachine/note_services.h"
#include "widgets/fold_list.h"
#include "widgets/menu_drawer.h"
#include "widgets/top_bar.h"
#include "widgets/user_label.h"

#include <QAbstractButton>

namespace {
// Every reset, moved, inserted, removed and changed row and every layout change a model announced.
struct Resets {
  int count = 0, moved = 0, inserted = 0, removed = 0, layouts = 0;
  QList<int> rows;
  explicit Resets(QAbstractItemModel &model) {
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++count; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { ++moved; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removed; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &a, const QModelIndex &b) {
      for (int r = a.row(); r <= b.row(); ++r) rows << r;
    });
  }
};
}  // namespace

TEST_F(Home, ANotesChangeKeepsItsRowAndAListChangeRebuilds) {
  open();
  NoteListModel *model = list()->listModel();
  FoldList *nav = home->view()->left()->drawer()->list();
  ASSERT_GE(model->rowCount(), 3);
  const QString id = model->row(1).id;
  const QPersistentModelIndex kept = model->index(1);
  Resets heard(*model);

  store->updateEntity(id, {.title = QStringLiteral("renamed")});
  settle();
  EXPECT_EQ(heard.count, 0);
  EXPECT_EQ(heard.rows, QList<int>{1});
  ASSERT_TRUE(kept.isValid());
  EXPECT_EQ(kept.row(), 1);
  EXPECT_EQ(kept.data(NoteListModel::TitleRole).toString(), "renamed");
  ASSERT_GE(nav->rowOfNote(id), 0);
  EXPECT_EQ(nav->rows()[size_t(nav->rowOfNote(id))].text, "renamed");

  // A note back from the bin: the list and the tree are made again with its row.
  store->deleteEntity(store->getEntityById(id), false);
  store->refresh();
  settle();
  ASSERT_EQ(model->rowOf(id), -1);
  ASSERT_EQ(nav->rowOfNote(id), -1);
  const int resets = heard.count;
  store->recycleEntity(id);
  settle();
  EXPECT_GT(heard.count, resets);
  EXPECT_GE(model->rowOf(id), 0);
  EXPECT_EQ(model->rowCount(), store->search().rows().size());
  EXPECT_GE(nav->rowOfNote(id), 0);
}

// The rows of the notes a change names follow the list; the others stay. A
// row that comes or goes, or several that move, take the list's order in one
// layout change, and a held index follows its note.
TEST(NoteListModelPlacing, NamedRowsMoveComeAndGoAlone) {
  auto row = [](const char *id, qint64 t, const char *title = "") { return SearchRow{id, title, "s", false, t}; };
  const QList<SearchRow> start{row("a", 5), row("b", 4), row("c", 3), row("d", 2), row("e", 1)};
  struct Case {
    const char *name;
    QList<SearchRow> list;
    QSet<QString> named;
    int moved, layouts;
    QList<int> changed;
  };
  const QList<Case> cases{
      {"one row in place", {row("a", 5), row("b", 4, "B"), row("c", 3), row("d", 2), row("e", 1)}, {"b"}, 0, 0, {1}},
      {"one row to the top", {row("d", 9, "D"), row("a", 5), row("b", 4), row("c", 3), row("e", 1)}, {"d"}, 1, 0, {0}},
      {"one row down", {row("b", 4), row("c", 3), row("a", 2), row("d", 2), row("e", 1)}, {"a"}, 1, 0, {2}},
      {"a new row", {row("a", 5), row("x", 4), row("b", 4), row("c", 3), row("d", 2), row("e", 1)}, {"x"}, 0, 1, {}},
      {"a row gone", {row("a", 5), row("b", 4), row("d", 2), row("e", 1)}, {"c"}, 0, 1, {}},
      {"several", {row("e", 9), row("a", 5), row("x", 4), row("b", 4), row("d", 2)}, {"e", "x", "c"}, 0, 1, {}},
      {"several, one changed where it was", {row("c", 9), row("a", 5), row("b", 4), row("d", 2), row("e", 1, "E")},
       {"c", "e"}, 0, 1, {}},
      {"several from the bottom to the top", {row("e", 9), row("d", 8), row("a", 5), row("b", 4), row("c", 3)},
       {"d", "e"}, 0, 1, {}},
      {"several from the top to the bottom", {row("c", 3), row("d", 2), row("e", 1), row("b", 0), row("a", 0)},
       {"a", "b"}, 0, 1, {}},
      {"several, out of time order", {row("c", 1), row("a", 5), row("b", 4), row("d", 2), row("e", 9)}, {"c", "e"}, 0, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NoteListModel model;
    model.refresh(start, "a", false);
    const QPersistentModelIndex heldB = model.index(1), heldC = model.index(2);
    Resets heard(model);
    auto listRow = [&](const QString &id) {
      for (int i = 0; i < c.list.size(); ++i)
        if (c.list[i].id == id) return i;
      return -1;
    };
    ASSERT_TRUE(model.placeRows(c.list, c.named, listRow));
    ASSERT_EQ(model.rowCount(), c.list.size());
    for (int i = 0; i < c.list.size(); ++i) {
      EXPECT_EQ(model.row(i), c.list[i]);
      EXPECT_EQ(model.rowOf(c.list[i].id), i);
    }
    EXPECT_EQ(heard.count, 0);
    EXPECT_EQ(heard.moved, c.moved);
    EXPECT_EQ(heard.layouts, c.layouts);
    EXPECT_EQ(heard.inserted + heard.removed, 0);
    if (c.layouts == 0) {
      EXPECT_EQ(heard.rows, c.changed);
    }
    // Held indexes follow their notes, or end with them.
    EXPECT_EQ(heldB.row(), listRow("b"));
    EXPECT_EQ(heldC.isValid() ? heldC.row() : -1, listRow("c"));
  }
  // Rows out of step with the list: nothing changes, the caller compares every row.
  NoteListModel model;
  model.refresh(start, "a", false);
  EXPECT_FALSE(model.placeRows({row("a", 5), row("b", 4)}, {"c"}, [](const QString &) { return -1; }));
  EXPECT_EQ(model.rowCount(), start.size());
}

// One saved note touches one row: where it leads the list, its row alone is
// updated; from further down one move brings it to the top. A change of the
// tree alone leaves the list's rows as they are.
TEST_F(Home, OneSavedNoteTouchesOneRow) {
  open();
  NoteListModel *model = list()->listModel();
  ASSERT_GE(model->rowCount(), 3);
  const QString id = model->row(2).id;
  Resets heard(*model);
  ASSERT_TRUE(store->saveEditedEntity(store->getEntityDetailById(id), {.content = QStringLiteral("to the top\n\n")}));
  settle();
  EXPECT_EQ(model->row(0).id, id);
  EXPECT_EQ(model->row(0).summary, store->search().rows().first().summary);
  EXPECT_EQ(heard.count, 0);
  EXPECT_EQ(heard.moved, 1);
  EXPECT_EQ(heard.rows, QList<int>{0});

  heard.moved = 0;
  heard.rows.clear();
  ASSERT_TRUE(store->saveEditedEntity(store->getEntityDetailById(id), {.content = QStringLiteral("again\n\n")}));
  settle();
  EXPECT_EQ(heard.count + heard.moved + heard.inserted + heard.removed, 0);
  EXPECT_EQ(heard.rows, QList<int>{0});

  const QList<SearchRow> rows = store->search().rows();
  store->onToggleFold(model->row(1).id);
  settle();
  EXPECT_EQ(store->search().rows(), rows);
  EXPECT_EQ(heard.count + heard.moved + heard.inserted + heard.removed, 0);
  EXPECT_EQ(heard.rows, QList<int>{0});
}

// The tree rebuilds its rows only where a named note's children changed:
// a child added under an open note with children, a child moved to the
// front, a filter of the note list (no change of the tree).
TEST_F(Home, TheTreeFollowsTheChildrenOfNamedNotes) {
  open();
  FoldList *nav = home->view()->left()->drawer()->list();
  QString parent;
  for (const nav::NavRow &row : nav->rows())
    if (row.kind == nav::RowKind::note && row.expanded && row.hasChildren) parent = row.id;
  ASSERT_FALSE(parent.isEmpty());
  const ConstEntityPtr child = store->addEntity(0, {.parentId = parent, .title = QStringLiteral("new child")});
  ASSERT_TRUE(child);
  settle();
  const int parentRow = nav->rowOfNote(parent);
  const QStringList children = store->getEntityById(parent)->children;
  ASSERT_EQ(children.last(), child->id);
  EXPECT_EQ(nav->rowOfNote(child->id), parentRow + int(children.size()));

  store->moveEntity(child, store->getEntityById(parent));
  settle();
  EXPECT_EQ(nav->rowOfNote(child->id), parentRow + 1);

  const std::vector<nav::NavRow> rows = nav->rows();
  store->setCurFoldType(QStringLiteral("FAVOURITE"));
  store->setCurFoldType(QStringLiteral("ALL"));
  store->search().find(QStringLiteral("child"));
  settle();
  EXPECT_EQ(nav->rows(), rows);
}

TEST_F(Home, AnotherOpenNoteMovesTheOpenRowsOnly) {
  open();
  clickRow(0);
  NoteListModel *model = list()->listModel();
  FoldList *nav = home->view()->left()->drawer()->list();
  const QString first = store->state().curEntityId, second = model->row(1).id;
  Resets heard(*model);
  store->switchEntityOnly(second);
  store->refresh();
  settle();
  EXPECT_TRUE(model->index(model->rowOf(second)).data(NoteListModel::OpenRole).toBool());
  EXPECT_FALSE(model->index(model->rowOf(first)).data(NoteListModel::OpenRole).toBool());
  EXPECT_EQ(heard.count, 0);
  for (const QString &id : {first, second}) {
    if (const int row = nav->rowOfNote(id); row >= 0) {
      EXPECT_EQ(nav->rows()[size_t(row)].selected, id == second);
    }
  }
  EXPECT_EQ(home->view()->right()->bar()->path()->texts().size(), store->getEntityPath().size());
}

TEST_F(Home, TheSwitchesReachTheColumnsTheTopBarAndTheEditorWidth) {
  open();
  HomeView *v = home->view();
  QAbstractButton *menuButton = v->right()->bar()->leftGroup().first();
  EXPECT_TRUE(menuButton->toolTip().startsWith("隐藏菜单"));
  const double before = editor->geometry().contentWidth;
  NoteServices::of(*store).settings().switchMenu(false);
  settle();
  EXPECT_EQ(v->left()->targetWidth(), 0);
  EXPECT_TRUE(menuButton->toolTip().startsWith("显示菜单"));
  EXPECT_EQ(editor->geometry().contentWidth, before + 200);
  NoteServices::of(*store).settings().switchMenu(true);
  settle();
  EXPECT_EQ(v->left()->targetWidth(), LeftSide::kWidth);
  EXPECT_EQ(editor->geometry().contentWidth, before);
}

TEST_F(Home, TheAccountAndTheSyncStatusReachTheUserLabel) {
  open();
  UserLabel *label = home->view()->left()->userLabel();
  EXPECT_EQ(label->text(), "登录");
  NoteServices::of(*store).account().setUserInfo({{"name", QStringLiteral("小明")}, {"cloud", true}});
  NoteServices::of(*store).account().getUserFromLocal();
  NoteServices::of(*store).sync().setMd5key(QStringLiteral("secret"));
  settle();
  EXPECT_EQ(label->text(), "小明");
  EXPECT_NE(label->syncButton()->toolTip(), "开启云同步");
  EXPECT_EQ(label->syncButton()->iconSize(), QSize(26, 26));
  // The running picture is drawn smaller.
  NoteServices::of(*store).sync().setIsUpdating(true);
  settle();
  EXPECT_EQ(label->syncButton()->iconSize(), QSize(20, 20));
  NoteServices::of(*store).sync().setIsUpdating(false);
  settle();
  EXPECT_EQ(label->syncButton()->iconSize(), QSize(26, 26));
}
