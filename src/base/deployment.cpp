/*
 * Reads the service settings from the environment and an INI file, and holds the set in use for
 * the whole process. load() fills a Deployment key by key, sending addresses through setters that
 * trim them. forServer() copies the current set and points it at one server once the address has
 * passed isAllowedAddress(). current() loads on first use into one static slot, and setCurrent()
 * overwrites that slot, so a reference obtained earlier then shows the new values.
 */
#include "base/deployment.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <optional>

Q_LOGGING_CATEGORY(lcDeployment, "base.deployment", QtWarningMsg)

namespace {
// Trims spaces first, so that slashes before trailing blanks go as well; a text of slashes alone
// becomes empty.
QString stripSlash(QString v) {
  v = v.trimmed();
  while (v.endsWith(QLatin1Char('/'))) v.chop(1);
  return v;
}

// The environment's value, else the settings file's; nullopt when neither has one.
std::optional<QString> raw(const QSettings &s, const char *envName, const char *key) {
  // A variable that is set but empty still wins over the file, which lets a run switch off an
  // address stored there.
  if (qEnvironmentVariableIsSet(envName)) return qEnvironmentVariable(envName);
  if (s.contains(QLatin1String(key))) return s.value(QLatin1String(key)).toString();
  return std::nullopt;
}

// Empty until the first current() or setCurrent(); current() takes that as the sign to load.
std::optional<Deployment> &override() {
  static std::optional<Deployment> d;
  return d;
}
}  // namespace

QByteArray Deployment::defaultCounterBlock() {
  // Built at run time; one value for every client, so each can decrypt what another encrypted.
  QByteArray block(16, '\0');
  for (int i = 0; i < 16; ++i) block[i] = char((0x4b + i * 29) & 0xff);
  return block;
}

QString Deployment::defaultUploadPolicy() {
  return QStringLiteral(
      R"({"expiration": "2120-01-01T12:00:00.000Z","conditions": [["content-length-range", 0, 1073741824]]})");
}

QString Deployment::settingsFile() {
  if (qEnvironmentVariableIsSet("KORVANE_DEPLOYMENT_FILE")) return qEnvironmentVariable("KORVANE_DEPLOYMENT_FILE");
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/korvane/deployment.ini";
}

void Deployment::setSiteUrl(const QString &url) { siteUrl_ = stripSlash(url); }
void Deployment::setFileHostUrl(const QString &url) { fileHostUrl_ = stripSlash(url); }
void Deployment::setUploadUrl(const QString &url) { uploadUrl_ = stripSlash(url); }
void Deployment::setAiUrl(const QString &url) { aiUrl_ = stripSlash(url); }
void Deployment::setImageHostUrl(const QString &url) { imageHostUrl_ = stripSlash(url); }

Deployment Deployment::load() {
  const QSettings s(settingsFile(), QSettings::IniFormat);
  Deployment d;
  auto text = [&](const char *env, const char *key) { return raw(s, env, key).value_or(QString()); };
  d.setSiteUrl(text("KORVANE_SITE_URL", "siteUrl"));
  d.setFileHostUrl(text("KORVANE_FILE_HOST_URL", "fileHostUrl"));
  d.setServiceDomain(text("KORVANE_SERVICE_DOMAIN", "serviceDomain"));
  d.setUploadUrl(text("KORVANE_UPLOAD_URL", "uploadUrl"));
  d.setAiUrl(text("KORVANE_AI_URL", "aiUrl"));
  d.setAiApiKey(text("KORVANE_AI_API_KEY", "aiApiKey").trimmed());
  d.setSupportMail(text("KORVANE_SUPPORT_MAIL", "supportMail"));
  d.setImageHostUrl(text("KORVANE_IMAGE_HOST_URL", "imageHostUrl"));
  // Phrases are separated by "|".
  const QString phrases = text("KORVANE_BLOCKED_PHRASES", "blockedPhrases");
  // Blank pieces are dropped: "a| |b" gives two phrases. An empty phrase would be found in any
  // text.
  for (const QString &p : phrases.split(QLatin1Char('|'), Qt::SkipEmptyParts))
    if (!p.trimmed().isEmpty()) d.blockedPhrases_ << p.trimmed();
  // The counter block as 32 hexadecimal digits; anything else keeps the default.
  if (const auto hex = raw(s, "KORVANE_COUNTER_BLOCK", "counterBlock")) {
    const QByteArray digits = hex->trimmed().toLatin1();
    const QByteArray block = QByteArray::fromHex(digits);
    static const QRegularExpression hexOnly(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    // fromHex() skips characters that are not hexadecimal, so the decoded size proves little: 31
    // digits and one stray character still give 16 bytes. The pattern checks the text itself.
    if (digits.size() == 32 && block.size() == 16 && hexOnly.match(QString::fromLatin1(digits)).hasMatch())
      d.counterBlock_ = block;
    else
      qCWarning(lcDeployment) << "counterBlock is not 32 hexadecimal digits; the built-in block is used";
  }
  // An empty policy counts as absent and keeps the built-in text, whereas an empty address is
  // taken as it is.
  if (const auto policy = raw(s, "KORVANE_UPLOAD_POLICY", "uploadPolicy"); policy && !policy->isEmpty())
    d.uploadPolicy_ = *policy;
  return d;
}

bool Deployment::isAllowedAddress(const QUrl &url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  const QString host = url.host();
  if (host.isEmpty()) return false;
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  if (host == QLatin1String("::1")) return true;
  // 127.0.0.0/8 in dotted form.
  const QStringList parts = host.split(QLatin1Char('.'));
  // Only a numeric address counts as this machine; "localhost" has one part and is refused over
  // plain http.
  if (parts.size() != 4 || parts[0] != QLatin1String("127")) return false;
  for (const QString &p : parts) {
    bool ok = false;
    const int n = p.toInt(&ok);
    // The length test refuses zero-padded parts that toInt() would still read as small numbers.
    if (!ok || n < 0 || n > 255 || p.size() > 3) return false;
  }
  return true;
}

bool Deployment::forServer(const QString &url, Deployment *out, QString *error) {
  const QString base = stripSlash(url);
  const QUrl parsed(base);
  if (!isAllowedAddress(parsed) || !parsed.path().isEmpty() || parsed.hasQuery()) {
    if (error) *error = QStringLiteral("--server wants https://HOST[:PORT], or plain http to 127.0.0.1 or ::1");
    return false;
  }
  // Starts from the values in use, so settings without a line below, such as the support mail,
  // carry over. *out is written only on success.
  Deployment d = current();
  d.setSiteUrl(base);
  d.setAiUrl(base);
  d.setFileHostUrl(base + QStringLiteral("/files"));
  d.setUploadUrl(base + QStringLiteral("/upload"));
  d.setServiceDomain(parsed.host());
  *out = d;
  return true;
}

bool Deployment::useServer(const QString &url, QString *error) {
  Deployment d;
  // A refused address leaves current() as it was.
  if (!forServer(url, &d, error)) return false;
  setCurrent(d);
  return true;
}

const Deployment &Deployment::current() {
  if (!override()) override() = load();
  return *override();
}

void Deployment::setCurrent(const Deployment &d) { override() = d; }
