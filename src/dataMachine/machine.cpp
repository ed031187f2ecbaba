#include "dataMachine/machine.h"

#include "base/deployment.h"

#include <QTimer>

NoteMachine::Delays &NoteMachine::delays() {
  static Delays d;
  return d;
}

NoteMachine::NoteMachine(QObject *parent) : NoteMachine(Options{}, parent) {}

NoteMachine::NoteMachine(const Options &options, QObject *parent) : QObject(parent) {
  for (const char *t : {"ALL", "TAG", "FAVOURITE", "RECYCLE"}) foldTypeMap.insert(QLatin1String(t), QLatin1String(t));
  userInfo = {{"name", QString()},  {"phone", QString()},  {"token", QString()},   {"id", QString()},
              {"cloud", false},     {"totalSpace", 0},     {"useSpace", 0}};
  buildGuides();
  siteUrl = deployment::siteUrl();
  cloudUrl = deployment::cloudUrl();
  fileHostUrl = deployment::fileHostUrl();
  // Qt's locale data needs no loading, so the date-format timer has no work here.
  if (options.startInit) QTimer::singleShot(0, this, [this] { initGuarded(); });
  initHttp();
}

NoteMachine::~NoteMachine() = default;

void NoteMachine::notify() { emit changed(); }

void NoteMachine::initGuarded() {
  // No exception may leave an event-loop callback: a failed write during the
  // load is reported through errorTxt and the store keeps what it read.
  try {
    init();
  } catch (const std::exception &e) {
    qWarning("the note store could not be loaded completely: %s", e.what());
    errorTxt = QStringLiteral("数据加载失败：") + QString::fromUtf8(e.what());
    isLoaded = true;
    notify();
  }
}

void NoteMachine::refresh() { notify(); }
