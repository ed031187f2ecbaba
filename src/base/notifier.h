// A change notifier for model objects: a synchronous listener list called in
// registration order. Listeners may be added or removed while it notifies;
// a listener removed during a round is not called later in that round.
#pragma once
#include <functional>
#include <memory>
#include <vector>

class Notifier {
public:
  using Listener = std::function<void()>;
  using Handle = int;

  Notifier() = default;
  Notifier(const Notifier &) = delete;
  Notifier &operator=(const Notifier &) = delete;
  virtual ~Notifier() = default;

  Handle addListener(Listener fn) {
    const Handle h = ++nextHandle_;
    listeners_->push_back({h, std::make_shared<Listener>(std::move(fn))});
    return h;
  }
  void removeListener(Handle h) {
    auto &v = *listeners_;
    for (auto it = v.begin(); it != v.end(); ++it)
      if (it->handle == h) {
        v.erase(it);
        return;
      }
  }
  bool hasListeners() const { return !listeners_->empty(); }
  std::size_t listenerCount() const { return listeners_->size(); }

  void notifyListeners() const {
    // Snapshot so that changes to the list during the round are safe.
    const auto snapshot = *listeners_;
    for (const auto &e : snapshot) {
      if (!stillListed(e.handle)) continue;
      (*e.fn)();
    }
  }

private:
  struct Entry {
    Handle handle;
    std::shared_ptr<Listener> fn;
  };
  bool stillListed(Handle h) const {
    for (const auto &e : *listeners_)
      if (e.handle == h) return true;
    return false;
  }
  std::shared_ptr<std::vector<Entry>> listeners_ = std::make_shared<std::vector<Entry>>();
  Handle nextHandle_ = 0;
};
