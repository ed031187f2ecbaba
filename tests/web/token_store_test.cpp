#include "base/preferences.h"
#include "support/memory_keyring.h"
#include "web/token_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class TokenStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    preferences::remove("user_token");
    preferences::sync();
    TokenStore::keyringDeadlineMs() = 200;
  }
  void TearDown() override { TokenStore::keyringDeadlineMs() = 4000; }
  static bool settled(const TokenStore &t) { return QTest::qWaitFor([&] { return t.isIdle(); }, 30000); }
  std::unique_ptr<TokenStore> make(bool withKeyring = true) {
    auto t = std::make_unique<TokenStore>(withKeyring ? std::make_unique<MemoryKeyring>(ring) : nullptr);
    t->load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t->isLoaded(); }, 30000));
    return t;
  }
  QFile::Permissions filePermissions() const { return QFile(preferences::fileName()).permissions(); }
  static constexpr QFile::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  std::shared_ptr<MemoryKeyring::Shared> ring = std::make_shared<MemoryKeyring::Shared>();
};
}  // namespace

TEST_F(TokenStoreTest, WithoutKeyringTheFileKeepsItPrivately) {
  preferences::setString("user_token", "t-file");
  auto t = make(false);
  EXPECT_EQ(t->placeName(), "file");
  EXPECT_EQ(t->token(), "t-file");
  t->setToken("t-new");
  EXPECT_EQ(preferences::getString("user_token"), "t-new");
  EXPECT_EQ(filePermissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
  t->setToken("");
  EXPECT_FALSE(preferences::getString("user_token").has_value());
  ring->available = false;  // a session without a keyring behaves the same
  preferences::setString("user_token", "t-file");
  auto u = make();
  EXPECT_EQ(u->placeName(), "file");
  EXPECT_EQ(u->token(), "t-file");
}

TEST_F(TokenStoreTest, AFileTokenMovesIntoTheKeyring) {
  preferences::setString("user_token", "t-old");
  auto t = make();
  EXPECT_EQ(t->placeName(), "keyring");
  EXPECT_EQ(t->token(), "t-old");
  EXPECT_EQ(ring->values.value("user_token"), "t-old");
  EXPECT_FALSE(preferences::getString("user_token").has_value());
  t->setToken("t-2");
  EXPECT_TRUE(QTest::qWaitFor([&] { return ring->values.value("user_token") == "t-2"; }, 30000));
  EXPECT_FALSE(preferences::getString("user_token").has_value());
  t->setToken("");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ring->values.contains("user_token"); }, 30000));
  // A keyring that refuses the move leaves the token in the file.
  preferences::setString("user_token", "t-stays");
  ring->refuseWrites = true;
  auto u = make();
  EXPECT_EQ(u->placeName(), "file");
  EXPECT_EQ(u->token(), "t-stays");
  EXPECT_EQ(preferences::getString("user_token"), "t-stays");
}

TEST_F(TokenStoreTest, ALockedKeyringAnswersLate) {
  TokenStore::keyringDeadlineMs() = 60000;  // the user unlocks it in time
  ring->values.insert("user_token", "t-ring");
  ring->locked = true;
  TokenStore t(std::make_unique<MemoryKeyring>(ring));
  QObject context;
  int ran = 0;
  t.whenLoaded(&context, [&] { ++ran; });
  QCoreApplication::processEvents();
  EXPECT_FALSE(t.isLoaded());
  EXPECT_EQ(t.token(), "");
  EXPECT_EQ(ran, 0);
  // A sign-in while the keyring still asks: the newer token wins.
  t.setToken("t-signed-in");
  ASSERT_TRUE(ring->pendingRead);
  ring->pendingRead();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(t.token(), "t-signed-in");
  EXPECT_TRUE(QTest::qWaitFor([&] { return ring->values.value("user_token") == "t-signed-in"; }, 30000));
  t.whenLoaded(&context, [&] { ++ran; });  // loaded: runs at once
  EXPECT_EQ(ran, 2);
}

// A keyring that answers late, or never: past the deadline the file serves
// this run, the user hears of it once, and the keyring is not asked again.
TEST_F(TokenStoreTest, AKeyringPastItsDeadlineIsLeftForTheRun) {
  struct Case {
    const char *name;
    bool hung;
    int delayMs;
  };
  for (const Case c : {Case{"never answers", true, 0}, Case{"answers late", false, 600}}) {
    SCOPED_TRACE(c.name);
    preferences::setString("user_token", "t-file");
    ring = std::make_shared<MemoryKeyring::Shared>();
    ring->values.insert("user_token", "t-ring");
    ring->hung = c.hung;
    ring->delayMs = c.delayMs;
    TokenStore t(std::make_unique<MemoryKeyring>(ring));
    QSignalSpy trouble(&t, &TokenStore::keyringTrouble);
    t.load();
    // Loaded from the file before the late answer could come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.isLoaded(); }, 30000));
    EXPECT_EQ(t.placeName(), "file");
    EXPECT_EQ(t.token(), "t-file");
    ASSERT_EQ(trouble.count(), 1);
    EXPECT_EQ(trouble[0][0].value<TokenStore::Trouble>(), TokenStore::Trouble::noAnswer);
    EXPECT_FALSE(TokenStore::troubleText(t.trouble()).isEmpty());
    const int calls = ring->calls;
    t.setToken("t-new");
    t.setToken("");
    EXPECT_TRUE(t.isIdle());
    EXPECT_EQ(ring->calls, calls);  // not asked again
    EXPECT_FALSE(preferences::getString("user_token").has_value());
    // A late answer changes nothing.
    if (!c.hung) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return ring->answered == ring->calls; }, 30000));
    }
    EXPECT_EQ(t.token(), "");
    EXPECT_EQ(trouble.count(), 1);
  }
}

TEST_F(TokenStoreTest, AWriteThatNeverLandsFallsBackToTheFile) {
  auto t = make();
  ASSERT_EQ(t->placeName(), "keyring");
  QSignalSpy trouble(t.get(), &TokenStore::keyringTrouble);
  ring->hung = true;
  t->setToken("t-signed-in");
  EXPECT_FALSE(t->isIdle());
  ASSERT_TRUE(settled(*t));
  EXPECT_EQ(t->placeName(), "file");
  EXPECT_EQ(preferences::getString("user_token"), "t-signed-in");
  EXPECT_EQ(filePermissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
  EXPECT_EQ(trouble.count(), 1);
}

// A locked keyring whose unlock was refused is said once; a sign-in then
// lands in the file before the store is idle.
TEST_F(TokenStoreTest, ARefusedUnlockIsSaidOnce) {
  ring->values.insert("user_token", "t-ring");
  ring->unlockRefused = true;
  TokenStore t(std::make_unique<MemoryKeyring>(ring));
  QSignalSpy trouble(&t, &TokenStore::keyringTrouble);
  t.load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.isLoaded(); }, 30000));
  EXPECT_EQ(t.token(), "");
  ASSERT_EQ(trouble.count(), 1);
  EXPECT_EQ(t.trouble(), TokenStore::Trouble::locked);
  t.setToken("t-signed-in");
  ASSERT_TRUE(settled(t));
  EXPECT_EQ(preferences::getString("user_token"), "t-signed-in");
  EXPECT_EQ(trouble.count(), 1);
}

// A sign-out takes the token from the keyring and from the file.
TEST_F(TokenStoreTest, SignOutClearsKeyringAndFile) {
  ring->values.insert("user_token", "t-ring");
  auto t = make();
  ASSERT_EQ(t->token(), "t-ring");
  preferences::setString("user_token", "t-stale");
  ring->delayMs = 100;
  t->setToken("");
  EXPECT_FALSE(t->isIdle());
  ASSERT_TRUE(settled(*t));
  EXPECT_FALSE(ring->values.contains("user_token"));
  EXPECT_FALSE(preferences::getString("user_token").has_value());
  // With the keyring answering "unavailable" (none in the session) the file is cleared all the same.
  ring->available = false;
  preferences::setString("user_token", "t-file");
  auto u = make();
  ASSERT_EQ(u->token(), "t-file");
  u->setToken("");
  ASSERT_TRUE(settled(*u));
  EXPECT_FALSE(preferences::getString("user_token").has_value());
}
