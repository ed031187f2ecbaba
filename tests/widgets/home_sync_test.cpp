// The home window's sync: the start-up run, the cloud button and the exchange
// when a note is opened, against the loopback fake service.
#include "home_fixture.h"
#include "dataMachine/note_services.h"

#include "dataMachine/machine_testing.h"
#include "dataMachine/sync_run.h"
#include "editor/text_autosave.h"
#include "note_page/note_area.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/paragraph.h"
#include "support/fake_service.h"
#include "web/encrypt_data.h"
#include "widgets/fold_list.h"
#include "widgets/menu_drawer.h"
#include "widgets/refresh_pacer.h"
#include "widgets/user_label.h"

#include <QScopeGuard>

#include <QToolButton>

namespace {
using Json = FakeNotes::Json;
const QString kPhone = QStringLiteral("13900000000");

class HomeSync : public Home {
protected:
  void SetUp() override {
    Home::SetUp();
    ASSERT_TRUE(fake.listen());
    fake.setAccount({.openSync = true});
    SyncRun::delays() = {5, 5};
  }
  // The window of a signed-in account with sync on and a sync password.
  void openSignedIn() {
    preferences::setString("user_token", fake.signIn(kPhone));
    preferences::setString("user_phone", kPhone);
    preferences::setBool("user_cloud", true);
    open();
    Deployment d;
    d.setSiteUrl(fake.url());
    d.setFileHostUrl(fake.url());
    NoteServices::of(*store).setDeployment(d);
    NoteServices::of(*store).sync().setMd5key("secret1");
    ASSERT_TRUE(waitFor([&] { return NoteServices::of(*store).account().tokenStore().isLoaded(); }));
  }
  QToolButton *cloud() const { return home->view()->left()->userLabel()->syncButton(); }
  bool toasted(ToastKind kind, const QString &text) const {
    for (const auto &t : toasts.shown)
      if (t.kind == kind && t.text == text) return true;
    return false;
  }
  static Json contents(const QString &text) { return paragraphs({text}); }
  static Json paragraphs(const QStringList &texts) {
    Json list = Json::array();
    for (int i = 0; i < texts.size(); ++i)
      list.push_back(Json{{"index", i},
                          {"content", EncryptData::encryptAES(texts[i], EncryptData::generateMD5("secret1"),
                                                              Deployment::defaultCounterBlock())
                                          .toStdString()}});
    return list;
  }
  // The open note's paragraph texts.
  QStringList shown() const {
    QStringList out;
    if (!editor->note().documentEditor || editor->note().isInit) return out;
    for (const DocumentNodePtr &n : editor->note().documentEditor->document().nodes())
      if (const auto *t = dynamic_cast<const TextNode *>(n.get())) out << t->text()->text();
    return out;
  }
  void type(int node, int offset, const QString &text) {
    const QString nodeId = editor->note().documentEditor->document().getNodeAt(node)->id();
    editor->note().composer->setSelection(DocumentSelection::collapsed({nodeId, TextNodePosition(offset)}));
    editor->note().editContext->operations().insertCharacter(text);
  }
  FakeService fake;
};
}  // namespace

TEST_F(HomeSync, TheStartUpRunSyncsAndTapsDuringItAreIgnored) {
  openSignedIn();
  // The first check-user answers only after the tap below.
  fake.script("/api/doc/check-user", {FakeService::Fault::silence, 200, {}});
  NoteServices::of(*store).setTimeouts(3000, 1500);
  home->userInit();
  ASSERT_TRUE(waitFor([&] { return NoteServices::of(*store).sync().isUpdating(); }));
  EXPECT_EQ(cloud()->iconSize(), QSize(20, 20));
  QTest::mouseClick(cloud(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !NoteServices::of(*store).sync().isUpdating(); }, 30000));
  EXPECT_EQ(fake.requestsTo("/api/doc/check-user").size(), 1);
  EXPECT_TRUE(toasted(ToastKind::error, "请求出错"));
  // Tapped again with the service answering: every note reaches it.
  toasts.shown.clear();
  QTest::mouseClick(cloud(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return toasted(ToastKind::success, "同步完成"); }, 30000));
  EXPECT_FALSE(NoteServices::of(*store).sync().isUpdating());
  EXPECT_EQ(fake.notes().ids(kPhone).size(), store->state().allNoteList.size());
  ASSERT_TRUE(waitFor([&] { return cloud()->iconSize() == QSize(26, 26); }));
}

TEST_F(HomeSync, ANoteOpenedFromTheListIsExchangedAndLoadedAgain) {
  openSignedIn();
  const QString id = store->state().allNoteList.at(1);
  fake.notes().put(kPhone, Json{{"docId", id.toStdString()}, {"status", 0}, {"parentId", "0"},
                                {"title", "云端标题"}, {"contents", contents("云端正文")}});
  clickRow(rowOf(id));
  ASSERT_TRUE(waitFor([&] { return editor->note().entity && editor->note().entity->title == "云端标题"; }));
  settle();
  EXPECT_EQ(store->state().curEntityId, id);
  EXPECT_EQ(editor->note().entity->content, QString("云端正文"));
  EXPECT_FALSE(editor->note().isInit);

  // A failed fetch: "同步数据失败", the local note stays.
  const QString other = store->state().allNoteList.at(2);
  fake.notes().put(kPhone, Json{{"docId", other.toStdString()}, {"status", 0}, {"parentId", "0"}, {"title", "x"}});
  fake.script("/api/doc/save", {FakeService::Fault::none, 500, "{}"});
  clickRow(rowOf(other));
  ASSERT_TRUE(waitFor([&] { return toasted(ToastKind::error, "同步数据失败"); }));
  EXPECT_NE(store->getEntityById(other)->title, "x");
}

TEST_F(HomeSync, AnExpiredLoginSignsOutAndOpensTheSignInPage) {
  openSignedIn();
  router->addRoute("/", [] { return new QWidget; });
  router->addRoute("/login", [] { return new QWidget; });
  router->pushNamed("/");
  fake.expireTokens();
  QTest::mouseClick(cloud(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return router->currentRoute() == "/login"; }));
  EXPECT_TRUE(toasted(ToastKind::error, "登录过期"));
  EXPECT_TRUE(NoteServices::of(*store).account().tokenStore().token().isEmpty());
  EXPECT_FALSE(NoteServices::of(*store).sync().isUpdating());
}

// A paragraph changed on the service while the note is open: the same page
// shows it; the caret, a paragraph typed and not saved yet and the user's undo
// step stay. A note removed on the service makes the page show another note.
TEST_F(HomeSync, AMergeOfTheOpenNoteUpdatesItsPageInPlace) {
  openSignedIn();
  TextAutosave::delays() = {.save = 5, .heightCheck = 5};
  EditorMachine::delays().mergeWindow = 0;
  TextAutosave autosave(store.get(), editor.get());
  const QString id = store->state().allNoteList.at(1);
  Json note{{"docId", id.toStdString()}, {"status", 0}, {"parentId", "0"}, {"title", "云端标题"}};
  note["contents"] = paragraphs({"一", "二", "三"});
  fake.notes().put(kPhone, note);
  clickRow(rowOf(id));
  ASSERT_TRUE(waitFor([&] { return shown().mid(0, 3) == QStringList({"一", "二", "三"}); }));
  settle();
  NotePage *page = home->view()->right()->editor()->page();
  ASSERT_TRUE(page);

  // A step of the user's, saved; then typing not saved yet, the caret after it.
  type(2, 1, "乙");
  ASSERT_TRUE(waitFor([&] { return autosave.pendingCount() == 0; }));
  TextAutosave::delays().save = 600000;
  type(0, 1, "甲");
  const QString typedIn = editor->note().documentEditor->document().getNodeAt(0)->id();

  // The service's edit comes after the user's saved step (a later millisecond).
  const qint64 saved = store->getEntityById(id)->updateTime;
  ASSERT_TRUE(waitFor([&] { return QDateTime::currentMSecsSinceEpoch() > saved; }));
  note["contents"] = paragraphs({"一", "二（云端）", "三乙"});
  fake.notes().put(kPhone, note);
  NoteServices::of(*store).sync().getDockNewApi(id, [](const QVariantMap &) {});
  ASSERT_TRUE(waitFor([&] { return shown().value(1) == "二（云端）"; }));
  settle();
  EXPECT_EQ(home->view()->right()->editor()->page(), page);
  EXPECT_EQ(shown().mid(0, 3), QStringList({"一甲", "二（云端）", "三乙"}));
  ASSERT_TRUE(editor->note().composer->selection());
  EXPECT_EQ(*editor->note().composer->selection(), DocumentSelection::collapsed({typedIn, TextNodePosition(2)}));
  editor->historyUndo(EditorLayer::text);
  EXPECT_EQ(shown().value(2), "三");

  // Removed on the service: another note opens on a page of its own.
  fake.notes().put(kPhone, Json{{"docId", id.toStdString()}, {"status", 2}, {"parentId", "0"}});
  NoteServices::of(*store).sync().getDockNewApi(id, [](const QVariantMap &) {});
  ASSERT_TRUE(waitFor([&] { return editor->note().entity && editor->note().entity->id != id && !editor->note().isInit; }));
  settle();
  EXPECT_NE(home->view()->right()->editor()->page(), page);
  TextAutosave::delays() = {};
  EditorMachine::delays().mergeWindow = EditorMachine::Delays{}.mergeWindow;
}

// While a run lasts, the list and the tree take the store's changes at most
// once per interval (here longer than the test) after their last update, the changes gathered
// meanwhile together; what the run changed last shows as it ends.
TEST_F(HomeSync, TheListAndTheTreeTakeARunsChangesPaced) {
  const int interval = std::exchange(RefreshPacer::syncIntervalMs(), 600000);
  const auto restore = qScopeGuard([&] { RefreshPacer::syncIntervalMs() = interval; });
  openSignedIn();
  NoteListModel *model = list()->listModel();
  FoldList *tree = home->view()->left()->drawer()->list();
  QStringList tops;
  for (const char *title : {"a", "b", "c"}) tops << store->addEntity(-1, {.title = title})->id;
  settle();
  auto listed = [&](const QString &id) { return model->row(model->rowOf(id)).title; };
  auto inTree = [&](const QString &id) { return tree->rows()[size_t(tree->rowOfNote(id))].text; };
  // The run waits for its first answer.
  fake.script("/api/doc/check-user", {FakeService::Fault::silence, 200, {}});
  NoteServices::of(*store).setTimeouts(3000, 1500);
  SyncRuns &runs = SyncRuns::of(*store);
  bool ended = false;
  QObject::connect(&runs, &SyncRuns::runFinished, tree, [&] { ended = true; });
  runs.start(SyncCopy::home);
  ASSERT_TRUE(runs.current());
  // The views took the store as it was just now: changes wait for the
  // interval, or for the run's end.
  store->updateEntity(tops[1], {.title = QStringLiteral("second")});
  ASSERT_TRUE(testenv::runQueued());
  store->updateEntity(tops[2], {.title = QStringLiteral("third")});
  ASSERT_TRUE(testenv::runQueued());
  ASSERT_FALSE(ended);
  EXPECT_NE(listed(tops[1]), "second");
  EXPECT_NE(inTree(tops[1]), "second");
  EXPECT_NE(listed(tops[2]), "third");
  ASSERT_TRUE(waitFor([&] { return ended; }, 15000));
  ASSERT_TRUE(waitFor([&] { return listed(tops[2]) == "third" && inTree(tops[2]) == "third"; }));
  EXPECT_EQ(listed(tops[1]), "second");
  EXPECT_EQ(inTree(tops[1]), "second");
  // Without a run, a change shows on the next turn.
  store->updateEntity(tops[1], {.title = QStringLiteral("again")});
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(listed(tops[1]), "again");
  EXPECT_EQ(inTree(tops[1]), "again");
}
