/*
 * Loads shared libraries by name and looks up functions in them. The mutex is held for the whole
 * call, so when two threads ask for the same module the second waits and finds the entry the first
 * one made.
 */
#include "base/lazy_module.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

Q_LOGGING_CATEGORY(lcModule, "base.module", QtWarningMsg)

namespace lazy_module {

QFunctionPointer resolve(const char *name, const char *symbol) {
  static QMutex mutex;
  static QHash<QByteArray, QLibrary *> loaded;  // null: looked for and not found
  QMutexLocker lock(&mutex);
  const QByteArray key(name);
  if (!loaded.contains(key)) {
    QStringList folders;
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
    folders << QStringLiteral(KORVANE_MODULE_DIR);
    QLibrary *library = nullptr;
    QStringList errors;
    for (const QString &folder : folders) {
      auto *candidate = new QLibrary(folder + u'/' + QString::fromLatin1(name));
      if (candidate->load()) {
        library = candidate;
        break;
      }
      errors << candidate->errorString();
      delete candidate;
    }
    if (!library) qCWarning(lcModule) << "module" << name << "not found:" << errors;
    // Stored even when null, so a failed search is not repeated, including one made before the
    // application object existed to name its folder.
    loaded.insert(key, library);
  }
  QLibrary *library = loaded.value(key);
  return library ? library->resolve(symbol) : nullptr;
}

}  // namespace lazy_module
