#include "base/notifier.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(Notifier, OrderAndChangesDuringNotification) {
  Notifier n;
  QStringList calls;
  Notifier::Handle second = 0;
  n.addListener([&] {
    calls << "first";
    n.removeListener(second);           // removed before its turn: not called
    n.addListener([&] { calls << "late"; });  // added during the round: next round
  });
  second = n.addListener([&] { calls << "second"; });
  n.notifyListeners();
  EXPECT_EQ(calls, QStringList({"first"}));
  calls.clear();
  n.notifyListeners();
  EXPECT_EQ(calls.first(), "first");
  EXPECT_TRUE(calls.contains("late"));
}
