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
    if (!firstHandle_) {
      firstHandle_ = h;
      first_ = std::move(fn);
    } else {
      if (!more_) more_ = std::make_unique<std::vector<Entry>>();
      more_->push_back({h, std::move(fn)});
    }
    return h;
  }
  void removeListener(Handle h) {
    if (!h) return;
    if (h == firstHandle_) {
      // The next listener moves up, so the order stays that of registration.
      if (more_ && !more_->empty()) {
        firstHandle_ = more_->front().handle;
        first_ = std::move(more_->front().fn);
        more_->erase(more_->begin());
      } else {
        firstHandle_ = 0;
        first_ = nullptr;
      }
      return;
    }
    if (!more_) return;
    for (auto it = more_->begin(); it != more_->end(); ++it)
      if (it->handle == h) {
        more_->erase(it);
        return;
      }
  }
  bool hasListeners() const { return firstHandle_ != 0; }
  std::size_t listenerCount() const { return firstHandle_ ? 1 + (more_ ? more_->size() : 0) : 0; }

  void notifyListeners() const {
    // Snapshot (the listeners themselves, so that one removed while it runs
    // stays alive) so that changes to the list during the round are safe.
    if (!more_ || more_->empty()) {
      if (firstHandle_) {
        const Listener fn = first_;
        fn();
      }
    } else {
      std::vector<Entry> snapshot;
      snapshot.reserve(1 + more_->size());
      snapshot.push_back({firstHandle_, first_});
      snapshot.insert(snapshot.end(), more_->begin(), more_->end());
      for (const auto &e : snapshot) {
        if (!stillListed(e.handle)) continue;
        e.fn();
      }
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
    if (h == firstHandle_) return true;
    if (more_)
      for (const auto &e : *more_)
        if (e.handle == h) return true;
    return false;
  }
  // The first listener is held in place: most notifiers (every document node
  // and text) have one; the others come after it in order.
  Listener first_;
  Handle firstHandle_ = 0;  // 0: no listener
  Handle nextHandle_ = 0;
  std::unique_ptr<std::vector<Entry>> more_;
};
