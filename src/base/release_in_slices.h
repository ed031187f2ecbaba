// Many small records let go by the thread that made them, so that each heap
// merges only the blocks of its own thread, a little at a time.
// Records the window's thread made go a slice per turn of its event loop
// (all at once they would hold it), each slice's blocks merged before the
// next; records a job made go on a job of that job's pool, all at once.
// Freed by any other thread, a heap's small blocks wait, unmerged, until
// its own thread next takes a larger block, and then merge all at once.
#pragma once
#include "base/allocator.h"
#include "base/job.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace release_in_slices {

// About a millisecond of frees.
inline constexpr int kPerSlice = 2048;

inline std::atomic_int &underway() {
  static std::atomic_int count{0};
  return count;
}

// Whether records are still being let go a slice per turn.
inline bool pending() { return underway().load() > 0; }

// `until` is held until the last slice is let go.
template <typename Container>
void releaseSlice(const std::shared_ptr<Container> &held, const std::shared_ptr<const void> &until) {
  int left = kPerSlice;
  if constexpr (requires { held->pop_back(); }) {
    const auto n = std::min<std::size_t>(std::size_t(left), held->size());
    held->erase(held->end() - std::ptrdiff_t(n), held->end());
  } else {
    // A copy shared with another holder frees nothing here: that holder does.
    if (!held->isDetached()) *held = {};
    for (auto it = held->begin(); it != held->end() && left > 0; --left) it = held->erase(it);
  }
  allocator::mergeFreedBlocks();
  if (held->empty()) {
    --underway();
    return;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [held, until] { releaseSlice(held, until); }, Qt::QueuedConnection);
}

// Takes `items`, which the window's thread made, and lets them go a slice
// per turn, holding `until` (what they refer to, say) until the last one
// went; at once when there is no application or the caller is not the
// window's thread.
template <typename Container> void release(Container &&items, std::shared_ptr<const void> until = {}) {
  QCoreApplication *app = QCoreApplication::instance();
  auto held = std::make_shared<std::decay_t<Container>>(std::forward<Container>(items));
  if (!app || QThread::currentThread() != app->thread() || held->empty()) return;
  ++underway();
  releaseSlice(held, until);
}

// Takes `items` (a container, or a pointer that owns them), which a job of
// `pool` made, and lets them go on a job of that pool.
template <typename Items> void releaseOnJob(jobs::Pool pool, Items &&items) {
  if constexpr (requires { items.empty(); }) {
    if (items.empty()) return;
  } else if (!items) {
    return;
  }
  auto held = std::make_shared<std::decay_t<Items>>(std::forward<Items>(items));
  jobs::start({.pool = pool, .runWhenCancelled = true}, [held = std::move(held)](jobs::Job &) mutable {
    held.reset();
    allocator::mergeFreedBlocks();
  });
}

}  // namespace release_in_slices
