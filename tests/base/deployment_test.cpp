#include "base/deployment.h"
#include "support/test_env.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(Deployment, FileValuesAndEnvironmentOverrides) {
  const QString dir = testenv::freshDir("deploy");
  const QString ini = dir + "/deployment.ini";
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("siteUrl=http://127.0.0.1:9/\ncloudUrl=http://127.0.0.1:10\nserviceDomain=korvane.example\n");
  f.close();
  qputenv("KORVANE_DEPLOYMENT_FILE", ini.toUtf8());
  qunsetenv("KORVANE_SITE_URL");
  EXPECT_EQ(deployment::settingsFile(), ini);
  EXPECT_EQ(deployment::siteUrl(), "http://127.0.0.1:9");
  EXPECT_EQ(deployment::cloudUrl(), "http://127.0.0.1:10");
  EXPECT_EQ(deployment::imageHostUrl(), "");
  EXPECT_EQ(deployment::serviceDomain(), "korvane.example");
  qputenv("KORVANE_SERVICE_DOMAIN", "other.example");
  EXPECT_EQ(deployment::serviceDomain(), "other.example");
  qunsetenv("KORVANE_SERVICE_DOMAIN");
  qputenv("KORVANE_SITE_URL", "http://127.0.0.1:11");
  EXPECT_EQ(deployment::siteUrl(), "http://127.0.0.1:11");
  qunsetenv("KORVANE_SITE_URL");
  qunsetenv("KORVANE_DEPLOYMENT_FILE");
  EXPECT_EQ(deployment::siteUrl(), "");  // no settings file in the test home
}
