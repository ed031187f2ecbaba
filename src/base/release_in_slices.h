// Many small records let go on the window's thread, which made them, a slice
// per turn of its event loop: all at once they would hold the thread, and
// freed on another thread their blocks wait for the window's next large
// allocation to merge them, all at once.
#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

namespace release_in_slices {

// About a millisecond of frees.
inline constexpr int kPerSlice = 2048;

template <typename Container> void releaseSlice(const std::shared_ptr<Container> &held) {
  int left = kPerSlice;
  if constexpr (requires { held->pop_back(); }) {
    const auto n = std::min<std::size_t>(std::size_t(left), held->size());
    held->erase(held->end() - std::ptrdiff_t(n), held->end());
  } else {
    // A copy shared with another holder frees nothing here: that holder does.
    if (!held->isDetached()) *held = {};
    for (auto it = held->begin(); it != held->end() && left > 0; --left) it = held->erase(it);
  }
  if (held->empty()) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [held] { releaseSlice(held); }, Qt::QueuedConnection);
}

// Takes `items` and lets them go a slice per turn; at once when there is no
// application or the caller is not the window's thread.
template <typename Container> void release(Container &&items) {
  QCoreApplication *app = QCoreApplication::instance();
  auto held = std::make_shared<std::decay_t<Container>>(std::forward<Container>(items));
  if (!app || QThread::currentThread() != app->thread()) return;
  releaseSlice(held);
}

}  // namespace release_in_slices
