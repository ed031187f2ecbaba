#include "store_fixture.h"
#include "dataMachine/machine_testing.h"

#include <QDirIterator>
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
  m->setSiteUrl(site.url());
  m->init();
  ASSERT_TRUE(waitFor([&] { return !site.heads.isEmpty(); }));
  spin(200);  // a retry or a second report would arrive meanwhile
  ASSERT_EQ(site.heads.size(), 1);
  EXPECT_EQ(site.requestLines().first(), "GET /analysis?isLogin=false&device=pc&platform=linux&version=2.7.0 HTTP/1.1");
  for (const QString &line : site.heads.first()) {
    // Neither the login token nor the web service's "os" header leaves with the report.
    EXPECT_FALSE(line.startsWith("token:", Qt::CaseInsensitive)) << line.toStdString();
    EXPECT_FALSE(line.startsWith("os:", Qt::CaseInsensitive)) << line.toStdString();
    EXPECT_FALSE(line.contains("secret-token")) << line.toStdString();
  }

  NoteMachineTesting::state(*m).userInfo["phone"] = "138";
  m->analysis();
  EXPECT_TRUE(waitFor([&] { return site.heads.size() >= 2; }));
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
    const QString errorBefore = m->errorTxt();
    const QByteArray indexBefore = read("db.json");
    int notified = 0;
    QObject::connect(m.get(), &NoteMachine::changed, [&] { ++notified; });
    m->setSiteUrl(url);
    EXPECT_NO_THROW(m->analysis());
    // The request's client is gone once the request ended; then no error
    // text, no notify and nothing written, nor a moment later.
    EXPECT_TRUE(waitFor([&] { return m->findChildren<QNetworkAccessManager *>().isEmpty(); }));
    ASSERT_TRUE(testenv::runQueued());
    EXPECT_EQ(m->errorTxt(), errorBefore);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(read("db.json"), indexBefore);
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
    NoteMachineTesting::state(*m).userInfo["cloud"] = c.cloud;
    NoteMachineTesting::state(*m).md5key = c.md5;
    EXPECT_EQ(m->verifyCloud().value("status").toString(), c.status);
  }
  NoteMachineTesting::state(*m).userInfo["cloud"] = false;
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
  EXPECT_EQ(m->userInfo().value("name").toString(), "Li");
  EXPECT_EQ(m->userInfo().value("phone").toString(), "");
  EXPECT_TRUE(m->userInfo().value("cloud").toBool());
  EXPECT_EQ(m->userInfo().value("totalSpace").toInt(), 10);
  EXPECT_EQ(m->userInfo().value("useSpace").toInt(), 0);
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
  EXPECT_TRUE(waitFor([&] { return !result.isEmpty(); }));
  EXPECT_EQ(result.value("status"), "ERROR");
  m->setFileHostUrl({});
  std::optional<bool> ok;
  m->downloadFontFromUrl("simfang", [&](bool good, const QString &) { ok = good; });
  EXPECT_TRUE(waitFor([&] { return ok.has_value(); }));
  ASSERT_TRUE(ok);
  EXPECT_FALSE(*ok);
  EXPECT_FALSE(QFile::exists(data + "/fonts/simfang.ttf"));
}

namespace {
// A loopback server that answers every request with the given raw bytes and
// closes: a status line and headers of the test's choice, or a cut body.
class RawSite : public QObject {
public:
  explicit RawSite(QByteArray reply) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this, reply] {
      while (QTcpSocket *s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, reply] {
          s->readAll();
          s->write(reply);
          s->disconnectFromHost();
        });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
  QTcpServer server;
};

QByteArray httpReply(int status, const QByteArray &type, const QByteArray &body, qsizetype announced = -1) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + QByteArray::number(announced < 0 ? body.size() : announced) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Any TrueType file of this machine, or empty.
QByteArray someFontFile() {
  QDirIterator it(QStringLiteral("/usr/share/fonts"), {QStringLiteral("*.ttf")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.size() < 4'000'000 && f.open(QIODevice::ReadOnly)) return f.readAll();
  }
  return {};
}
}  // namespace

TEST_F(WebTest, AccountRepliesThatAreNotTheServicesAnswerAreErrors) {
  const QByteArray good =
      R"({"code":0,"data":{"name":"李","useSpace":5,"totalSpace":100,"openSync":true}})";
  struct Case {
    const char *what;
    QByteArray reply;
    const char *status, *msg;
  } cases[] = {
      {"not found", httpReply(404, "text/html", "<html>404</html>"), "ERROR", "请求出错"},
      {"server error", httpReply(500, "application/json", good), "ERROR", "请求出错"},
      {"html page", httpReply(200, "text/html", "<html><body>login</body></html>"), "ERROR", "请求出错"},
      {"not json", httpReply(200, "application/json", "{code:0"), "ERROR", "请求出错"},
      {"cut body", httpReply(200, "application/json", good.left(20), good.size()), "ERROR", "请求出错"},
      {"json array", httpReply(200, "application/json", "[1,2]"), "ERROR", "请求出错"},
      {"service refusal", httpReply(200, "application/json", R"({"code":401,"message":"登录过期"})"), "ERROR",
       "登录过期"},
      {"wrong field types", httpReply(200, "application/json", R"({"code":0,"data":{"name":5,"useSpace":"x"}})"),
       "ERROR", "账号数据有误"},
      {"good", httpReply(200, "application/json", good), "OK", nullptr},
  };
  for (const Case &c : cases) {
    RawSite site(c.reply);
    auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    m->init();
    NoteMachineTesting::state(*m).userInfo["token"] = "secret-token";
    m->setApiBaseUrl(site.url());
    QVariantMap result;
    m->getUserInfoApi([&](const QVariantMap &r) { result = r; });
    EXPECT_TRUE(waitFor([&] { return !result.isEmpty(); })) << c.what;
    EXPECT_EQ(result.value("status").toString(), c.status) << c.what;
    if (c.msg) {
      EXPECT_EQ(result.value("msg").toString(), c.msg) << c.what;
      // A failed refresh keeps what the preferences knew.
      EXPECT_NE(m->userInfo().value("name").toString(), "李") << c.what;
    } else {
      EXPECT_TRUE(result.value("cloud").toBool());
      EXPECT_EQ(m->userInfo().value("name").toString(), "李");
      EXPECT_EQ(preferences::getString("user_name"), "李");
    }
  }
}

TEST_F(WebTest, OnlyACompleteFontIsKept) {
  const QByteArray font = someFontFile();
  struct Case {
    const char *what;
    QByteArray reply;
    bool ok;
  } cases[] = {
      {"not found", httpReply(404, "text/html", "<html>404</html>"), false},
      {"html page", httpReply(200, "text/html", "<html><body>moved</body></html>"), false},
      {"empty", httpReply(200, "font/ttf", ""), false},
      {"cut body", httpReply(200, "font/ttf", font.left(font.size() / 2), font.size()), false},
      {"font", httpReply(200, "font/ttf", font), true},
  };
  for (const Case &c : cases) {
    if (c.ok && font.isEmpty()) continue;  // no font file on this machine to serve
    RawSite site(c.reply);
    auto m = std::make_unique<NoteMachine>(NoteMachine::Options{.startInit = false});
    m->init();
    m->setFileHostUrl(site.url());
    QFile::remove(data + "/fonts/simfang.ttf");
    std::optional<bool> ok;
    m->downloadFontFromUrl("simfang", [&](bool good, const QString &) { ok = good; });
    EXPECT_TRUE(waitFor([&] { return ok.has_value(); })) << c.what;
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(*ok, c.ok) << c.what;
    EXPECT_EQ(QFile::exists(data + "/fonts/simfang.ttf"), c.ok) << c.what;
  }
}
