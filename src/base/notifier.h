// A change notifier for model objects: a synchronous listener list called in
// registration order. Listeners may be added or removed while it notifies;
// a listener removed during a round is not called later in that round.
#pragma once
#include <cstring>
#include <new>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// The list itself, for objects that notify without being a Notifier (a text
// held by the thousand). Most lists hold one listener that captures a pointer
// or nothing: it is kept in place, in the list's three words; any other
// listener, or a second one, moves the list to a block of its own.
class ListenerList {
public:
  using Listener = std::function<void()>;
  using Handle = int;

  ListenerList() = default;
  ListenerList(const ListenerList &) = delete;
  ListenerList &operator=(const ListenerList &) = delete;
  ~ListenerList() {
    if (!call_) delete more_;
  }

  // `fn` is called with no argument, or with the sender that notify() names.
  template <typename Sender, typename F>
  Handle add(F fn, const Sender *sender) {
    if constexpr (kInPlace<F>) {
      void *state = nullptr;
      std::memcpy(&state, &fn, sizeof(F));
      return addInPlace(&callInPlace<Sender, F>, state);
    } else if constexpr (std::is_invocable_v<F &, const Sender &>) {
      return addGeneral([fn = std::move(fn), sender] { fn(*sender); });
    } else {
      return addGeneral(Listener(std::move(fn)));
    }
  }
  void remove(Handle h);
  bool any() const { return call_ ? true : more_ && !more_->entries.empty(); }
  std::size_t count() const { return call_ ? 1 : more_ ? more_->entries.size() : 0; }
  // Calls every listener; `sender` is what listeners that take one receive.
  void notify(const void *sender) const;

private:
  using Call = void (*)(void *state, const void *sender);
  template <typename F>
  static constexpr bool kInPlace = std::is_trivially_copyable_v<F> && sizeof(F) <= sizeof(void *) &&
                                   alignof(F) <= alignof(void *);
  template <typename Sender, typename F>
  static void callInPlace(void *state, const void *sender) {
    alignas(F) unsigned char bytes[sizeof(F)];
    std::memcpy(bytes, &state, sizeof(F));
    const F &fn = *std::launder(reinterpret_cast<const F *>(bytes));
    if constexpr (std::is_invocable_v<const F &, const Sender &>) fn(*static_cast<const Sender *>(sender));
    else fn();
  }
  struct Entry {
    Handle handle;
    Call call;  // null: `fn`
    void *state;
    Listener fn;
  };
  struct More {
    std::vector<Entry> entries;
  };
  Handle addInPlace(Call call, void *state);
  Handle addGeneral(Listener fn);
  // The in-place listener moves to a block of its own.
  More &spill();
  bool stillListed(Handle h) const;

  // In place: call_ and state_ with handle firstHandle_. Otherwise call_ is null and more_
  // (when not null) holds the listeners.
  Call call_ = nullptr;
  union {
    void *state_;
    More *more_ = nullptr;
  };
  Handle firstHandle_ = 0;
  Handle nextHandle_ = 0;
};

inline ListenerList::Handle ListenerList::addInPlace(Call call, void *state) {
  const Handle h = ++nextHandle_;
  if (!call_ && !more_) {
    call_ = call;
    state_ = state;
    firstHandle_ = h;
    return h;
  }
  spill().entries.push_back({h, call, state, {}});
  return h;
}

inline ListenerList::Handle ListenerList::addGeneral(Listener fn) {
  const Handle h = ++nextHandle_;
  spill().entries.push_back({h, nullptr, nullptr, std::move(fn)});
  return h;
}

inline ListenerList::More &ListenerList::spill() {
  if (call_) {
    auto *more = new More;
    more->entries.push_back({firstHandle_, call_, state_, {}});
    call_ = nullptr;
    firstHandle_ = 0;
    more_ = more;
  } else if (!more_) {
    more_ = new More;
  }
  return *more_;
}

inline void ListenerList::remove(Handle h) {
  if (!h) return;
  if (call_) {
    if (h == firstHandle_) {
      call_ = nullptr;
      more_ = nullptr;
      firstHandle_ = 0;
    }
    return;
  }
  if (!more_) return;
  auto &entries = more_->entries;
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->handle == h) {
      entries.erase(it);
      return;
    }
}

inline bool ListenerList::stillListed(Handle h) const {
  if (call_) return h == firstHandle_;
  if (more_)
    for (const auto &e : more_->entries)
      if (e.handle == h) return true;
  return false;
}

inline void ListenerList::notify(const void *sender) const {
  if (call_) {
    // Copied first: the listener may remove itself, or the list, while it runs.
    const Call call = call_;
    call(state_, sender);
    return;
  }
  if (!more_ || more_->entries.empty()) return;
  // Snapshot (the listeners themselves, so that one removed while it runs
  // stays alive) so that changes to the list during the round are safe.
  const std::vector<Entry> snapshot = more_->entries;
  for (const auto &e : snapshot) {
    if (!stillListed(e.handle)) continue;
    if (e.call) e.call(e.state, sender);
    else e.fn();
  }
}

class Notifier {
public:
  using Listener = ListenerList::Listener;
  using Handle = ListenerList::Handle;

  Notifier() = default;
  Notifier(const Notifier &) = delete;
  Notifier &operator=(const Notifier &) = delete;
  virtual ~Notifier() = default;

  // `fn` takes no argument, or this notifier (`const Notifier &`).
  template <typename F>
  Handle addListener(F fn) {
    return listeners_.add<Notifier>(std::move(fn), this);
  }
  void removeListener(Handle h) { listeners_.remove(h); }
  bool hasListeners() const { return listeners_.any(); }
  std::size_t listenerCount() const { return listeners_.count(); }

  void notifyListeners() const {
    listeners_.notify(this);
    notified();
  }

protected:
  // After each round: for a notifier that also tells its owner.
  virtual void notified() const {}

private:
  ListenerList listeners_;
};
