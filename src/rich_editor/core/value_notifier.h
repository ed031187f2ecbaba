// A holder of one value that notifies its listeners when it is given a value
// unequal to the one it holds.
#pragma once
#include "base/notifier.h"

template <typename T>
class ValueNotifier : public Notifier {
public:
  explicit ValueNotifier(T value = T()) : value_(std::move(value)) {}
  const T &value() const { return value_; }
  void setValue(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    notifyListeners();
  }

private:
  T value_;
};
