#include "store_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {
// A loopback HTTP server that records request lines and answers 200.
class FakeSite : public QObject {
public:
  FakeSite() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          buffer += s->readAll();
          if (!buffer.contains("\r\n\r\n")) return;
          requests << QString::fromUtf8(buffer.left(buffer.indexOf("\r\n")));
          buffer.clear();
          s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
          s->disconnectFromHost();
        });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
  QTcpServer server;
  QByteArray buffer;
  QStringList requests;
};
}  // namespace

using WebTest = StoreTest;

TEST_F(WebTest, UsageReportReachesTheSite) {
  FakeSite site;
  NoteMachine::delays().analysis = 1;
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  m->siteUrl = site.url();
  m->init();
  for (int i = 0; i < 100 && site.requests.isEmpty(); ++i) spin(20);
  ASSERT_EQ(site.requests.size(), 1);
  EXPECT_EQ(site.requests.first(), "GET /analysis?isLogin=false&device=pc&platform=linux&version=2.7.0 HTTP/1.1");

  m->userInfo["phone"] = "138";
  m->analysis();
  for (int i = 0; i < 100 && site.requests.size() < 2; ++i) spin(20);
  ASSERT_EQ(site.requests.size(), 2);
  EXPECT_TRUE(site.requests[1].startsWith("GET /analysis?isLogin=true&"));
}

TEST_F(WebTest, UsageReportSwallowsErrors) {
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 port = closed.serverPort();
  closed.close();
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  m->siteUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
  m->analysis();
  spin(100);
  SUCCEED();
}

TEST_F(WebTest, WebMembersAnswerTheVerifyMap) {
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  struct Case {
    bool cloud;
    const char *md5;
    const char *status;
  } cases[] = {{false, "", "ERROR"}, {true, "", "ERROR"}, {false, "abc", "ERROR"}, {true, "abc", "OK"}};
  for (const auto &c : cases) {
    m->userInfo["cloud"] = c.cloud;
    m->md5key = c.md5;
    EXPECT_EQ(m->verifyCloud().value("status").toString(), c.status);
  }
  m->userInfo["cloud"] = false;
  const QVariantMap v = m->verifyCloud();
  EXPECT_EQ(m->getDockNewApi("x"), v);
  EXPECT_EQ(m->deleteDocApi("x", true), v);
  EXPECT_EQ(m->favDocApi("x", true), v);
  EXPECT_EQ(m->docTagApi("x", "t", 1), v);
  EXPECT_EQ(m->deleteForeverDocApi({"x"}), v);
  EXPECT_EQ(m->updateExtraApi("x", "title", "t"), v);
}

TEST_F(WebTest, UserDataComesFromThePreferences) {
  preferences::setString("user_name", "Li");
  preferences::setBool("user_cloud", true);
  preferences::setInt("user_totalSpace", 10);
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  m->getUserFromLocal();
  EXPECT_EQ(m->userInfo.value("name").toString(), "Li");
  EXPECT_EQ(m->userInfo.value("phone").toString(), "");
  EXPECT_TRUE(m->userInfo.value("cloud").toBool());
  EXPECT_EQ(m->userInfo.value("totalSpace").toInt(), 10);
  EXPECT_EQ(m->userInfo.value("useSpace").toInt(), 0);
  m->setUserInfo({{"phone", "139"}, {"cloud", false}});
  EXPECT_EQ(preferences::getString("user_phone"), "139");
  EXPECT_EQ(preferences::getBool("user_cloud"), false);
}

TEST_F(WebTest, AccountAndFontAddressesAreHttpsOrThisMachine) {
  struct Case {
    const char *url;
    bool allowed;
  } cases[] = {{"https://example.org/api/user/info", true}, {"http://127.0.0.1:8080/x", true},
               {"http://[::1]:8080/x", true},                {"http://example.org/x", false},
               {"http://localhost.evil/x", false},           {"ftp://127.0.0.1/x", false},
               {"file:///etc/passwd", false},                {"", false}};
  for (const Case &c : cases) EXPECT_EQ(NoteMachine::isAllowedAddress(QUrl(c.url)), c.allowed) << c.url;
}

TEST_F(WebTest, NoTokenOrNoFontHostSendsNothing) {
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  m->init();
  QVariantMap result;
  m->getUserInfoApi([&](const QVariantMap &r) { result = r; });
  for (int i = 0; i < 20 && result.isEmpty(); ++i) spin(5);
  EXPECT_EQ(result.value("status"), "ERROR");
  m->fileHostUrl.clear();
  std::optional<bool> ok;
  m->downloadFontFromUrl("simfang", [&](bool good, const QString &) { ok = good; });
  for (int i = 0; i < 20 && !ok; ++i) spin(5);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  EXPECT_FALSE(QFile::exists(data + "/fonts/simfang.ttf"));
}
