// Runs an event handler's work so that no exception reaches Qt's event loop:
// a failure is logged (never with note text) and the work is abandoned.
#pragma once
#include <QLoggingCategory>
#include <exception>

template <typename Fn> void guarded(const QLoggingCategory &(*category)(), const char *what, Fn &&fn) {
  try {
    fn();
  } catch (const std::exception &e) {
    qCWarning(category) << what << "failed:" << e.what();
  } catch (...) {
    qCWarning(category) << what << "failed";
  }
}
