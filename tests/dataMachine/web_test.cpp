#include "store_fixture.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {
// A loopback HTTP server that records each request's head (request line and
// header lines) and answers with the given status.
class FakeSite : public QObject {
public:
  explicit FakeSite(int status = 200) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this, status] {
      while (QTcpSocket *s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, status] {
          buffer += s->readAll();
          if (!buffer.contains("\r\n\r\n")) return;
          heads << QString::fromUtf8(buffer.left(buffer.indexOf("\r\n\r\n"))).split("\r\n");
          buffer.clear();
          s->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")
                       .arg(status)
                       .toUtf8());
          s->disconnectFromHost();
        });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
  QStringList requestLines() const {
    QStringList out;
    for (const auto &h : heads) out << h.first();
    return out;
  }
  QTcpServer server;
  QByteArray buffer;
  QList<QStringList> heads;
};
}  // namespace

using WebTest = StoreTest;

TEST_F(WebTest, UsageReportReachesTheSiteOnceWithoutTheServiceHeaders) {
  FakeSite site;
  NoteMachine::delays().analysis = 1;
  preferences::setString("user_token", "secret-token");
  auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
  m->siteUrl = site.url();
  m->init();
  for (int i = 0; i < 100 && site.heads.isEmpty(); ++i) spin(20);
  spin(200);  // a retry or a second report would arrive meanwhile
  ASSERT_EQ(site.heads.size(), 1);
  EXPECT_EQ(site.requestLines().first(), "GET /analysis?isLogin=false&device=pc&platform=linux&version=2.7.0 HTTP/1.1");
  for (const QString &line : site.heads.first()) {
    // Neither the login token nor the web service's "os" header leaves with the report.
    EXPECT_FALSE(line.startsWith("token:", Qt::CaseInsensitive)) << line.toStdString();
    EXPECT_FALSE(line.startsWith("os:", Qt::CaseInsensitive)) << line.toStdString();
    EXPECT_FALSE(line.contains("secret-token")) << line.toStdString();
  }

  m->userInfo["phone"] = "138";
  m->analysis();
  for (int i = 0; i < 100 && site.heads.size() < 2; ++i) spin(20);
  ASSERT_EQ(site.heads.size(), 2);
  EXPECT_TRUE(site.requestLines()[1].startsWith("GET /analysis?isLogin=true&"));
}

TEST_F(WebTest, AFailedUsageReportLeavesNoTrace) {
  // No server behind the port, and a server that answers with an error.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const QString closedUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  FakeSite failing(500);
  for (const QString &url : {closedUrl, failing.url()}) {
    SCOPED_TRACE(url.toStdString());
    auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    const QString errorBefore = m->errorTxt;
    const QByteArray indexBefore = read("db.json");
    int notified = 0;
    QObject::connect(m.get(), &NoteMachine::changed, [&] { ++notified; });
    m->siteUrl = url;
    EXPECT_NO_THROW(m->analysis());
    spin(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No error text, no notify, nothing written, and the request's client is gone.
    EXPECT_EQ(m->errorTxt, errorBefore);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(read("db.json"), indexBefore);
    EXPECT_TRUE(m->findChildren<QNetworkAccessManager *>().isEmpty());
  }
  EXPECT_EQ(failing.heads.size(), 1);  // a failure is not retried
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
