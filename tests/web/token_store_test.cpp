#include "base/preferences.h"
#include "web/token_store.h"

#include <QFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// A keyring in memory. Answers on the event loop; a locked one holds its
// read until unlock().
struct MemoryKeyring : SecretKeyring {
  struct Shared {
    QHash<QString, QString> values;
    bool available = true, locked = false, refuseWrites = false;
    std::function<void()> pendingRead;
    int writes = 0;
  };
  explicit MemoryKeyring(std::shared_ptr<Shared> s) : s(std::move(s)) {}
  void read(const QString &key, std::function<void(Status, const QString &)> done) override {
    auto answer = [s = s, key, done] {
      if (!s->available) return done(Status::unavailable, {});
      if (!s->values.contains(key)) return done(Status::notFound, {});
      done(Status::ok, s->values.value(key));
    };
    if (s->locked) s->pendingRead = answer;
    else QTimer::singleShot(0, answer);
  }
  void write(const QString &key, const QString &value, std::function<void(bool)> done) override {
    ++s->writes;
    const bool ok = !s->refuseWrites;
    if (ok) s->values.insert(key, value);
    QTimer::singleShot(0, [done, ok] { done(ok); });
  }
  void remove(const QString &key, std::function<void(bool)> done) override {
    s->values.remove(key);
    QTimer::singleShot(0, [done] { done(true); });
  }
  std::shared_ptr<Shared> s;
};

class TokenStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    preferences::remove("user_token");
    preferences::sync();
  }
  std::unique_ptr<TokenStore> make(bool withKeyring = true) {
    auto t = std::make_unique<TokenStore>(withKeyring ? std::make_unique<MemoryKeyring>(ring) : nullptr);
    t->load();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t->isLoaded(); }, 5000));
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return ring->values.value("user_token") == "t-2"; }, 5000));
  EXPECT_FALSE(preferences::getString("user_token").has_value());
  t->setToken("");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ring->values.contains("user_token"); }, 5000));
  // A keyring that refuses the move leaves the token in the file.
  preferences::setString("user_token", "t-stays");
  ring->refuseWrites = true;
  auto u = make();
  EXPECT_EQ(u->placeName(), "file");
  EXPECT_EQ(u->token(), "t-stays");
  EXPECT_EQ(preferences::getString("user_token"), "t-stays");
}

TEST_F(TokenStoreTest, ALockedKeyringAnswersLate) {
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return ring->values.value("user_token") == "t-signed-in"; }, 5000));
  t.whenLoaded(&context, [&] { ++ran; });  // loaded: runs at once
  EXPECT_EQ(ran, 2);
}
