/*
 * Runs one cloud operation from shell words and turns its asynchronous answer into a JSON line and
 * an exit code. Both entry points take the first word as the operation, check the rest, and leave
 * through cloudUsage before calling a service when the words do not fit. Where an answer comes by
 * callback, the callback fills a local optional and cloudWait turns the event loop until that is
 * set or the time is up. Adding a file answers at once, and a fetch is followed by asking whether
 * the download is still running.
 */
#include "cloud_command.h"
#include "dataMachine/note_services.h"

#include "base/json_util.h"
#include "dataMachine/machine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <cstdio>

namespace {
// Returns the exit code for bad arguments so callers can return it directly; the text goes to
// stderr to keep stdout for JSON.
int cloudUsage() {
  std::fprintf(stderr,
               "usage: korvane-store send extra ID NAME VALUE | lines ID contents|paints JSON | tag ID NAME 1|2 |\n"
               "                          recycle ID true|false | fav ID true|false | delete ID...\n"
               "       korvane-store file add PATH [--size N] | upload LINK [TYPE] | fetch SOURCE | sync ID\n");
  return 2;
}

// Callbacks delivered by the event loop can run only while it is being turned here. done is asked
// once more at the end, so an answer from the last turn still counts even if the deadline has
// passed.
bool cloudWait(const std::function<bool()> &done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

int printCloudLine(const OJson &j, int rc) {
  std::printf("%s\n", j.dump().c_str());
  return rc;
}

// Only the exact words count; "True" or "1" give an empty optional, which is different from false.
std::optional<bool> flagArg(const QString &text) {
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return std::nullopt;
}

// A JSON list of {"index", "content": text or null}.
std::optional<LineChanges> lineChangesArg(const QString &text) {
  // Parsing without exceptions yields a discarded value for broken JSON, and the array test
  // refuses that as well.
  const OJson list = OJson::parse(text.toStdString(), nullptr, false);
  if (!list.is_array()) return std::nullopt;
  LineChanges out;
  for (const OJson &item : list) {
    // One unfit item refuses the whole list, so a partly read list is never returned. An index of
    // 1.5 is unfit.
    if (!item.is_object() || !item.contains("index") || !item["index"].is_number_integer()) return std::nullopt;
    // A missing content counts as null: [{"index":0,"content":"Hi"},{"index":2}] gives 0 with "Hi"
    // and 2 with no text.
    const OJson content = item.value("content", OJson(nullptr));
    if (!content.is_null() && !content.is_string()) return std::nullopt;
    out.append({item["index"].get<int>(),
                content.is_null() ? std::nullopt : std::optional<QString>(jsonutil::fromStd(content.get<std::string>()))});
  }
  return out;
}
}  // namespace

namespace cloud_command {

int runSend(NoteMachine &m, QStringList args, int waitMs) {
  if (args.size() < 2) return cloudUsage();
  // args is a copy, so taking the operation off leaves the caller's list alone; the counts below
  // are without it.
  const QString what = args.takeFirst();
  std::optional<QVariantMap> result;
  auto done = [&](const QVariantMap &r) { result = r; };
  if (what == QLatin1String("extra") && args.size() == 3) {
    // These two values are sent as integers, any other as text: height 120 goes out as the number
    // 120.
    const bool number = args[1] == QLatin1String("height") || args[1] == QLatin1String("width");
    NoteServices::of(m).sync().updateExtraApi(args[0], args[1], number ? QVariant(args[2].toLongLong()) : QVariant(args[2]), done);
  } else if (what == QLatin1String("lines") && args.size() == 3 &&
             (args[1] == QLatin1String("contents") || args[1] == QLatin1String("paints"))) {
    const auto changes = lineChangesArg(args[2]);
    if (!changes) return cloudUsage();
    NoteServices::of(m).sync().updateDockLineApi(args[0], args[1] == QLatin1String("paints") ? LineKind::paints : LineKind::contents, *changes, done);
  } else if (what == QLatin1String("tag") && args.size() == 3 && (args[2] == QLatin1String("1") || args[2] == QLatin1String("2"))) {
    // The test above admits only "1" or "2", so toInt cannot fail here.
    NoteServices::of(m).sync().docTagApi(args[0], args[1], args[2].toInt(), done);
  } else if ((what == QLatin1String("recycle") || what == QLatin1String("fav")) && args.size() == 2 && flagArg(args[1])) {
    if (what == QLatin1String("recycle")) NoteServices::of(m).sync().deleteDocApi(args[0], *flagArg(args[1]), done);
    else NoteServices::of(m).sync().favDocApi(args[0], *flagArg(args[1]), done);
  } else if (what == QLatin1String("delete") && !args.isEmpty()) {
    // All remaining words are ids and go out in one call.
    NoteServices::of(m).sync().deleteForeverDocApi(args, done);
  } else {
    return cloudUsage();
  }
  if (!cloudWait([&] { return result.has_value(); }, waitMs)) {
    std::fprintf(stderr, "korvane-store: no answer in time\n");
    return 1;
  }
  OJson out = OJson::object();
  // Values are flattened to text, so a number 3 is printed as "3".
  for (auto it = result->cbegin(); it != result->cend(); ++it) out[jsonutil::toStd(it.key())] = jsonutil::toStd(it.value().toString());
  // The answer is printed in either case; only a status of exactly "OK" gives exit code 0.
  return printCloudLine(out, result->value(QStringLiteral("status")) == QLatin1String("OK") ? 0 : 1);
}

int runFile(NoteMachine &m, QStringList args, int waitMs) {
  if (args.size() < 2) return cloudUsage();
  const QString what = args.takeFirst();
  if (what == QLatin1String("add")) {
    std::optional<qint64> size;
    if (const qsizetype i = args.indexOf(QStringLiteral("--size")); i >= 0) {
      bool ok = false;
      // With no word after --size, ok stays false and the 0 is never used: the next line ends in
      // the usage text.
      size = i + 1 < args.size() ? args[i + 1].toLongLong(&ok) : 0;
      if (!ok || *size < 0) return cloudUsage();
      // Removes the flag and its number together, so that --size may stand before or after the
      // path and just the path remains.
      args.remove(i, 2);
    }
    if (args.size() != 1) return cloudUsage();
    QString error;
    const QString link = NoteServices::of(m).storedFiles().saveWithoutUploadFile(QFileInfo(args[0]).absoluteFilePath(), size, &error);
    if (link.isEmpty()) {
      std::fprintf(stderr, "korvane-store: %s\n", qPrintable(error));
      return 1;
    }
    return printCloudLine({{"link", jsonutil::toStd(link)}}, 0);
  }
  if (what == QLatin1String("upload") && (args.size() == 1 || args.size() == 2)) {
    // Without a TYPE it is taken from the link: the part before the first "||", then what follows
    // its last dot, so "a.tar.gz||x" gives "gz". A name without a dot is used whole.
    const QString type = args.size() == 2 ? args[1] : args[0].section(QStringLiteral("||"), 0, 0).section(u'.', -1);
    std::optional<bool> uploaded;
    NoteServices::of(m).sync().uploadFile(args[0], type, [&](bool ok) { uploaded = ok; });
    if (!cloudWait([&] { return uploaded.has_value(); }, waitMs)) return 1;
    return printCloudLine({{"uploaded", *uploaded}}, *uploaded ? 0 : 1);
  }
  if (what == QLatin1String("fetch") && args.size() == 1) {
    // Set before reduceUrl so that the download it schedules is not held back.
    NoteMachine::delays().reduceDownload = 0;
    const QString path = NoteServices::of(m).sync().reduceUrl(args[0]);
    if (path.isEmpty()) return printCloudLine({{"path", ""}, {"exists", false}}, 1);
    // The fetch starts on the next turn of the loop; then wait for its end.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    cloudWait([&] { return !NoteServices::of(m).sync().isDownloading(path); }, waitMs);
    // The result of the wait is ignored: whether it ended or ran out of time, a regular file at
    // the path decides the exit code.
    const bool exists = QFileInfo(path).isFile();
    return printCloudLine({{"path", jsonutil::toStd(path)}, {"exists", exists}}, exists ? 0 : 1);
  }
  if (what == QLatin1String("sync") && args.size() == 1) {
    ConstEntityPtr note = m.getEntityDetailById(args[0]);
    if (!note) {
      std::fprintf(stderr, "korvane-store: no note %s\n", qPrintable(args[0]));
      return 1;
    }
    // An optional keeps "0 changed" apart from no answer yet; 0 is a success too.
    std::optional<int> changed;
    NoteServices::of(m).sync().entityFileSync(note, [&](int n) { changed = n; });
    if (!cloudWait([&] { return changed.has_value(); }, waitMs)) return 1;
    return printCloudLine({{"changed", *changed}}, 0);
  }
  // Reached by an unknown operation or one with the wrong number of words.
  return cloudUsage();
}

}  // namespace cloud_command
