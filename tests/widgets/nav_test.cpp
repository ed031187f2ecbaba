// The navigation column: rows and drop rules as data (damaged trees
// included), and the panel in the home window over a real store.
#include "home_fixture.h"
#include "dataMachine/note_services.h"

#include "dataMachine/note_import.h"
#include "dataMachine/machine_testing.h"
#include "editor/editor_machine.h"
#include "editor/editor_machine_testing.h"
#include "note_page/note_area.h"
#include "pages/account_steps.h"
#include "pages/home_page.h"
#include "support/fake_service.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/menu_drawer.h"
#include "widgets/nav_model.h"
#include "widgets/user_label.h"

#include <QMovie>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {
// A store loaded from a data folder written for it: notes given as (id,
// parent, children), top level from the parents, and index keys besides.
struct Tree {
  QList<EntityPtr> notes;
  OJson keys = OJson::object();
  NoteServices::Owned loaded;
  EntityPtr add(const QString &id, const QString &parent = {}, const QStringList &children = {},
                const QString &title = {}) {
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = id, .parent = parent, .title = title});
    e->children = children;
    notes << e;
    return e;
  }
  // Loaded on first use: the index and the open note's file.
  NoteMachine &store() {
    if (loaded) return *loaded;
    file::useDataFolder(testenv::freshDir(QStringLiteral("nav-tree")));
    store_testing::writeIndex(notes, keys);
    const QString open = QString::fromStdString(keys.value("curEntity", notes.first()->id.toStdString()));
    for (const EntityPtr &e : notes)
      if (e->id == open) store_testing::writeNoteFile(*e);
    loaded = NoteServices::make(NoteMachine::Options{.startInit = false});
    loaded->init();
    return *loaded;
  }
  void openAll() {
    for (const EntityPtr &e : notes)
      if (!store().getEntityById(e->id)->isOpen) store().onToggleFold(e->id);
  }
  QStringList noteRows(nav::Sections s = {}) {
    QStringList out;
    for (const nav::NavRow &r : nav::buildRows(store(), s))
      if (r.kind == nav::RowKind::note) out << QString(r.level, QLatin1Char('.')) + r.id;
    return out;
  }
};
}  // namespace

TEST(NavRows, ListOrderSectionsAndSelection) {
  Tree t;
  t.add("a", {}, {"a1", "a2"}, "A");
  t.add("a1", "a", {"a11"});
  t.add("a2", "a");
  t.add("a11", "a1", {}, "line\nfeed");
  t.add("b");
  t.keys = {{"tagList", OJson::array({"x", "y"})}, {"curEntity", "a2"}};
  EXPECT_EQ(t.noteRows(), (QStringList{"a", "b"}));  // collapsed
  t.openAll();
  EXPECT_EQ(t.noteRows(), (QStringList{"a", ".a1", "..a11", ".a2", "b"}));
  const auto rows = nav::buildRows(t.store(), {});
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].kind, nav::RowKind::fav);
  EXPECT_EQ(rows[2].text, "x");
  EXPECT_TRUE(rows[4].selected);  // "所有笔记" while the filter is ALL
  EXPECT_EQ(rows[7].text, "line feed");
  EXPECT_TRUE(rows[8].selected);  // the open note
  EXPECT_EQ(rows[9].text, "未命名");
  // A row shows a bounded prefix of a long title.
  EXPECT_EQ(nav::shownTitle(QString(3 << 20, 'x')), QString(Entity::kShownTitleLength, 'x'));
  // Closed sections list only their headers.
  const auto closed = nav::buildRows(t.store(), {.notesOpen = false, .tagsOpen = false});
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(closed[2].kind, nav::RowKind::all);
}

TEST(NavRows, DamagedTreesEndAndListEachNoteOnce) {
  Tree t;
  t.add("r", {}, {"c", "ghost", "d"});
  t.add("c", "r", {"r", "d"});  // a cycle back to the root, and d under two parents
  t.add("d", "r", {"c"});
  t.add("dead")->status = 1;   // a root that is not live
  t.add("kid", "r");            // a top-level id whose note has a parent that does not list it
  t.keys["foldList"] = OJson::array({"r", "dead", "kid", "missing"});
  t.openAll();
  // The load puts kid under the parent it names.
  EXPECT_EQ(t.noteRows(), (QStringList{"r", ".c", "..d", ".kid"}));
  // Dropping never follows the damaged links for ever.
  EXPECT_FALSE(nav::canAccept(t.store(), "r", "d"));
  EXPECT_TRUE(nav::canAccept(t.store(), "kid", "r"));
  EXPECT_TRUE(nav::canAccept(t.store(), "d", ""));

  // A very deep chain: no recursion, every row usable.
  Tree deep;
  QString parent;
  for (int i = 0; i < 10000; ++i) {
    const QString id = QString::number(i);
    deep.add(id, parent, {QString::number(i + 1)});
    parent = id;
  }
  deep.openAll();
  EXPECT_EQ(deep.noteRows().size(), 10000);
  EXPECT_EQ(nav::indentFor(0), 0);
  EXPECT_EQ(nav::indentFor(5), 70);
  for (int level : {6, 12, 50, 9999}) {
    const int titleWidth = nav::kPanelWidth - 26 - (8 + nav::indentFor(level)) - nav::trailingWidthFor(level);
    EXPECT_GE(titleWidth, 40) << level;
  }
  EXPECT_TRUE(nav::canAddChild(5));
  EXPECT_FALSE(nav::canAddChild(6));
}

// An import killed half-way leaves the note files it wrote (a folder's notes
// before the note that holds them) and an index listing those its slices took
// in before the last index write, or none. After the next start every note
// it wrote is in the tree, under its parent where that was written, and no
// stored parent changes.
TEST(NavRows, AKilledNestedImportLeavesEveryNoteItWroteInTheTree) {
  auto note = [](const char *id, const char *parent, const QStringList &children) {
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                      Entity::NewArgs{.id = id, .parent = parent, .title = id});
    e->update({.content = QStringLiteral("text\n\n")});
    e->children = children;
    return e;
  };
  // The folder a > b > c > d with b2 beside b, in the order the walk writes it.
  const QList<EntityPtr> walk = {note("d", "c", {}), note("c", "b", {"d"}), note("b", "a", {"c"}),
                                 note("b2", "a", {}), note("a", "", {"b", "b2"})};
  struct Case {
    int written, indexed;
    QStringList rows;
  } cases[] = {
      {1, 0, {"keep", "d"}},
      {2, 0, {"keep", "c", ".d"}},
      {3, 1, {"keep", "b", ".c", "..d"}},
      {4, 2, {"keep", "b", ".c", "..d", "b2"}},
      {4, 4, {"keep", "b", ".c", "..d", "b2"}},
      {5, 0, {"keep", "a", ".b", "..c", "...d", ".b2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 written, %2 indexed").arg(c.written).arg(c.indexed).toStdString());
    file::useDataFolder(testenv::freshDir(QStringLiteral("nav-import")));
    const EntityPtr keep = note("keep", "", {});
    QList<EntityPtr> indexed{keep};
    store_testing::writeNoteFile(*keep);
    for (int i = 0; i < c.written; ++i) note_import::writeImportedNoteFile(*walk[i], file::localPath(), file::kMaxNoteFileBytes);
    indexed += walk.mid(0, c.indexed);
    store_testing::writeIndex(indexed, {{"curEntity", "keep"}});

    NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});

    NoteMachine &m = *mOwned;
    m.init();
    for (const EntityPtr &e : walk.mid(0, c.written)) {
      const ConstEntityPtr loaded = m.getEntityById(e->id);
      ASSERT_TRUE(loaded) << e->id.toStdString();
      EXPECT_EQ(loaded->parent, e->parent);
      if (!loaded->children.isEmpty() && !loaded->isOpen) m.onToggleFold(e->id);
    }
    QStringList rows;
    for (const nav::NavRow &r : nav::buildRows(m, {}))
      if (r.kind == nav::RowKind::note) rows << QString(r.level, QLatin1Char('.')) + r.id;
    QStringList sorted = rows.mid(1);
    std::sort(sorted.begin(), sorted.end());
    QStringList expected = c.rows.mid(1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows.first(), "keep");
    EXPECT_EQ(sorted, expected) << rows.join(' ').toStdString();
    m.waitForWrites();
  }
}

TEST(NavDrop, DecisionsAndTheHeaderMessage) {
  Tree t;
  t.add("p", {}, {"n", "s"}, "Parent");
  t.add("n", "p", {"g"}, "八个字的标题名称");
  t.add("s", "p");
  t.add("g", "n", {"gg"});
  t.add("gg", "g");
  t.add("top", {}, {}, "顶级");
  for (const char *target : {"n", "g", "gg"})
    EXPECT_EQ(nav::decideDrop(t.store(), "n", target).kind, nav::DropDecision::refused) << target;
  EXPECT_EQ(nav::decideDrop(t.store(), "n", "p").kind, nav::DropDecision::confirmReorder);
  EXPECT_EQ(nav::decideDrop(t.store(), "n", "p").message, "是否改变排序？");
  const nav::DropDecision sibling = nav::decideDrop(t.store(), "n", "s");
  EXPECT_EQ(sibling.kind, nav::DropDecision::chooseMode);
  EXPECT_EQ(sibling.title, "请选择移动模式");
  EXPECT_EQ(sibling.options, (QStringList{"移动到目标下方位置", "移动为目标的子笔记"}));
  const nav::DropDecision header = nav::decideDrop(t.store(), "n", "");
  EXPECT_EQ(header.kind, nav::DropDecision::confirmToTop);
  EXPECT_EQ(header.title, "移动位置确认");
  EXPECT_EQ(header.message, "是否将笔记【八个字的标题...】(子笔记结构不变)移动到最顶级");
  EXPECT_EQ(nav::decideDrop(t.store(), "top", "").message, "是否改变排序？");

  struct Case {
    QString title;
    bool children;
    QString message;
  } cases[] = {
      {"六个字的标题", false, "是否将笔记【六个字的标题】移动到最顶级"},
      {"", false, "是否将笔记【】移动到最顶级"},
      {"abcde😀xyz", true, "是否将笔记【abcde...】(子笔记结构不变)移动到最顶级"},  // never half a pair
      {"abcdef😀", false, "是否将笔记【abcdef...】移动到最顶级"},
  };
  for (const Case &c : cases) {
    Entity e(QStringLiteral("2.7.0"), {.id = "x", .title = c.title});
    if (c.children) e.children = {"y"};
    EXPECT_EQ(nav::toTopMessage(e), c.message) << c.title.toStdString();
  }
}

TEST(NavMenus, CaptionsFollowTheNoteAndTheAccount) {
  Entity e(QStringLiteral("2.7.0"), {.id = "x"});
  auto menu = nav::rowMenu(e);
  ASSERT_EQ(menu.size(), 4);
  EXPECT_EQ(menu[1].caption, "加密访问");
  EXPECT_FALSE(menu[3].enabled);
  e.isSecret = true;
  EXPECT_EQ(nav::rowMenu(e)[1].caption, "取消加密");
  EXPECT_EQ(nav::userMenu()[2], (nav::MenuEntry{"logout", " 退出", true}));

  NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});

  NoteMachine &store = *storeOwned;
  EXPECT_EQ(nav::syncPicture(store), ":/assets/images/offline.png");
  EXPECT_EQ(nav::syncTooltip(store), "开启云同步");
  store_testing::setAccount(store, {{"cloud", true}});
  NoteServices::of(store).sync().setMd5key("abc");
  EXPECT_EQ(nav::syncPicture(store), ":/assets/images/cloud-done.png");
  NoteServices::of(store).sync().setIsUpdating(true);
  EXPECT_EQ(nav::syncPicture(store), ":/assets/images/update.gif");
  EXPECT_EQ(nav::syncTooltip(store), "点击手动同步（每次运行自动全量同步，编辑笔记自动同步）");
  // The pictures are resources and the GIF plays.
  EXPECT_FALSE(navPicture("note.png", Qt::white, 12).isNull());
  QMovie movie(":/assets/images/update.gif");
  EXPECT_TRUE(movie.isValid());
  EXPECT_GT(movie.frameCount(), 1);
  preferences::remove(QStringLiteral("user_cloud"));
}

namespace {
class Nav : public Home {
protected:
  void SetUp() override {
    Home::SetUp();
    NoteMachine::delays().renumber = 1;
  }
  MenuDrawer *drawer() const { return home->view()->left()->drawer(); }
  FoldList *list() const { return drawer()->list(); }
  void click(int row, FoldList::Part part) {
    const QPoint at = list()->partRect(row, part).center();
    QTest::mouseMove(list()->viewport(), at);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    settle();
  }
  QString guide(int i) const { return store->guides().ids()[i]; }
  void expand(const QString &id) {
    if (!store->getEntityById(id)->isOpen) click(list()->rowOfNote(id), FoldList::Part::arrow);
    ASSERT_TRUE(store->getEntityById(id)->isOpen);
  }
};
}  // namespace

TEST_F(Nav, RowsOpenExpandAndHoverRepaintsOneRow) {
  open();
  ASSERT_TRUE(drawer());
  FoldList *l = list();
  const int welcome = l->rowOfNote(guide(0));
  ASSERT_GE(welcome, 0);
  expand(guide(0));
  click(welcome, FoldList::Part::arrow);  // collapses
  EXPECT_FALSE(store->getEntityById(guide(0))->isOpen);
  EXPECT_LT(l->rowOfNote(guide(1)), 0);
  click(welcome, FoldList::Part::arrow);
  EXPECT_TRUE(store->getEntityById(guide(0))->isOpen);
  const int child = l->rowOfNote(guide(2));
  ASSERT_GE(child, 0);
  EXPECT_EQ(l->rows()[size_t(child)].level, 1);

  // Moving the pointer to the next row repaints the row it left and the row it entered alone.
  QTest::mouseMove(l->viewport(), l->partRect(child, FoldList::Part::body).center());
  EXPECT_EQ(l->hovered().row, child);
  QTest::mouseMove(l->viewport(), l->partRect(child + 1, FoldList::Part::body).center());
  EXPECT_EQ(l->hovered().row, child + 1);
  EXPECT_EQ(l->lastUpdateRect().top(), l->rowTop(child) - l->verticalScrollBar()->value());
  EXPECT_EQ(l->lastUpdateRect().height(), l->rowHeight(child) + l->rowHeight(child + 1));
  EXPECT_FALSE(l->refresh());  // nothing changed: no repaint

  // A tap on the title opens the note and returns the list to all notes.
  store->setCurFoldType("FAVOURITE");
  click(child, FoldList::Part::body);
  EXPECT_EQ(store->state().curEntityId, guide(2));
  EXPECT_EQ(store->state().curFoldType, "ALL");
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
  EXPECT_TRUE(l->rows()[size_t(l->rowOfNote(guide(2)))].selected);

  // The add button makes a child of the row's note (the parent stays as it is).
  const int before = store->getEntityById(guide(0))->children.size();
  QTest::mouseMove(l->viewport(), l->partRect(welcome, FoldList::Part::body).center());
  click(welcome, FoldList::Part::add);
  EXPECT_EQ(store->getEntityById(guide(0))->children.size(), before + 1);
  EXPECT_EQ(store->state().currentEntity->parent, guide(0));
}

TEST_F(Nav, HidingTheColumnStartsANewPanelWithBothSectionsOpen) {
  open();
  FoldMachine *first = drawer()->foldMachine();
  first->onToggleOpen();
  first->onToggleTagOpen(false);
  settle();
  EXPECT_EQ(list()->rowOfKind(nav::RowKind::note), -1);
  NoteServices::of(*store).settings().switchMenu(false);
  settle();
  EXPECT_EQ(drawer(), nullptr);
  NoteServices::of(*store).settings().switchMenu(true);
  settle();
  ASSERT_TRUE(drawer());
  EXPECT_TRUE(drawer()->foldMachine()->notesOpen());
  EXPECT_TRUE(drawer()->foldMachine()->tagsOpen());
  EXPECT_GE(list()->rowOfKind(nav::RowKind::note), 0);
}

TEST_F(Nav, LongPressDragsAndTheDialogMoves) {
  open();
  FoldList *l = list();
  expand(guide(0));
  const int from = l->rowOfNote(guide(5)), to = l->rowOfNote(guide(3));
  ASSERT_GE(from, 0);
  QWidget *vp = l->viewport();
  const QPoint start = l->partRect(from, FoldList::Part::body).center();
  QTest::mousePress(vp, Qt::LeftButton, {}, start);
  ASSERT_TRUE(QTest::qWaitFor([&] { return l->dragging(); }));
  ASSERT_TRUE(l->dragCard());
  // Over its own row the note is refused: no drop line.
  QTest::mouseMove(vp, start + QPoint(0, 2));
  EXPECT_FALSE(l->dropAccepted());
  const QPoint target = l->partRect(to, FoldList::Part::body).center();
  QMouseEvent move(QEvent::MouseMove, QPointF(target), vp->mapToGlobal(QPointF(target)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(vp, &move);
  EXPECT_TRUE(l->dropAccepted());
  EXPECT_EQ(l->rowHeight(to), 36);  // the drop line below the row
  QTest::mouseRelease(vp, Qt::LeftButton, {}, target);
  EXPECT_FALSE(l->dragging());
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].kind, RecordingDialogs::Kind::choose);
  EXPECT_EQ(dialogs.requests[0].current, 0);
  EXPECT_EQ(dialogs.requests[0].confirmCaption, "确认");
  dialogs.requests[0].onChoose(1);
  settle();
  EXPECT_EQ(store->getEntityById(guide(5))->parent, guide(3));

  // A long press released away from every row does nothing.
  const int again = l->rowOfNote(guide(2));
  QTest::mousePress(vp, Qt::LeftButton, {}, l->partRect(again, FoldList::Part::body).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return l->dragging(); }));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, vp->height() - 2));
  settle();
  EXPECT_EQ(dialogs.requests.size(), 1);
  EXPECT_NE(store->state().curEntityId, guide(2));
}

TEST_F(Nav, FiltersTagsAndTheBin) {
  open();
  store->addTag("工作");
  NoteServices::of(*store).settings().switchBar(1);
  settle();
  FoldList *l = list();
  const int tag = l->rowOfKind(nav::RowKind::tag);
  ASSERT_GE(tag, 0);
  click(tag, FoldList::Part::body);
  EXPECT_EQ(store->state().curFoldType, "TAG");
  EXPECT_EQ(store->state().curTag, "工作");
  EXPECT_EQ(NoteServices::of(*store).settings().bar(), 2);
  EXPECT_TRUE(l->rows()[size_t(l->rowOfKind(nav::RowKind::tag))].selected);

  click(l->rowOfKind(nav::RowKind::fav), FoldList::Part::body);
  EXPECT_EQ(store->state().curFoldType, "FAVOURITE");

  // The bin: empty, the entry switches the filter and opens nothing.
  const QString open = store->state().curEntityId;
  drawer()->recycleItem()->open();
  settle();
  EXPECT_EQ(store->state().curFoldType, "RECYCLE");
  EXPECT_EQ(store->state().curEntityId, open);
  drawer()->recycleItem()->askClear();
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].text, "清空后无法恢复，您确认继续操作吗?");
  dialogs.requests[0].onConfirm(true);
  settle();
  EXPECT_EQ(store->state().curFoldType, "ALL");

  // A note of the bin open while the bin is emptied: the page loads another note.
  const QString victim = store->state().curEntityId;
  store->deleteEntity(store->getEntityById(victim), true);
  drawer()->recycleItem()->open();
  settle();
  EXPECT_EQ(store->state().curEntityId, store->state().recycleList.first());
  drawer()->recycleItem()->askClear();
  dialogs.requests.last().onConfirm(true);
  settle();
  EXPECT_FALSE(store->state().recycleList.contains(store->state().curEntityId));
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
}

TEST_F(Nav, RowMenuLocksOnlyWithAnAccessPassword) {
  open();
  const QString id = store->state().curEntityId;
  list()->runRowMenu(id, "secret");
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
  EXPECT_FALSE(store->getEntityById(id)->isSecret);
  NoteServices::of(*store).sync().setMd5key("abc");
  list()->runRowMenu(id, "secret");
  EXPECT_TRUE(store->getEntityById(id)->isSecret);
  list()->runRowMenu(id, "secret");  // the lock of this run is still on
  EXPECT_EQ(toasts.shown.last().text, "请先输入访问密码");
  EXPECT_TRUE(store->getEntityById(id)->isSecret);
  EditorMachineTesting::state(*editor).requests.isSecreting = false;
  list()->runRowMenu(id, "secret");
  EXPECT_FALSE(store->getEntityById(id)->isSecret);
}

TEST_F(Nav, UserLabelSignOutAndTheSyncButton) {
  open();
  UserLabel *label = home->view()->left()->userLabel();
  EXPECT_EQ(label->text(), "登录");
  EXPECT_EQ(label->syncButton()->toolTip(), "开启云同步");
  int runs = 0;
  label->setSyncRun([&] { ++runs; });
  store_testing::setAccount(*store, {{"name", "小明"}, {"token", "t"}, {"cloud", true}});
  NoteServices::of(*store).sync().setMd5key("abc");
  NoteServices::of(*store).sync().setIsUpdating(true);
  store->refresh();
  settle();
  EXPECT_EQ(label->text(), "小明");
  label->pressSync();  // a run is in progress: ignored
  EXPECT_EQ(runs, 0);
  NoteServices::of(*store).sync().setIsUpdating(false);
  label->pressSync();
  EXPECT_EQ(runs, 1);

  label->runUserMenu("clean");
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].title, "清空数据确认");
  dialogs.requests[0].onConfirm(false);
  label->runUserMenu("logout");  // asks nothing
  settle();
  EXPECT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(label->text(), "登录");
  EXPECT_TRUE(store->state().curEntityId.isEmpty());
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::newNote);
}

namespace {
// The fake service as this run's web service, for the stores made meanwhile.
struct ServiceForTheRun {
  ServiceForTheRun() {
    EXPECT_TRUE(fake.listen());
    Deployment d;
    d.setSiteUrl(fake.url());
    Deployment::setCurrent(d);
  }
  ~ServiceForTheRun() { Deployment::setCurrent(saved); }
  Deployment saved = Deployment::current();
  FakeService fake;
};
}  // namespace

TEST_F(Nav, StartUpRefreshAndSignOutGoThroughTheService) {
  ServiceForTheRun service;
  FakeService &fake = service.fake;
  const QString token = fake.signIn("138");
  preferences::setString("user_token", token);
  preferences::setString("user_phone", "138");
  open();
  UserLabel *label = home->view()->left()->userLabel();
  // The start-up refresh fills the account.
  ASSERT_TRUE(waitFor([&] { return label->text() == "用户138"; }));
  // (The usage report may come first on a busy machine.)
  EXPECT_EQ(fake.requestsTo("/api/user/info").size(), 1);
  // "退出": "/user/quit" with the token first, then the local sign-out.
  label->runUserMenu("logout");
  ASSERT_TRUE(waitFor([&] { return label->text() == "登录"; }));
  settle();
  ASSERT_EQ(fake.requestsTo("/api/user/quit").size(), 1);
  EXPECT_EQ(fake.requestsTo("/api/user/quit")[0].header("token"), token.toUtf8());
  EXPECT_EQ(NoteServices::of(*store).account().tokenStore().token(), "");
  EXPECT_EQ(NoteServices::of(*store).account().userInfo().value("phone"), "138");
  EXPECT_EQ(label->text(), "登录");
}

TEST_F(Nav, AnExpiredLoginSignsOutAtStartUp) {
  ServiceForTheRun service;
  preferences::setString("user_token", "stale");  // the service knows no such token: "登录过期"
  preferences::setString("user_name", "小明");
  preferences::setString("user_phone", "138");
  open();
  ASSERT_TRUE(waitFor([&] { return NoteServices::of(*store).account().tokenStore().token().isEmpty(); }));
  settle();
  EXPECT_EQ(NoteServices::of(*store).account().userInfo().value("name"), "");
  EXPECT_EQ(NoteServices::of(*store).account().userInfo().value("phone"), "138");
  ASSERT_FALSE(toasts.shown.isEmpty());
  EXPECT_EQ(toasts.shown.last().text, "登录过期");
  EXPECT_EQ(home->view()->left()->userLabel()->text(), "登录");
}

// "退出并清空本地数据", then a sign-in as another account: the page opens
// that account's last note (here its first start's guide note) and leaves
// the loading view; so does a plain "退出" and a sign-in back.
TEST_F(Nav, AfterASignOutTheNextAccountsLastNoteOpens) {
  ServiceForTheRun service;
  FakeService &fake = service.fake;
  preferences::setString("user_token", fake.signIn("13800000000"));
  preferences::setString("user_phone", "13800000000");
  open();
  UserLabel *label = home->view()->left()->userLabel();
  ASSERT_TRUE(waitFor([&] { return label->text() != "登录"; }, 20000));
  NoteArea *area = home->view()->right()->editor();
  auto pageOfTheOpenNote = [&] {
    return store->state().currentEntity && !editor->note().isInit && editor->note().entity == store->state().currentEntity &&
           area->isVisible() && !area->isLoadingShown() && area->page();
  };
  QObject page;
  for (const char *menu : {"clean", "logout"}) {
    SCOPED_TRACE(menu);
    label->runUserMenu(menu);
    if (QString::fromLatin1(menu) == "clean") {
      ASSERT_FALSE(dialogs.requests.isEmpty());
      dialogs.requests.last().onConfirm(true);
    }
    ASSERT_TRUE(waitFor([&] { return label->text() == "登录" && home->actions()->pending() == 0; }, 20000));
    settle();
    std::optional<account_steps::SignIn> how;
    account_steps::signIn(context, &page, QStringLiteral("13900000000"), FakeService::code(), true,
                          [&](account_steps::SignIn h) { how = h; });
    ASSERT_TRUE(waitFor([&] { return how.has_value(); }, 20000));
    ASSERT_EQ(how, account_steps::SignIn::signedIn);
    ASSERT_TRUE(waitFor(pageOfTheOpenNote, 20000));
  }
}
