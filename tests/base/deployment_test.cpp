/*
 * Checks how deployment settings are put together from an ini file, environment variables and
 * built-in defaults, and which server addresses are accepted. The tests that load settings first
 * write an ini and name it in the environment, then may set overrides, and only then call load().
 * The environment belongs to the whole process, so these tests unset what they set before they
 * end. The address and single-server tests use neither the ini nor the environment.
 */
#include "base/deployment.h"
#include "support/test_env.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Points the settings file at a fresh ini with the given text; clears the overrides the test uses.
QString writeIni(const QByteArray &text) {
  const QString ini = testenv::freshDir("deploy") + "/deployment.ini";
  QFile f(ini);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  f.close();
  qputenv("KORVANE_DEPLOYMENT_FILE", ini.toUtf8());
  // An override beats the file, so one left set would hide the value the ini gives.
  for (const char *v : {"KORVANE_SITE_URL", "KORVANE_AI_API_KEY", "KORVANE_COUNTER_BLOCK", "KORVANE_UPLOAD_URL"})
    qunsetenv(v);
  return ini;
}
}  // namespace

TEST(Deployment, FileValuesAndEnvironmentOverrides) {
  // The trailing slashes of siteUrl and aiUrl are there to be dropped, and the blank piece between
  // two bars in blockedPhrases must not become a phrase, so four pieces give three.
  const QString ini = writeIni("siteUrl=http://127.0.0.1:9/\nfileHostUrl=https://files.example/\n"
                               "serviceDomain=example.org\nuploadUrl=https://bucket.example\n"
                               "aiUrl=https://ai.example/v1/\naiApiKey=k-1\nsupportMail=help@example.org\n"
                               "blockedPhrases=\"one|two| |three\"\n");
  EXPECT_EQ(Deployment::settingsFile(), ini);
  Deployment d = Deployment::load();
  EXPECT_EQ(d.siteUrl(), "http://127.0.0.1:9");
  EXPECT_EQ(d.fileHostUrl(), "https://files.example");
  EXPECT_EQ(d.serviceDomain(), "example.org");
  EXPECT_EQ(d.uploadUrl(), "https://bucket.example");
  EXPECT_EQ(d.aiUrl(), "https://ai.example/v1");
  EXPECT_EQ(d.aiApiKey(), "k-1");
  EXPECT_EQ(d.supportMail(), "help@example.org");
  EXPECT_EQ(d.blockedPhrases(), QStringList({"one", "two", "three"}));
  EXPECT_EQ(d.imageHostUrl(), "");

  qputenv("KORVANE_SITE_URL", "http://127.0.0.1:11");
  qputenv("KORVANE_AI_API_KEY", "k-2");
  qputenv("KORVANE_UPLOAD_URL", "");  // an empty override still overrides
  d = Deployment::load();
  EXPECT_EQ(d.siteUrl(), "http://127.0.0.1:11");
  EXPECT_EQ(d.aiApiKey(), "k-2");
  EXPECT_EQ(d.uploadUrl(), "");
  qunsetenv("KORVANE_SITE_URL");
  qunsetenv("KORVANE_AI_API_KEY");
  qunsetenv("KORVANE_UPLOAD_URL");
  qunsetenv("KORVANE_DEPLOYMENT_FILE");
  // No settings file in the test home: addresses unused, the two built-in defaults.
  d = Deployment::load();
  EXPECT_EQ(d.siteUrl(), "");
  EXPECT_EQ(d.aiApiKey(), "");
  EXPECT_TRUE(d.blockedPhrases().isEmpty());
  EXPECT_EQ(d.counterBlock(), Deployment::defaultCounterBlock());
  EXPECT_EQ(d.counterBlock().size(), 16);
  EXPECT_EQ(d.uploadPolicy(),
            R"({"expiration": "2120-01-01T12:00:00.000Z","conditions": [["content-length-range", 0, 1073741824]]})");
}

TEST(Deployment, CounterBlockTakesOnlyThirtyTwoHexDigits) {
  writeIni("counterBlock=00112233445566778899aabbccddeeff\n");
  EXPECT_EQ(Deployment::load().counterBlock().toHex(), "00112233445566778899aabbccddeeff");
  // The ini still holds a valid block here, so a bad override falls back to the default and not to
  // the file's value. The cases are too short, not hex, two digits too long, and empty.
  for (const char *bad : {"0011", "zz112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff00", ""}) {
    qputenv("KORVANE_COUNTER_BLOCK", bad);
    EXPECT_EQ(Deployment::load().counterBlock(), Deployment::defaultCounterBlock()) << bad;
  }
  qunsetenv("KORVANE_COUNTER_BLOCK");
  qunsetenv("KORVANE_DEPLOYMENT_FILE");
}

TEST(Deployment, AddressesAreHttpsOrThisMachine) {
  struct Case {
    const char *url;
    bool allowed;
  } cases[] = {{"https://example.org/api/user/info", true}, {"http://127.0.0.1:8080/x", true},
               {"http://127.8.9.10/x", true},               {"http://[::1]:8080/x", true},
               {"http://example.org/x", false},            {"http://localhost/x", false},
               {"http://127.0.0.1.evil.org/x", false},     {"http://128.0.0.1/x", false},
               {"ftp://127.0.0.1/x", false},               {"file:///etc/passwd", false},
               {"https:///x", false},                      {"", false}};
  for (const Case &c : cases) EXPECT_EQ(Deployment::isAllowedAddress(QUrl(c.url)), c.allowed) << c.url;
}

TEST(Deployment, OneServerForARun) {
  Deployment d;
  // One address yields the others: its trailing slash goes, /files and /upload are appended, and
  // serviceDomain keeps the host without the port.
  ASSERT_TRUE(Deployment::forServer("http://127.0.0.1:4321/", &d));
  EXPECT_EQ(d.siteUrl(), "http://127.0.0.1:4321");
  EXPECT_EQ(d.aiUrl(), "http://127.0.0.1:4321");
  EXPECT_EQ(d.fileHostUrl(), "http://127.0.0.1:4321/files");
  EXPECT_EQ(d.uploadUrl(), "http://127.0.0.1:4321/upload");
  EXPECT_EQ(d.serviceDomain(), "127.0.0.1");
  QString why;
  // The https case is refused though its scheme and host would do, because it carries a path.
  for (const char *bad : {"http://example.org", "ftp://127.0.0.1", "https://example.org/path", "nonsense"}) {
    EXPECT_FALSE(Deployment::forServer(bad, &d, &why)) << bad;
    EXPECT_FALSE(why.isEmpty());
  }
}
