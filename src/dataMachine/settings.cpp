// The stored settings, their keys in the index, and the font fetch.
#include "dataMachine/settings.h"

#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/index_text.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "utils/color_convert.h"
#include "web/http.h"
#include "web/web_client.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRawFont>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSettingsStore, "dataMachine.settings", QtWarningMsg)

Settings::Settings(NoteServices &services) : QObject(&services), services_(services) {}

ThemeMode Settings::themeMode() const { return themeMode_; }
const QString &Settings::theme() const { return theme_; }
QColor Settings::themeColor() const { return themeColor_; }
QColor Settings::themeColorDark() const { return themeColorDark_; }
const QString &Settings::fontFamily() const { return fontFamily_; }
double Settings::fontSize() const { return fontSize_; }
int Settings::bar() const { return bar_; }
bool Settings::showMenu() const { return showMenu_; }
bool Settings::toolMenu() const { return toolMenu_; }

// The field holds the new value before valueSet goes out, so a listener reading the getters sees
// it. An equal value returns without a signal.
template <typename T>
void Settings::change(T &field, const T &value) {
  if (field == value) return;
  field = value;
  emit valueSet();
}

void Settings::setThemeMode(ThemeMode mode) { change(themeMode_, mode); }
void Settings::setTheme(const QString &theme) { change(theme_, theme); }
void Settings::setThemeColor(const QColor &color) { change(themeColor_, color); }
void Settings::setThemeColorDark(const QColor &color) { change(themeColorDark_, color); }
void Settings::setFontFamily(const QString &family) { change(fontFamily_, family); }
void Settings::setFontSize(double size) { change(fontSize_, size); }
// A switch's tap is stored and told even when it sets the value in force.
template <typename T>
void Settings::tap(T &field, const T &value) {
  field = value;
  emit valueSet();
}

void Settings::switchMenu(std::optional<bool> isShow) { tap(showMenu_, isShow.value_or(!showMenu())); }
// With no value given, 2 becomes 1 and any other number becomes 2. A given value is stored as it
// is.
void Settings::switchBar(std::optional<int> value) { tap(bar_, value.value_or(bar() == 2 ? 1 : 2)); }
void Settings::switchToolMenu() { tap(toolMenu_, !toolMenu()); }

// Answers from the disk when the file is there, else fetches it, checks it and hands it to the
// store's file writer.
void Settings::downloadFontFromUrl(const QString &name, std::function<void(bool, const QString &)> done) {
  // Posts done to the event loop even when the result is known at once, so it does not run inside
  // the caller's own call. The timer is bound to this object: once the settings are gone, a
  // waiting answer is dropped.
  auto answer = [this, done](bool good, const QString &path) {
    QTimer::singleShot(0, this, [done, good, path] {
      guarded(lcSettingsStore, "font answer", [&] {
        if (done) done(good, path);
      });
    });
  };
  const QString fileName = name + QStringLiteral(".ttf");
  // Refused before a path is built, which is why this answer carries an empty path while later
  // failures name the file. A slash would point into a subfolder of fonts/.
  if (!file::isSafeName(fileName) || name.contains(QLatin1Char('/'))) return answer(false, QString());
  const QString relative = QStringLiteral("fonts/") + fileName;
  const QString path = file::localFile(relative);
  // A file already there ends the call, with no request and no new check of its contents.
  if (QFileInfo::exists(path)) return answer(true, path);
  const QString host = services_.deployment().fileHostUrl();
  // Encoding keeps the name one path segment: "My Font.ttf" becomes "My%20Font.ttf", and a # or ?
  // in the name does not cut the path short.
  const QUrl url(host + QStringLiteral("/static/fonts/") + QString::fromUtf8(QUrl::toPercentEncoding(fileName)));
  if (host.isEmpty() || !Deployment::isAllowedAddress(url)) return answer(false, path);
  QIODevice *reply = http::get(services_.web().manager(), {.url = url, .transferTimeoutMs = services_.timeouts().receiveMs});
  http::onFinished(reply, this, [this, reply, relative, path, answer] {
    // Asked for first so that each return below frees the reply; it stays readable until control
    // is back in the event loop.
    reply->deleteLater();
    guarded(lcSettingsStore, "font download", [&] {
      const int status = http::status(reply);
      const QByteArray bytes = reply->readAll();
      if (http::error(reply) != http::kNoError || status < 200 || status > 299) return answer(false, path);
      // Only a complete file that loads as a font is kept.
      if (bytes.isEmpty() || !QRawFont(bytes, 12).isValid()) return answer(false, path);
      // Written by the store's writer; answered once it is on disk.
      if (!store().files().writeDataFile(relative, bytes, this, [answer, path](bool ok) {
            if (!ok) qCWarning(lcSettingsStore) << "cannot write the font file" << path;
            answer(ok, path);
          }))
        answer(false, path);
    });
  });
}

namespace {
// These words must match the ones readIndex compares with: it takes an unknown word for system, so
// a changed spelling here would lose the user's choice at the next load.
QString themeModeText(ThemeMode m) {
  switch (m) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    default: return QStringLiteral("system");
  }
}
}  // namespace

// Sets the fields directly and not through change(), so no valueSet goes out and loading an index
// does not ask for it to be saved again.
void Settings::readIndex(const OJson &root, const std::function<void(const char *key)> &wrongKind) {
  auto text = [&](const char *key, auto &&apply) {
    auto it = root.find(key);
    if (it == root.end()) return;
    // A JSON null is present but not a string, so it is reported as the wrong kind and not treated
    // as missing.
    if (!it->is_string()) return wrongKind(key);
    apply(QString::fromStdString(it->template get<std::string>()));
  };
  text("themeColor", [&](const QString &v) { themeColor_ = color_convert::stringToColor(v); });
  text("themeColorDark", [&](const QString &v) { themeColorDark_ = color_convert::stringToColor(v); });
  text("themeMode", [&](const QString &v) {
    themeMode_ = v == QLatin1String("light") ? ThemeMode::light
                 : v == QLatin1String("dark") ? ThemeMode::dark
                                              : ThemeMode::system;
  });
  text("theme", [&](const QString &v) { theme_ = v; });
  if (auto it = root.find("fontSize"); it != root.end()) {
    // The number's written form counts: 16.0 parses as a float and is taken, while 16 parses as an
    // integer and goes to wrongKind.
    if (it->is_number_float()) fontSize_ = it->get<double>();
    else wrongKind("fontSize");
  }
  text("fontFamily", [&](const QString &v) { fontFamily_ = v; });
  if (auto it = root.find("bar"); it != root.end()) {
    if (it->is_number_integer()) bar_ = it->get<int>();
    else wrongKind("bar");
  }
  if (auto it = root.find("showMenu"); it != root.end()) {
    if (it->is_boolean()) showMenu_ = it->get<bool>();
    else wrongKind("showMenu");
  }
  // The canvas panel's switch: any other value shows the row.
  if (auto it = root.find("toolMenu"); it != root.end()) toolMenu_ = !it->is_boolean() || it->get<bool>();
}

// The counterpart of readIndex: a new setting needs its line in both, or it is back at its default
// after the next start, and an entry in snapshot() for the store to notice its change.
void Settings::writeIndex(index_text::Head &head) const {
  head.themeColor = color_convert::colorToString(themeColor_);
  head.themeColorDark = color_convert::colorToString(themeColorDark_);
  head.themeMode = themeModeText(themeMode_);
  head.theme = theme_;
  head.fontSize = fontSize_;
  head.fontFamily = fontFamily_;
  head.bar = bar_;
  head.showMenu = showMenu_;
  head.toolMenu = toolMenu_;
}

// The font size is written with 17 significant digits so that two different doubles give different
// texts; with the default 6, 16 and 16.0000001 would look equal.
QStringList Settings::snapshot() const {
  return {color_convert::colorToString(themeColor_),
          color_convert::colorToString(themeColorDark_),
          QString::number(int(themeMode_)),
          theme_,
          fontFamily_,
          QString::number(fontSize_, 'g', 17),
          QString::number(bar_),
          QString::number(int(showMenu_)),
          QString::number(int(toolMenu_))};
}

// Looked up at each use and not kept in a field, because the services are made before the store;
// it must not be called until the store exists.
NoteMachine &Settings::store() const { return services_.store(); }
