/*
 * Keeps a stack of named entries in step with the pages of a QStackedWidget. Each change follows
 * one order: make the new page if there is one, change entries_, let showTop switch the widget and
 * emit routeShown, drop the page that left, then tell the observers. Listeners of routeShown
 * therefore run before observers, and both already see the new stack.
 */
#include "ui_kit/router.h"

#include "base/guarded.h"

#include <QLoggingCategory>
#include <QStackedWidget>

Q_LOGGING_CATEGORY(lcRouter, "app.router", QtWarningMsg)

Router::Router(QStackedWidget *stack, QObject *parent) : QObject(parent), stack_(stack) {}

Router::~Router() = default;

void Router::addRoute(const QString &name, PageFactory factory) {
  for (auto &r : routes_)
    if (r.first == name) {
      // Adding a known name swaps its factory and keeps its place in routeNames; pages already
      // made stay as they are.
      r.second = std::move(factory);
      return;
    }
  routes_.emplace_back(name, std::move(factory));
}

bool Router::hasRoute(const QString &name) const {
  return std::any_of(routes_.begin(), routes_.end(), [&](const auto &r) { return r.first == name; });
}

QStringList Router::routeNames() const {
  QStringList out;
  for (const auto &r : routes_) out << r.first;
  return out;
}

void Router::addObserver(NavigatorObserver *observer) {
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void Router::removeObserver(NavigatorObserver *observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

QWidget *Router::makePage(const QString &name) {
  for (const auto &r : routes_)
    if (r.first == name) {
      QWidget *page = r.second ? r.second() : nullptr;
      if (page && stack_) stack_->addWidget(page);
      return page;
    }
  return nullptr;
}

// The result tells a factory that threw from one that returned no page: a null page still counts
// as made, and its route goes on the stack without a widget.
bool Router::tryMakePage(const QString &name, QWidget *&page) {
  bool made = false;
  guarded(lcRouter, "page factory", [&] {
    page = makePage(name);
    made = true;
  });
  return made;
}

void Router::dropPage(const Entry &entry) {
  if (!entry.page) return;
  if (stack_) stack_->removeWidget(entry.page);
  entry.page->hide();
  // Deletion waits for the event loop, because the page's own code, such as a button's click
  // handler, may be what asked for the navigation.
  entry.page->deleteLater();
}

void Router::showTop() {
  if (entries_.empty()) return;
  if (stack_ && entries_.back().page) stack_->setCurrentWidget(entries_.back().page);
  emit routeShown(entries_.back().name);
}

bool Router::pushNamed(const QString &name) {
  if (!hasRoute(name)) {
    qCWarning(lcRouter) << "unknown route" << name;
    return false;
  }
  QWidget *page = nullptr;
  if (!tryMakePage(name, page)) return false;
  const QString previous = currentRoute();
  entries_.push_back({name, page});
  showTop();
  // The loop runs over a copy, so an observer that adds or removes observers in its callback does
  // not disturb the iteration.
  const auto observers = observers_;
  for (auto *o : observers) guarded(lcRouter, "navigator observer", [&] { o->didPush(name, previous); });
  return true;
}

bool Router::pushReplacementNamed(const QString &name) {
  // With nothing to replace this is a plain push, and observers get didPush instead of didReplace.
  if (entries_.empty()) return pushNamed(name);
  if (!hasRoute(name)) {
    qCWarning(lcRouter) << "unknown route" << name;
    return false;
  }
  QWidget *page = nullptr;
  if (!tryMakePage(name, page)) return false;
  const Entry old = entries_.back();
  entries_.back() = {name, page};
  // The new page is shown before the old one is dropped; removing the current page first would
  // make the stacked widget switch to some other page in between.
  showTop();
  dropPage(old);
  const auto observers = observers_;
  for (auto *o : observers) guarded(lcRouter, "navigator observer", [&] { o->didReplace(name, old.name); });
  return true;
}

bool Router::pop() {
  if (!canPop()) return false;
  const Entry top = entries_.back();
  entries_.pop_back();
  showTop();
  dropPage(top);
  const QString now = currentRoute();
  const auto observers = observers_;
  for (auto *o : observers) guarded(lcRouter, "navigator observer", [&] { o->didPop(top.name, now); });
  return true;
}

void Router::popUntil(const QString &name) {
  while (canPop() && currentRoute() != name) pop();
}

bool Router::removeRoute(const QString &name) {
  if (!canPop()) return false;
  // The search runs from the top: with home, note, home on the stack, removing home takes index 2
  // and reports note as the route below.
  for (int i = int(entries_.size()) - 1; i >= 0; --i) {
    if (entries_[std::size_t(i)].name != name) continue;
    const Entry gone = entries_[std::size_t(i)];
    const QString below = i > 0 ? entries_[std::size_t(i - 1)].name : QString();
    entries_.erase(entries_.begin() + i);
    // This also runs when the removed entry lay deeper, so routeShown can name a route that was
    // already on top.
    showTop();
    dropPage(gone);
    const auto observers = observers_;
    for (auto *o : observers) guarded(lcRouter, "navigator observer", [&] { o->didRemove(gone.name, below); });
    return true;
  }
  return false;
}

QString Router::currentRoute() const { return entries_.empty() ? QString() : entries_.back().name; }

QStringList Router::routeStack() const {
  QStringList out;
  for (const auto &e : entries_) out << e.name;
  return out;
}

QWidget *Router::currentPage() const { return entries_.empty() ? nullptr : entries_.back().page.data(); }
