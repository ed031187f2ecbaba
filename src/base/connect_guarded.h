// Connections from a signal to a lambda (or any callable) whose every call
// runs inside guarded(): an exception is logged and dropped at the slot and
// never crosses the event loop. As with QObject::connect and a context
// object, the connection ends when the context is destroyed and the call runs
// in the context's thread; the callable may take the signal's first N
// arguments. Without a category and a name, a failure is logged under
// "base.slot" with the context's class name.
#pragma once
#include "base/guarded.h"

#include <QObject>
#include <type_traits>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcSlot)

namespace guarded_detail {

template <typename Fn> class Slot {
public:
  Slot(const QLoggingCategory &(*category)(), const char *what, Fn fn)
      : category_(category), what_(what), fn_(std::move(fn)) {}

  // Constrained, so that connect finds how many of the signal's arguments the callable takes.
  template <typename... Args>
    requires std::is_invocable_v<Fn &, Args...>
  void operator()(Args &&...args) {
    guarded(category_, what_, [&] { fn_(std::forward<Args>(args)...); });
  }

private:
  const QLoggingCategory &(*category_)();
  const char *what_;
  Fn fn_;
};

// The sender's class, as connect takes it (a QPointer or a derived class's pointer converts).
template <typename Signal> using SenderOf = typename QtPrivate::FunctionPointer<Signal>::Object;

}  // namespace guarded_detail

template <typename Signal, typename Fn>
QMetaObject::Connection connectGuarded(const guarded_detail::SenderOf<Signal> *sender, Signal signal, const QObject *context,
                                       const QLoggingCategory &(*category)(), const char *what, Fn fn,
                                       Qt::ConnectionType type = Qt::AutoConnection) {
  return QObject::connect(sender, signal, context, guarded_detail::Slot<Fn>(category, what, std::move(fn)), type);
}

template <typename Signal, typename Fn>
QMetaObject::Connection connectGuarded(const guarded_detail::SenderOf<Signal> *sender, Signal signal, const QObject *context, Fn fn,
                                       Qt::ConnectionType type = Qt::AutoConnection) {
  return connectGuarded(sender, signal, context, lcSlot, context->metaObject()->className(), std::move(fn), type);
}
