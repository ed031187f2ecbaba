// Diagnostics of the text editor. The named categories are quiet unless
// enabled through QT_LOGGING_RULES; the trace Logger prints only when switched
// on. Neither ever receives note text: callers log ids, offsets and lengths.
#pragma once
#include <QLoggingCategory>
#include <QString>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcEditorDocument)       // "editor.document"
Q_DECLARE_LOGGING_CATEGORY(lcEditorLayout)         // "editor.layout"
Q_DECLARE_LOGGING_CATEGORY(lcEditorGestures)       // "editor.gestures"
Q_DECLARE_LOGGING_CATEGORY(lcEditorKeys)           // "editor.keys"
Q_DECLARE_LOGGING_CATEGORY(lcEditorIme)            // "editor.ime"
Q_DECLARE_LOGGING_CATEGORY(lcAttributions)         // "infrastructure.attributions"

// The editor's own trace: lines "[name] - tag: message" on standard output,
// written only while tracing is enabled (off by default).
class Logger {
public:
  explicit Logger(QString name) : name_(std::move(name)) {}
  const QString &name() const { return name_; }
  void log(const QString &tag, const QString &message) const;

  static void setEnabled(bool on);
  static bool isEnabled();
  // Tests capture the lines instead of standard output.
  static void setSink(std::function<void(const QString &line)> sink);

private:
  QString name_;
};
