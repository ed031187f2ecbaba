// Deployment settings: the addresses and fixed values of the services this
// build talks to. Read from a settings file ("deployment.ini" in the "korvane"
// configuration folder, or the file named by KORVANE_DEPLOYMENT_FILE); an
// environment variable KORVANE_* overrides each key. Addresses default to ""
// (the service is not used) and are kept without a trailing "/"; only the
// upload policy text and the counter block have built-in defaults.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

class QUrl;

class Deployment {
public:
  // Every value read from the settings file and the environment.
  static Deployment load();
  // The values for one run against a single server (the developer tools'
  // "--server URL"): site and text-generation address the URL, file host
  // URL + "/files", upload address URL + "/upload", service domain its host.
  // Refused (false, *error says why) unless the URL is https, or plain http
  // to 127.0.0.0/8 or ::1.
  static bool forServer(const QString &url, Deployment *out, QString *error = nullptr);
  // forServer(), then the result becomes current(): for a tool's "--server URL"
  // before it builds the store.
  static bool useServer(const QString &url, QString *error);
  // Whether an address may be asked: https with a host, or plain http to
  // this machine (127.0.0.0/8, ::1) only.
  static bool isAllowedAddress(const QUrl &url);
  // Path of the settings file in use.
  static QString settingsFile();

  // The values the program runs with: load() on first use, unless a tool
  // replaced them with setCurrent() before.
  static const Deployment &current();
  static void setCurrent(const Deployment &d);

  // The web service's site address: scheme and host.
  const QString &siteUrl() const { return siteUrl_; }
  // The file host: cloud copies of attachments, fonts under "/static/fonts/".
  const QString &fileHostUrl() const { return fileHostUrl_; }
  // The domain under which the site and the file host lie.
  const QString &serviceDomain() const { return serviceDomain_; }
  // The cloud object store's upload address (scheme and host of its bucket).
  const QString &uploadUrl() const { return uploadUrl_; }
  // The outside text-generation service and its key (never shown or logged).
  const QString &aiUrl() const { return aiUrl_; }
  const QString &aiApiKey() const { return aiApiKey_; }
  const QString &supportMail() const { return supportMail_; }
  // Phrases a question to the text-generation service never carries.
  const QStringList &blockedPhrases() const { return blockedPhrases_; }
  // The initial counter block of note encryption: 16 bytes.
  const QByteArray &counterBlock() const { return counterBlock_; }
  // The object store's upload policy text, signed as it stands.
  const QString &uploadPolicy() const { return uploadPolicy_; }
  // Where the guide pictures are hosted ("" keeps them local only).
  const QString &imageHostUrl() const { return imageHostUrl_; }

  // Addresses lose trailing "/".
  void setSiteUrl(const QString &url);
  void setFileHostUrl(const QString &url);
  void setServiceDomain(const QString &domain) { serviceDomain_ = domain.trimmed(); }
  void setUploadUrl(const QString &url);
  void setAiUrl(const QString &url);
  void setAiApiKey(const QString &key) { aiApiKey_ = key; }
  void setSupportMail(const QString &mail) { supportMail_ = mail.trimmed(); }
  void setBlockedPhrases(const QStringList &phrases) { blockedPhrases_ = phrases; }
  void setImageHostUrl(const QString &url);

  static QByteArray defaultCounterBlock();
  static QString defaultUploadPolicy();

private:
  QString siteUrl_, fileHostUrl_, serviceDomain_, uploadUrl_, aiUrl_, aiApiKey_, supportMail_, imageHostUrl_;
  QStringList blockedPhrases_;
  QByteArray counterBlock_ = defaultCounterBlock();
  QString uploadPolicy_ = defaultUploadPolicy();
};
