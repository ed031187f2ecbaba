// The tests' keyring in memory: its jobs answer on the event loop, late,
// refused or never, as the test sets it.
#pragma once
#include "web/token_store.h"

#include <QHash>
#include <QTimer>
#include <memory>

// A keyring in memory. Answers on the event loop after `delayMs`; a locked
// one holds its read until pendingRead() runs, a refused unlock answers
// "locked", a hung one never answers.
struct MemoryKeyring : SecretKeyring {
  struct Shared {
    QHash<QString, QString> values;
    bool available = true, locked = false, refuseWrites = false, unlockRefused = false, hung = false;
    int delayMs = 0;
    std::function<void()> pendingRead;
    int writes = 0, calls = 0, answered = 0;
  };
  explicit MemoryKeyring(std::shared_ptr<Shared> s) : s(std::move(s)) {}
  void answer(std::function<void()> fn) {
    ++s->calls;
    if (!s->hung) QTimer::singleShot(s->delayMs, [s = s, fn = std::move(fn)] {
        fn();
        ++s->answered;
      });
  }
  void read(const QString &key, std::function<void(Status, const QString &)> done) override {
    auto reply = [s = s, key, done] {
      if (!s->available) return done(Status::unavailable, {});
      if (s->unlockRefused) return done(Status::locked, {});
      if (!s->values.contains(key)) return done(Status::notFound, {});
      done(Status::ok, s->values.value(key));
    };
    if (s->locked) s->pendingRead = reply;
    else answer(reply);
  }
  void write(const QString &key, const QString &value, std::function<void(bool)> done) override {
    ++s->writes;
    const bool ok = !s->refuseWrites && !s->unlockRefused;
    answer([s = s, key, value, done, ok] {
      if (ok) s->values.insert(key, value);
      done(ok);
    });
  }
  void remove(const QString &key, std::function<void(bool)> done) override {
    answer([s = s, key, done] {
      s->values.remove(key);
      done(true);
    });
  }
  std::shared_ptr<Shared> s;
};
