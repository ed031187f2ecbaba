/*
 * Runs the batch export and import from a shell and turns their results into printed lines and an
 * exit code. The entry point picks a handler by command name. Each handler makes its paths
 * absolute, connects to the finished signal, starts the work and turns the event loop until the
 * result arrives, so the export or import object on its stack outlives the wait.
 */
#include "transfer_command.h"

#include "transfer/batch_export.h"
#include "transfer/batch_import.h"
#include "transfer/zip_writer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <cstdio>

namespace transfer_command {
namespace {
// 1,800,000 ms, half an hour, for a whole run and not for each file.
constexpr int kRunLimitMs = 30 * 60 * 1000;

// Wrong arguments are reported through here as well, so they exit 1 like any other failure.
int fail(const QString &msg) {
  std::fprintf(stderr, "korvane-store: %s\n", qPrintable(msg));
  return 1;
}

template <typename T>
bool waitFor(const std::optional<T> &result) {
  QDeadlineTimer deadline(kRunLimitMs);
  while (!result && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return result.has_value();
}

int runExport(NoteMachine &m, QStringList args) {
  // Taken out before the count, so "--txt a.zip" and "a.zip --txt" both leave one argument.
  const bool txt = args.removeAll(QStringLiteral("--txt")) > 0;
  if (args.size() != 1) return fail(QStringLiteral("usage: export OUT.zip [--txt]"));
  const QString out = QFileInfo(args[0]).absoluteFilePath();
  BatchExport e(&m);
  std::optional<BatchExport::Result> result;
  // Connected before start, so an end signalled during start also fills the result, and the wait
  // then returns at once.
  QObject::connect(&e, &BatchExport::finished, [&](const BatchExport::Result &r) { result = r; });
  if (!e.start(txt ? QStringLiteral("txt") : QStringLiteral("md"), out)) return fail(QStringLiteral("an export or import is running"));
  if (!waitFor(result)) return fail(QStringLiteral("the export did not end in time"));
  using K = BatchExport::Result::Kind;
  // Tested before the general check below, which would otherwise report an empty store as a
  // stopped export.
  if (result->kind == K::empty) return fail(QStringLiteral("no live note to export"));
  if (result->kind != K::done) return fail(result->error.isEmpty() ? QStringLiteral("the export stopped") : result->error);
  QStringList names;
  QString why;
  // The names come from the finished archive itself, so an archive that cannot be read back fails
  // the command even though the export reported done.
  if (!transfer::readEntryNames(out, &names, &why)) return fail(QStringLiteral("cannot read %1 back: %2").arg(out, why));
  for (const QString &name : std::as_const(names)) std::printf("%s\n", qPrintable(name));
  std::printf("notes: %d\nfiles: %d\n", result->notes, result->files);
  // Unreadable notes are only a warning: the exit code stays 0.
  if (result->unreadable > 0) std::fprintf(stderr, "korvane-store: %d notes could not be read\n", result->unreadable);
  return 0;
}

int runImport(NoteMachine &m, const QString &command, const QStringList &args) {
  // "import-dir a b" is refused, while "import-files a b" goes on with two paths.
  if (args.isEmpty() || (command == QLatin1String("import-dir") && args.size() != 1))
    return fail(QStringLiteral("usage: import-dir FOLDER | import-files FILE..."));
  BatchImport i(&m);
  std::optional<BatchImport::Result> result;
  QObject::connect(&i, &BatchImport::finished, [&](const BatchImport::Result &r) { result = r; });
  QStringList paths;
  for (const QString &a : args) paths << QFileInfo(a).absoluteFilePath();
  const bool started = command == QLatin1String("import-dir") ? i.startDirectory(paths[0]) : i.startFiles(paths);
  // An empty refusal after a failed start is taken to mean that another run is active.
  if (!started) return fail(i.refusal().isEmpty() ? QStringLiteral("an export or import is running") : i.refusal());
  if (!waitFor(result)) return fail(QStringLiteral("the import did not end in time"));
  // Printed before the kind is checked, so a stopped import still lists the notes in its result
  // before it exits 1.
  for (const BatchImport::Made &n : std::as_const(result->notes))
    std::printf("%s\t%s\t%s\n", qPrintable(n.id), n.parent.isEmpty() ? "-" : qPrintable(n.parent), qPrintable(n.title));
  std::printf("resources: %d\n", result->resources);
  for (const BatchImport::Skipped &s : std::as_const(result->skipped))
    std::fprintf(stderr, "skipped %s: %s\n", qPrintable(s.path), qPrintable(s.reason));
  if (result->kind != BatchImport::Result::Kind::done) return fail(result->error.isEmpty() ? QStringLiteral("the import stopped") : result->error);
  // An import can be done and still have failed to write the index; that exits 1 after the notes
  // were listed.
  if (!result->indexSaved) return fail(QStringLiteral("the index could not be written"));
  return 0;
}
}  // namespace

std::optional<int> run(NoteMachine &machine, const QString &command, QStringList args) {
  if (command == QLatin1String("export")) return runExport(machine, args);
  if (command == QLatin1String("import-dir") || command == QLatin1String("import-files"))
    return runImport(machine, command, args);
  // None, unlike an exit code, lets the caller try the command elsewhere.
  return std::nullopt;
}

}  // namespace transfer_command
