#include "base/notifier.h"

#include <QMap>
#include <QStringList>
#include <gtest/gtest.h>

TEST(Notifier, CallsListenersOnceEachInRegistrationOrder) {
  Notifier n;
  QStringList calls;
  for (const char *name : {"a", "b", "c", "d"}) n.addListener([&calls, name] { calls << name; });
  n.notifyListeners();
  EXPECT_EQ(calls, QStringList({"a", "b", "c", "d"}));
  calls.clear();
  n.notifyListeners();
  EXPECT_EQ(calls, QStringList({"a", "b", "c", "d"}));
}

TEST(Notifier, ChangesDuringARound) {
  // Each case: which listener changes the list during the first round, and how;
  // the calls of the first round, then of the next one.
  struct Case {
    const char *name;
    std::function<void(Notifier &, QMap<QString, Notifier::Handle> &, QStringList &)> change;
    QStringList first, next;
  };
  const Case cases[] = {
      {"a removes a later listener",
       [](Notifier &n, auto &h, auto &) { n.removeListener(h["c"]); },
       {"a", "b"},
       {"a", "b"}},
      {"a removes itself",
       [](Notifier &n, auto &h, auto &) { n.removeListener(h["a"]); },
       {"a", "b", "c"},
       {"b", "c"}},
      {"a removes the next listener",
       [](Notifier &n, auto &h, auto &) { n.removeListener(h["b"]); },
       {"a", "c"},
       {"a", "c"}},
      {"a adds a listener",
       [](Notifier &n, auto &, QStringList &calls) { n.addListener([&calls] { calls << "new"; }); },
       {"a", "b", "c"},
       {"a", "b", "c", "new"}},
      {"a removes every listener",
       [](Notifier &n, auto &h, auto &) {
         for (auto handle : h) n.removeListener(handle);
       },
       {"a"},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Notifier n;
    QStringList calls;
    QMap<QString, Notifier::Handle> handles;
    bool changed = false;
    handles["a"] = n.addListener([&] {
      calls << "a";
      if (!changed) {
        changed = true;
        c.change(n, handles, calls);
      }
    });
    for (const char *name : {"b", "c"}) handles[name] = n.addListener([&calls, name] { calls << name; });
    n.notifyListeners();
    EXPECT_EQ(calls, c.first);
    calls.clear();
    n.notifyListeners();
    EXPECT_EQ(calls, c.next);
  }
}

TEST(Notifier, AListenerThatThrowsReachesTheCallerAndLeavesTheListIntact) {
  Notifier n;
  QStringList calls;
  n.addListener([&] { calls << "a"; });
  n.addListener([&] {
    calls << "throws";
    throw std::runtime_error("listener failed");
  });
  n.addListener([&] { calls << "c"; });
  // The failure stops the round and goes to the caller (whose entry point is guarded).
  EXPECT_THROW(n.notifyListeners(), std::runtime_error);
  EXPECT_EQ(calls, QStringList({"a", "throws"}));
  EXPECT_EQ(n.listenerCount(), 3u);  // nobody is dropped for it
  calls.clear();
  EXPECT_THROW(n.notifyListeners(), std::runtime_error);
  EXPECT_EQ(calls, QStringList({"a", "throws"}));
}

TEST(Notifier, ANestedRoundCallsEveryoneAgain) {
  Notifier n;
  QStringList calls;
  bool nested = false;
  n.addListener([&] {
    calls << "a";
    if (!nested) {
      nested = true;
      n.notifyListeners();
    }
  });
  n.addListener([&] { calls << "b"; });
  n.notifyListeners();
  EXPECT_EQ(calls, QStringList({"a", "a", "b", "b"}));
}
