// Named-route navigation over a QStackedWidget: a stack of route names, a
// page factory per name and observers told of every push, pop, removal and
// replacement. A page is made when its route is pushed and deleted when its
// route leaves the stack. A factory or an observer that throws is logged and
// skipped: a failed page leaves the stack as it was.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QStackedWidget;
class QWidget;

// Told after the stack changed. `previous` is "" when there is none.
class NavigatorObserver {
public:
  virtual ~NavigatorObserver() = default;
  // route was pushed on top of previous.
  virtual void didPush(const QString &route, const QString &previous) { Q_UNUSED(route) Q_UNUSED(previous) }
  // route was popped; previous is now on top.
  virtual void didPop(const QString &route, const QString &previous) { Q_UNUSED(route) Q_UNUSED(previous) }
  // route was removed; previous lay below it.
  virtual void didRemove(const QString &route, const QString &previous) { Q_UNUSED(route) Q_UNUSED(previous) }
  // oldRoute was replaced by newRoute.
  virtual void didReplace(const QString &newRoute, const QString &oldRoute) { Q_UNUSED(newRoute) Q_UNUSED(oldRoute) }
};

class Router : public QObject {
  Q_OBJECT
public:
  using PageFactory = std::function<QWidget *()>;

  explicit Router(QStackedWidget *stack, QObject *parent = nullptr);
  ~Router() override;

  void addRoute(const QString &name, PageFactory factory);
  bool hasRoute(const QString &name) const;
  // Route names in the order they were added.
  QStringList routeNames() const;
  // Observers are not owned and must outlive the router or be removed.
  void addObserver(NavigatorObserver *observer);
  void removeObserver(NavigatorObserver *observer);

  // Each answers false and changes nothing for an unknown route name.
  bool pushNamed(const QString &name);
  bool pushReplacementNamed(const QString &name);
  // Pops the top route; the last route is never popped (answers false).
  bool pop();
  // Pops until `name` is on top; stops at the last route.
  void popUntil(const QString &name);
  // Removes the topmost route of that name unless it is the only one.
  bool removeRoute(const QString &name);

  bool canPop() const { return entries_.size() > 1; }
  QString currentRoute() const;
  QStringList routeStack() const;
  QWidget *currentPage() const;

signals:
  // The route now on top, after every change.
  void routeShown(const QString &name);

private:
  struct Entry {
    QString name;
    QPointer<QWidget> page;
  };
  QWidget *makePage(const QString &name);
  // Runs the factory inside guarded(); false when it threw (nothing changes then).
  bool tryMakePage(const QString &name, QWidget *&page);
  void dropPage(const Entry &entry);
  void showTop();

  QPointer<QStackedWidget> stack_;
  std::vector<std::pair<QString, PageFactory>> routes_;
  std::vector<Entry> entries_;
  std::vector<NavigatorObserver *> observers_;
};
