#include "rich_editor/infrastructure/logging.h"

#include <cstdio>

// Threshold "critical": nothing below it is printed by default and the editor
// never logs at critical level, so the categories stay silent unless enabled.
Q_LOGGING_CATEGORY(lcEditorDocument, "editor.document", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcEditorLayout, "editor.layout", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcEditorGestures, "editor.gestures", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcEditorKeys, "editor.keys", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcEditorIme, "editor.ime", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcAttributions, "infrastructure.attributions", QtCriticalMsg)

namespace {
bool g_traceEnabled = false;
std::function<void(const QString &)> &sink() {
  static std::function<void(const QString &)> s;
  return s;
}
}  // namespace

void Logger::log(const QString &tag, const QString &message) const {
  if (!g_traceEnabled) return;
  const QString line = QLatin1Char('[') + name_ + QStringLiteral("] - ") + tag + QStringLiteral(": ") + message;
  if (sink()) {
    sink()(line);
    return;
  }
  std::fputs(line.toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
}

void Logger::setEnabled(bool on) { g_traceEnabled = on; }
bool Logger::isEnabled() { return g_traceEnabled; }
void Logger::setSink(std::function<void(const QString &)> s) { sink() = std::move(s); }
