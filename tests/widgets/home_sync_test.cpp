// The home window's sync: the start-up run, the cloud button and the exchange
// when a note is opened, against the loopback fake service.
#include "home_fixture.h"

#include "dataMachine/machine_testing.h"
#include "dataMachine/sync_run.h"
#include "support/fake_service.h"
#include "web/encrypt_data.h"
#include "widgets/user_label.h"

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
    store->setDeployment(d);
    store->setMd5key("secret1");
    ASSERT_TRUE(waitFor([&] { return store->tokenStore().isLoaded(); }));
  }
  QToolButton *cloud() const { return home->view()->left()->userLabel()->syncButton(); }
  bool toasted(ToastKind kind, const QString &text) const {
    for (const auto &t : toasts.shown)
      if (t.kind == kind && t.text == text) return true;
    return false;
  }
  static Json contents(const QString &text) {
    return Json::array({Json{{"index", 0},
                             {"content", EncryptData::encryptAES(text, EncryptData::generateMD5("secret1"),
                                                                 Deployment::defaultCounterBlock())
                                             .toStdString()}}});
  }
  FakeService fake;
};
}  // namespace

TEST_F(HomeSync, TheStartUpRunSyncsAndTapsDuringItAreIgnored) {
  openSignedIn();
  // The first check-user answers only after the tap below.
  fake.script("/api/doc/check-user", {FakeService::Fault::silence, 200, {}});
  store->setTimeouts(3000, 1500);
  home->userInit();
  ASSERT_TRUE(waitFor([&] { return store->isUpdating(); }));
  EXPECT_EQ(cloud()->iconSize(), QSize(20, 20));
  QTest::mouseClick(cloud(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !store->isUpdating(); }, 15000));
  EXPECT_EQ(fake.requestsTo("/api/doc/check-user").size(), 1);
  EXPECT_TRUE(toasted(ToastKind::error, "请求出错"));
  // Tapped again with the service answering: every note reaches it.
  toasts.shown.clear();
  QTest::mouseClick(cloud(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return toasted(ToastKind::success, "同步完成"); }, 15000));
  EXPECT_FALSE(store->isUpdating());
  EXPECT_EQ(fake.notes().ids(kPhone).size(), store->allNoteList().size());
  ASSERT_TRUE(waitFor([&] { return cloud()->iconSize() == QSize(26, 26); }));
}

TEST_F(HomeSync, ANoteOpenedFromTheListIsExchangedAndLoadedAgain) {
  openSignedIn();
  const QString id = store->allNoteList().at(1);
  fake.notes().put(kPhone, Json{{"docId", id.toStdString()}, {"status", 0}, {"parentId", "0"},
                                {"title", "云端标题"}, {"contents", contents("云端正文")}});
  clickRow(rowOf(id));
  ASSERT_TRUE(waitFor([&] { return editor->entity() && editor->entity()->title == "云端标题"; }));
  settle();
  EXPECT_EQ(store->curEntityId(), id);
  EXPECT_EQ(editor->entity()->content, QString("云端正文"));
  EXPECT_FALSE(editor->isInit());

  // A failed fetch: "同步数据失败", the local note stays.
  const QString other = store->allNoteList().at(2);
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
  EXPECT_TRUE(store->tokenStore().token().isEmpty());
  EXPECT_FALSE(store->isUpdating());
}
