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
    listeners_.push_back({h, std::move(fn)});
    return h;
  }
  void removeListener(Handle h) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (it->handle == h) {
        listeners_.erase(it);
        return;
      }
  }
  bool hasListeners() const { return !listeners_.empty(); }
  std::size_t listenerCount() const { return listeners_.size(); }

  void notifyListeners() const {
    // Snapshot (the listeners themselves, so that one removed while it runs
    // stays alive) so that changes to the list during the round are safe.
    const auto snapshot = listeners_;
    for (const auto &e : snapshot) {
      if (!stillListed(e.handle)) continue;
      e.fn();
    }
    notified();
  }

protected:
  // After each round: for a notifier that also tells its owner.
  virtual void notified() const {}

private:
  struct Entry {
    Handle handle;
    Listener fn;
  };
  bool stillListed(Handle h) const {
    for (const auto &e : listeners_)
      if (e.handle == h) return true;
    return false;
  }
  // Held in place: most notifiers (every document node and text) have one or two listeners.
  std::vector<Entry> listeners_;
  Handle nextHandle_ = 0;
};
