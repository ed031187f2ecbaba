// Entry points from Qt's event loop (keys, input method, mouse, timers, slots, dialog,
// network and clipboard callbacks) run their work inside guarded(): no exception may
// cross the event loop. A failure is logged (never with note text) and the work is
// abandoned; the data stays as the failed operation left it.
#pragma once
#include <QLoggingCategory>
#include <exception>
#include <type_traits>
#include <utility>

// Answers whether fn ran to its end.
template <typename Fn> bool guarded(const QLoggingCategory &(*category)(), const char *what, Fn &&fn) {
  try {
    fn();
    return true;
  } catch (const std::exception &e) {
    qCWarning(category) << what << "failed:" << e.what();
  } catch (...) {
    qCWarning(category) << what << "failed";
  }
  return false;
}

// Wraps a slot, timer or callback so that each call runs inside guarded(). The
// wrapped function takes either all the call's arguments or none of them (a
// slot that ignores a signal's arguments); its result, if any, is dropped.
template <typename Fn> auto guard(const QLoggingCategory &(*category)(), const char *what, Fn fn) {
  return [category, what, fn = std::move(fn)](auto &&...args) mutable {
    guarded(category, what, [&] {
      if constexpr (std::is_invocable_v<Fn &, decltype(args)...>) fn(std::forward<decltype(args)>(args)...);
      else fn();
    });
  };
}
