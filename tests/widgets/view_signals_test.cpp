// The home window's views each follow what they show: a note's change touches
// its rows, a list change rebuilds them, the switches resize the columns, the
// account and the sync status reach the user label.
#include "home_fixture.h"
#include "widgets/menu_drawer.h"
#include "widgets/top_bar.h"
#include "widgets/user_label.h"

#include <QAbstractButton>

namespace {
// Every reset and changed row a model announced.
struct Resets {
  int count = 0;
  QList<int> rows;
  explicit Resets(QAbstractItemModel &model) {
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++count; });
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
  EXPECT_EQ(model->rowCount(), store->searchList().size());
  EXPECT_GE(nav->rowOfNote(id), 0);
}

TEST_F(Home, AnotherOpenNoteMovesTheOpenRowsOnly) {
  open();
  clickRow(0);
  NoteListModel *model = list()->listModel();
  FoldList *nav = home->view()->left()->drawer()->list();
  const QString first = store->curEntityId(), second = model->row(1).id;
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
  PcView *v = home->view();
  QAbstractButton *menuButton = v->right()->bar()->leftGroup().first();
  EXPECT_TRUE(menuButton->toolTip().startsWith("隐藏菜单"));
  const double before = editor->contentWidth();
  store->settings().switchMenu(false);
  settle();
  EXPECT_EQ(v->left()->targetWidth(), 0);
  EXPECT_TRUE(menuButton->toolTip().startsWith("显示菜单"));
  EXPECT_EQ(editor->contentWidth(), before + 200);
  store->settings().switchMenu(true);
  settle();
  EXPECT_EQ(v->left()->targetWidth(), LeftSide::kWidth);
  EXPECT_EQ(editor->contentWidth(), before);
}

TEST_F(Home, TheAccountAndTheSyncStatusReachTheUserLabel) {
  open();
  UserLabel *label = home->view()->left()->userLabel();
  EXPECT_EQ(label->text(), "登录");
  store->account().setUserInfo({{"name", QStringLiteral("小明")}, {"cloud", true}});
  store->account().getUserFromLocal();
  store->sync().setMd5key(QStringLiteral("secret"));
  settle();
  EXPECT_EQ(label->text(), "小明");
  EXPECT_NE(label->syncButton()->toolTip(), "开启云同步");
  EXPECT_EQ(label->syncButton()->iconSize(), QSize(26, 26));
  // The running picture is drawn smaller.
  store->sync().setIsUpdating(true);
  settle();
  EXPECT_EQ(label->syncButton()->iconSize(), QSize(20, 20));
  store->sync().setIsUpdating(false);
  settle();
  EXPECT_EQ(label->syncButton()->iconSize(), QSize(26, 26));
}
