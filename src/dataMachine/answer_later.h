// A web operation's answer given on the event loop, never at once: the
// caller's callback sees the same order whether the answer is known now or
// comes from the network.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <functional>

// Calls done(result) on the event loop unless context is gone by then; an
// exception from done is logged, never let out of the event loop.
void answerLater(QObject *context, std::function<void(const QVariantMap &)> done, QVariantMap result);
