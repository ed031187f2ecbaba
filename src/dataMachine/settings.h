// Settings: the stored appearance and view switches (theme mode, theme,
// colours, font family and size, the list bar, the menu and the canvas
// panel's row) and the font files they name. They are held here and kept in
// the store's index file, whose keys for them this reads and writes
// (readIndex, writeIndex); setters store a changed value and notify. One per
// store (NoteServices::settings()); the views reach it through the
// application context.
#pragma once

#include "base/json_util.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class NoteMachine;
class NoteServices;
namespace index_text {
struct Head;
}

enum class ThemeMode { light, dark, system };

class Settings : public QObject {
  Q_OBJECT
public:
  explicit Settings(NoteServices &services);

  ThemeMode themeMode() const;
  const QString &theme() const;
  QColor themeColor() const;
  QColor themeColorDark() const;
  const QString &fontFamily() const;
  double fontSize() const;
  // The note list's bar: 2 shown, 1 folded.
  int bar() const;
  bool showMenu() const;
  // The canvas panel's tool row.
  bool toolMenu() const;

  // Each stores a changed value (index file) and notifies; the same value
  // again does nothing.
  void setThemeMode(ThemeMode mode);
  void setTheme(const QString &theme);
  void setThemeColor(const QColor &color);
  void setThemeColorDark(const QColor &color);
  void setFontFamily(const QString &family);
  void setFontSize(double size);
  // The switches: the value given, none: the other one; stored and notified
  // on every call.
  void switchMenu(std::optional<bool> isShow = std::nullopt);
  void switchBar(std::optional<int> bar = std::nullopt);
  void switchToolMenu();

  // Makes sure "fonts/<name>.ttf" exists in the data folder, fetching it from
  // the file host's "/static/fonts/" when missing; done(ok, path). The file
  // appears only when a complete 2xx reply loads as a font.
  void downloadFontFromUrl(const QString &name, std::function<void(bool, const QString &)> done);

  // The index's keys of these values: read from a loaded index (a key
  // missing keeps the value in force; one of the wrong kind is named to
  // wrongKind), and written into the head of the index's text.
  void readIndex(const OJson &root, const std::function<void(const char *key)> &wrongKind);
  void writeIndex(index_text::Head &head) const;
  // The values as texts, compared by the store to tell a change.
  QStringList snapshot() const;

signals:
  // A value changed: set here, or read from another index (a sign-in).
  void changed();
  // A setter stored a value: the store notifies and saves its index.
  void valueSet();

private:
  template <typename T> void change(T &field, const T &value);
  template <typename T> void tap(T &field, const T &value);
  NoteMachine &store() const;
  NoteServices &services_;
  QColor themeColor_ = QColor::fromRgba(0xFF212121);
  QColor themeColorDark_ = QColor::fromRgba(0xFF212121);
  ThemeMode themeMode_ = ThemeMode::system;
  QString theme_ = QStringLiteral("def");
  QString fontFamily_ = QStringLiteral("msyh");
  double fontSize_ = 16.0;
  int bar_ = 2;
  bool showMenu_ = true;
  bool toolMenu_ = true;
};
