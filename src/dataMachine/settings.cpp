// The stored settings' face over the store's index state, and the font fetch.
#include "dataMachine/settings.h"

#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "web/http.h"
#include "web/web_client.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRawFont>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSettingsStore, "dataMachine.settings", QtWarningMsg)

Settings::Settings(NoteMachine &store) : QObject(&store), store_(store) {
  // The store tells of every change, its own loads included.
  connect(&store_, &NoteMachine::settingsChanged, this, &Settings::changed);
}

ThemeMode Settings::themeMode() const { return store_.s_.themeMode; }
const QString &Settings::theme() const { return store_.s_.theme; }
QColor Settings::themeColor() const { return store_.s_.themeColor; }
QColor Settings::themeColorDark() const { return store_.s_.themeColorDark; }
const QString &Settings::fontFamily() const { return store_.s_.fontFamily; }
double Settings::fontSize() const { return store_.s_.fontSize; }
int Settings::bar() const { return store_.s_.bar; }
bool Settings::showMenu() const { return store_.s_.showMenu; }
bool Settings::toolMenu() const { return store_.s_.toolMenu; }

template <typename T>
void Settings::change(T &field, const T &value) {
  if (field == value) return;
  field = value;
  store_.notify();
  store_.save();
}

void Settings::setThemeMode(ThemeMode mode) { change(store_.s_.themeMode, mode); }
void Settings::setTheme(const QString &theme) { change(store_.s_.theme, theme); }
void Settings::setThemeColor(const QColor &color) { change(store_.s_.themeColor, color); }
void Settings::setThemeColorDark(const QColor &color) { change(store_.s_.themeColorDark, color); }
void Settings::setFontFamily(const QString &family) { change(store_.s_.fontFamily, family); }
void Settings::setFontSize(double size) { change(store_.s_.fontSize, size); }
// A switch's tap is stored and told even when it sets the value in force.
template <typename T>
void Settings::tap(T &field, const T &value) {
  field = value;
  store_.notify();
  store_.save();
}

void Settings::switchMenu(std::optional<bool> isShow) { tap(store_.s_.showMenu, isShow.value_or(!showMenu())); }
void Settings::switchBar(std::optional<int> value) { tap(store_.s_.bar, value.value_or(bar() == 2 ? 1 : 2)); }
void Settings::switchToolMenu() { tap(store_.s_.toolMenu, !toolMenu()); }

void Settings::downloadFontFromUrl(const QString &name, std::function<void(bool, const QString &)> done) {
  auto answer = [this, done](bool good, const QString &path) {
    QTimer::singleShot(0, this, [done, good, path] {
      guarded(lcSettingsStore, "font answer", [&] {
        if (done) done(good, path);
      });
    });
  };
  const QString fileName = name + QStringLiteral(".ttf");
  if (!file::isSafeName(fileName) || name.contains(QLatin1Char('/'))) return answer(false, QString());
  const QString relative = QStringLiteral("fonts/") + fileName;
  const QString path = file::localFile(relative);
  if (QFileInfo::exists(path)) return answer(true, path);
  const QString host = store_.fileHostUrl();
  const QUrl url(host + QStringLiteral("/static/fonts/") + QString::fromUtf8(QUrl::toPercentEncoding(fileName)));
  if (host.isEmpty() || !Deployment::isAllowedAddress(url)) return answer(false, path);
  QIODevice *reply = http::get(store_.webClient().manager(), {.url = url, .transferTimeoutMs = store_.receiveTimeoutMs()});
  http::onFinished(reply, this, [this, reply, relative, path, answer] {
    reply->deleteLater();
    guarded(lcSettingsStore, "font download", [&] {
      const int status = http::status(reply);
      const QByteArray bytes = reply->readAll();
      if (http::error(reply) != http::kNoError || status < 200 || status > 299) return answer(false, path);
      // Only a complete file that loads as a font is kept.
      if (bytes.isEmpty() || !QRawFont(bytes, 12).isValid()) return answer(false, path);
      // Written by the store's writer; answered once it is on disk.
      if (!store_.writeDataFile(relative, bytes, this, [answer, path](bool ok) {
            if (!ok) qCWarning(lcSettingsStore) << "cannot write the font file" << path;
            answer(ok, path);
          }))
        answer(false, path);
    });
  });
}
