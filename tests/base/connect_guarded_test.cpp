/*
 * Checks that an exception thrown by a slot joined through connectGuarded does not reach the code
 * that raised the signal, and that the connection ends with its context object.
 */
#include "base/connect_guarded.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

TEST(ConnectGuarded, AThrowingSlotIsContainedAndStaysConnected) {
  QObject sender;
  QObject context;
  QStringList seen;
  int calls = 0;
  connectGuarded(&sender, &QObject::objectNameChanged, &context, [&](const QString &name) {
    seen << name;
    if (name == "bad") throw std::runtime_error("broken slot");
  });
  connectGuarded(&sender, &QObject::objectNameChanged, &context, [&] { ++calls; });  // takes none of the arguments
  // Each name differs from the last, as QObject raises objectNameChanged only on a real change.
  sender.setObjectName("bad");
  sender.setObjectName("good");
  EXPECT_EQ(seen, (QStringList{"bad", "good"}));
  EXPECT_EQ(calls, 2);

  int unknown = 0;
  // The two earlier connections are still live, so this emission also takes calls from 2 to 3.
  connectGuarded(&sender, &QObject::objectNameChanged, &context, [&] {
    ++unknown;
    throw 42;  // not a std::exception
  });
  sender.setObjectName("again");
  EXPECT_EQ(unknown, 1);
  EXPECT_EQ(calls, 3);
}

TEST(ConnectGuarded, TheConnectionEndsWithItsContext) {
  QObject sender;
  int calls = 0;
  auto context = std::make_unique<QObject>();
  connectGuarded(&sender, &QObject::objectNameChanged, context.get(), [&] { ++calls; });
  sender.setObjectName("one");
  context.reset();
  sender.setObjectName("two");
  EXPECT_EQ(calls, 1);
}
