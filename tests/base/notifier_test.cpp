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

// A listener of a pointer's size is held in place until another comes; order, removal and
// handles stay those of any listener, through every way in and out of that place.
TEST(Notifier, ListenersHeldInPlaceAndApartKeepOneOrder) {
  Notifier n;
  QStringList calls;
  QStringList *out = &calls;
  const Notifier::Handle a = n.addListener([out] { *out << "a"; });  // in place
  n.removeListener(a);
  EXPECT_FALSE(n.hasListeners());
  const Notifier::Handle b = n.addListener([out] { *out << "b"; });  // in place again
  EXPECT_NE(a, b);
  n.removeListener(a);  // a stale handle removes nothing
  EXPECT_EQ(n.listenerCount(), 1u);
  const Notifier::Handle c = n.addListener([out] { *out << "c"; });  // both moved apart
  n.addListener([out, name = QStringLiteral("d")] { *out << name; });  // too large for the place
  n.notifyListeners();
  EXPECT_EQ(calls, QStringList({"b", "c", "d"}));
  n.removeListener(b);
  n.removeListener(c);
  calls.clear();
  n.notifyListeners();
  EXPECT_EQ(calls, QStringList({"d"}));
  EXPECT_EQ(n.listenerCount(), 1u);
}

TEST(Notifier, AListenerMayTakeTheNotifier) {
  Notifier n;
  QList<const Notifier *> seen;
  QList<const Notifier *> *out = &seen;
  n.addListener([out](const Notifier &sender) { *out << &sender; });                     // in place
  n.addListener([out, extra = 1](const Notifier &sender) { *out << (extra ? &sender : nullptr); });  // apart
  n.notifyListeners();
  EXPECT_EQ(seen, (QList<const Notifier *>{&n, &n}));
}

TEST(Notifier, ASoleListenerMayRemoveItselfWhileItRuns) {
  Notifier n;
  int calls = 0;
  Notifier::Handle h = 0;
  struct Self {
    Notifier *n;
    Notifier::Handle *h;
    int *calls;
  } self{&n, &h, &calls};
  Self *state = &self;
  h = n.addListener([state] {
    ++*state->calls;
    state->n->removeListener(*state->h);
  });
  n.notifyListeners();
  n.notifyListeners();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(n.hasListeners());
}
