// korvane-store: a developer tool that loads a data folder through NoteMachine
// and runs store operations on it, for checking from a shell.
//
//   korvane-store [--data DIR] [--server URL] [--timeout MS] [COMMAND ...]
//
//   load (default)                  live, recycle-bin and search-list counts, the
//                                   current note id and the load time in ms
//   add [--parent ID] TITLE         creates a note; prints its id
//   move ID TO --child|--sibling    moves a note into / after TO ("-" for the top level)
//   delete ID                       moves a note and its subtree into the recycle bin
//   restore ID                      restores a note from the recycle bin
//   forever ID                      deletes a note in the bin for ever
//   tag ID NAME                     adds a tag to a note
//   import FILE [--parent ID]       imports a markdown or text file as a note
//   export OUT.zip [--txt]          the live tree as a zip archive (transfer_command.h)
//   import-dir FOLDER               a folder as notes, its nesting as the tree
//   import-files FILE...            files as top-level notes
//   account code ACCOUNT            asks the web service for a verification code
//   account login ACCOUNT CODE      signs in as the sign-in page does (the account data
//                                   fetched, the store switched: a first account takes
//                                   the notes so far)
//   account info                    fetches the account data
//   account logout [--local] [--clean]  signs out as the account menu does ("/user/quit"
//                                   first unless --local; --clean deletes the account's
//                                   local notes and loads the store again)
//   account show                    the stored account and where the token lives
//   crypt md5 TEXT                  the digest of a password (md5key)
//   crypt encrypt MD5KEY TEXT       a text's cipher text under a key
//   crypt decrypt MD5KEY CIPHER     the reverse; a failure exits 1 with the reason
//   crypt upload MD5KEY             a content on stdin as the JSON list of upload items
//   crypt download MD5KEY           such a list on stdin as the content, printed exactly
//   crypt set-password PASSWORD     sets the store's sync password once it opens the account's notes: {"changed": bool}
//   crypt retry                     retries undecryptable paragraphs: {"rewritten": [ids]}
//   sync [--as home|signin|account|import]  one full sync run of that copy:
//                                   {"status","msg","toast","batches","merged","lastUpdateTime","then"}
//   exchange ID                     asks whether the service has a newer version of the
//                                   note and exchanges it when so: {"check": map, "save": map or null}
//   send extra ID NAME VALUE        one attribute of a note to the web service
//   send lines ID contents|paints JSON  changed paragraphs or strokes ([{"index", "content"}])
//   send tag ID NAME 1|2            a tag added (1) or removed (2)
//   send recycle|fav ID true|false  into or out of the recycle bin; favourite set or cleared
//   send delete ID...               notes deleted for ever
//                                   (send prints the result map)
//   file add PATH [--size N]        copies a file into the data folder: {"link"}
//   file upload LINK [TYPE]         uploads a stored file to its cloud copy: {"uploaded"}
//   file fetch SOURCE               "{FILE}/" + link: fetches a missing copy: {"path", "exists"}
//   file sync ID                    uploads a note's local pictures: {"changed"}
//
// --server URL points the run at one web service (https, or plain http to
// this machine: the loopback fake); --timeout MS sets the receive time-out.
// Account commands print one JSON line: the result map, "user" (the user map
// with "hasToken" for the token) and, for show, "tokenStore" ("keyring" or
// "file"); they exit 0 for "OK", 1 for "ERROR", 2 for bad arguments.
//
// DIR is the data folder itself (the one holding "db.json" and "entity");
// without it the program's own data folder is used. Commands print the
// affected ids, one per line, and exit 0; a failure exits non-zero with a message.
#include "cloud_command.h"
#include "dataMachine/note_services.h"
#include "crypt_command.h"
#include "sync_command.h"
#include "transfer_command.h"

#include "base/file.h"
#include "base/folder_lock.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_import.h"
#include "web/token_store.h"
#include "web/web_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace {
int fail(const QString &msg, int code = 1) {
  std::fprintf(stderr, "korvane-store: %s\n", qPrintable(msg));
  return code;
}

int usage() {
  std::fprintf(stderr,
               "usage: korvane-store [--data DIR] [load | add [--parent ID] TITLE | move ID TO --child|--sibling |\n"
               "                      delete ID | restore ID | forever ID | tag ID NAME | import FILE [--parent ID] |\n"
               "                      export OUT.zip [--txt] | import-dir FOLDER | import-files FILE... |\n"
               "                      account code ACCOUNT | account login ACCOUNT CODE | account info |\n"
               "                      account logout [--local] [--clean] | account show | crypt ... |\n"
               "                      sync [--as home|signin|account|import] | exchange ID | send ... | file ...]\n"
               "                     [--server URL] [--timeout MS]\n");
  return 2;
}

// Runs a command on the loaded store.
int runLoaded(NoteMachine &m, const QString &command, QStringList args, qint64 ms);

void print(const QStringList &ids) {
  for (const QString &id : ids) std::printf("%s\n", qPrintable(id));
}

// Takes "--name VALUE" out of args.
std::optional<QString> takeOption(QStringList &args, const QString &name) {
  const qsizetype i = args.indexOf(name);
  if (i < 0 || i + 1 >= args.size()) return std::nullopt;
  const QString v = args[i + 1];
  args.remove(i, 2);
  return v;
}

// Ids of a note and its subtree.
QStringList subtree(const NoteMachine &m, const QString &id) {
  QStringList out{id};
  for (qsizetype i = 0; i < out.size(); ++i)
    if (ConstEntityPtr e = m.getEntityById(out[i]))
      for (const QString &c : e->children)
        if (!out.contains(c)) out << c;
  return out;
}

OJson toJson(const QVariant &v) {
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double: return v.toDouble();
    default: return jsonutil::toStd(v.toString());
  }
}

// Runs the event loop until done() or the deadline.
bool waitUntil(const std::function<bool()> &done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

// One JSON line: the result map, the user map (no token) and extra keys.
int printAccount(const NoteMachine &m, const QVariantMap &result, const OJson &extra = OJson::object()) {
  OJson out = OJson::object();
  for (auto it = result.cbegin(); it != result.cend(); ++it) out[jsonutil::toStd(it.key())] = toJson(it.value());
  OJson user = OJson::object();
  for (const char *key : {"name", "phone", "id", "cloud", "totalSpace", "useSpace"})
    user[key] = toJson(NoteServices::of(m).account().userInfo().value(QLatin1String(key)));
  user["hasToken"] = !NoteServices::of(m).account().tokenStore().token().isEmpty();
  out["user"] = user;
  for (auto it = extra.begin(); it != extra.end(); ++it) out[it.key()] = it.value();
  std::printf("%s\n", out.dump().c_str());
  return result.value(QStringLiteral("status")) == QLatin1String("OK") ? 0 : 1;
}

int runAccount(NoteMachine &m, QStringList args, int waitMs) {
  if (args.isEmpty()) return usage();
  const QString what = args.takeFirst();
  std::optional<QVariantMap> result;
  auto done = [&](const QVariantMap &r) { result = r; };
  if (!waitUntil([&] { return NoteServices::of(m).account().tokenStore().isLoaded(); }, waitMs)) return fail(QStringLiteral("the keyring did not answer"));
  if (what == QLatin1String("show")) {
    if (!args.isEmpty()) return usage();
    return printAccount(m, {{QStringLiteral("status"), QStringLiteral("OK")}},
                        OJson{{"tokenStore", jsonutil::toStd(NoteServices::of(m).account().tokenStore().placeName())}});
  }
  if (what == QLatin1String("code") && args.size() == 1) NoteServices::of(m).account().getVerifyCodeApi(args[0], done);
  // As the sign-in page: the anonymous notes become a first account's.
  else if (what == QLatin1String("login") && args.size() == 2) NoteServices::of(m).account().signIn(args[0], args[1], done);
  else if (what == QLatin1String("info") && args.isEmpty()) NoteServices::of(m).account().getUserInfoApi(done);
  else if (what == QLatin1String("logout")) {
    const bool local = args.removeAll(QStringLiteral("--local")) > 0;
    const bool clean = args.removeAll(QStringLiteral("--clean")) > 0;
    if (!args.isEmpty()) return usage();
    NoteServices::of(m).account().logout(local, clean, [&] { done({{QStringLiteral("status"), QStringLiteral("OK")}}); });
  } else {
    return usage();
  }
  if (!waitUntil([&] { return result.has_value(); }, waitMs)) return fail(QStringLiteral("no answer in time"));
  // The token's write or removal lands (in the keyring, or in the file when the
  // keyring refuses or misses its deadline); a cleaning's reload runs on the loop too.
  waitUntil([&] { return NoteServices::of(m).account().tokenStore().isIdle(); }, TokenStore::keyringDeadlineMs() + 1000);
  QCoreApplication::sendPostedEvents();
  return printAccount(m, *result);
}

int run(NoteMachine &m, const QString &command, QStringList args) {
  if (command == QLatin1String("add")) {
    const QString parent = takeOption(args, "--parent").value_or(QString());
    if (args.size() != 1) return usage();
    ConstEntityPtr e = m.addEntity(parent.isEmpty() ? -1 : 0, {.parentId = parent, .title = args[0]});
    if (!e) return fail(QStringLiteral("no note %1 to add to").arg(parent));
    print({e->id});
    return 0;
  }
  if (command == QLatin1String("import")) {
    const QString parent = takeOption(args, "--parent").value_or(QString());
    if (args.size() != 1) return usage();
    const QString id = note_import::importFile(m, QFileInfo(args[0]).absoluteFilePath(), parent);
    if (id.isEmpty()) return fail(QStringLiteral("cannot import %1").arg(args[0]));
    m.save();
    print({id});
    return 0;
  }
  if (args.isEmpty()) return usage();
  const QString id = args.takeFirst();
  ConstEntityPtr e = m.getEntityById(id);
  if (!e) return fail(QStringLiteral("no note %1").arg(id));
  if (command == QLatin1String("move")) {
    const bool child = args.removeAll("--child") > 0;
    const bool sibling = args.removeAll("--sibling") > 0;
    if (args.size() != 1 || child == sibling) return usage();
    ConstEntityPtr to;
    if (args[0] != QLatin1String("-")) {
      to = m.getEntityById(args[0]);
      if (!to) return fail(QStringLiteral("no note %1").arg(args[0]));
    }
    if (!m.moveEntity(e, to, child)) return fail(QStringLiteral("cannot move a note into its own subtree"));
    print({id});
    return 0;
  }
  if (!args.isEmpty() && command != QLatin1String("tag")) return usage();
  if (command == QLatin1String("delete")) {
    if (!m.state().allNoteList.contains(id)) return fail(QStringLiteral("%1 is not a live note").arg(id));
    const QStringList ids = subtree(m, id);
    m.deleteEntity(e, true);
    print(ids);
    return 0;
  }
  if (command == QLatin1String("restore")) {
    if (!m.state().recycleList.contains(id)) return fail(QStringLiteral("%1 is not in the recycle bin").arg(id));
    m.recycleEntity(id);
    print({id});
    return 0;
  }
  if (command == QLatin1String("forever")) {
    if (!m.state().recycleList.contains(id)) return fail(QStringLiteral("%1 is not in the recycle bin").arg(id));
    m.deleteEntityForever(id);
    print({id});
    return 0;
  }
  if (command == QLatin1String("tag")) {
    if (args.size() != 1 || args[0].isEmpty()) return usage();
    if (!e->tags.contains(args[0])) {
      QStringList tags = e->tags;
      tags << args[0];
      if (!m.updateEntity(id, {.tags = tags})) return 1;  // the store's message follows
    }
    m.addTag(args[0]);
    m.save();
    print({id});
    return 0;
  }
  return usage();
}
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (const qsizetype i = args.indexOf("--data"); i >= 0) {
    if (i + 1 >= args.size()) return usage();
    const QString dir = args[i + 1];
    if (!QFileInfo(dir).isDir()) return fail(QStringLiteral("no such data folder: %1").arg(dir), 2);
    file::useDataFolder(dir);
    args.remove(i, 2);
  }
  std::optional<int> receiveMs;
  if (const qsizetype i = args.indexOf("--server"); i >= 0) {
    if (i + 1 >= args.size()) return usage();
    QString why;
    if (!Deployment::useServer(args[i + 1], &why)) return fail(why, 2);
    args.remove(i, 2);
  }
  if (const qsizetype i = args.indexOf("--timeout"); i >= 0) {
    bool ok = false;
    receiveMs = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
    if (!ok || *receiveMs <= 0) return usage();
    args.remove(i, 2);
  }
  const QString command = args.isEmpty() ? QStringLiteral("load") : args.takeFirst();
  static const QStringList known{"load",   "add",    "move",    "delete", "restore",
                                  "forever", "tag",   "import",  "account", "crypt", "sync", "exchange",
                                  "send", "file", "export",  "import-dir", "import-files"};
  if (!known.contains(command)) return usage();
  if (command == QLatin1String("crypt"))
    if (const std::optional<int> rc = crypt_command::runWithoutStore(args)) return *rc;
  // Renumbering after a move and a new note's upload run at once: the tool
  // ends once their work is done (finishPendingWork).
  NoteMachine::delays().renumber = 0;
  NoteMachine::delays().newNoteUpload = 0;

  if (const folder_lock::Result lock = folder_lock::hold(file::localPath());
      lock.outcome == folder_lock::Result::Outcome::inUse)
    return fail(QStringLiteral("the data folder %1 is in use by another program; nothing was done").arg(lock.folder));
  QElapsedTimer timer;
  timer.start();
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  // A keyring that did not answer in time or stays locked is said once.
  QObject::connect(&NoteServices::of(m).account().tokenStore(), &TokenStore::keyringTrouble, [](TokenStore::Trouble trouble) {
    std::fprintf(stderr, "korvane-store: %s\n", qPrintable(TokenStore::troubleText(trouble)));
  });
  try {
    m.init();
  } catch (const std::exception &e) {
    return fail(QStringLiteral("the store could not be loaded: %1").arg(QString::fromUtf8(e.what())));
  }
  const qint64 ms = timer.elapsed();
  if (receiveMs) NoteServices::of(m).setTimeouts(NoteServices::of(m).timeouts().connectMs, *receiveMs);
  // The stored data folder could not be used: say which and go on with the documents folder.
  if (const file::PathNotice notice = file::pathNotice(); notice.kind != file::PathNotice::Kind::none)
    std::fprintf(stderr, "korvane-store: %s\n", qPrintable(notice.message()));
  if (m.state().indexSaveBlocked)
    return fail(QStringLiteral("the index %1 could not be loaded: %2").arg(m.indexName(), m.state().indexError));

  const int rc = runLoaded(m, command, args, ms);
  // What the command started ends before the tool: the service's reports,
  // a new note's upload, a cleaning's removals and reload, the writer's queue.
  if (!m.finishPendingWork(NoteServices::of(m).timeouts().connectMs + NoteServices::of(m).timeouts().receiveMs + 5000))
    return fail(QStringLiteral("the store's requests or writes did not finish"), rc ? rc : 1);
  return rc;
}

namespace {
int runLoaded(NoteMachine &m, const QString &command, QStringList args, qint64 ms) {
  if (command == QLatin1String("load")) {
    if (!args.isEmpty()) return usage();
    std::printf("live: %lld\nrecycle: %lld\nsearch: %lld\ncurrent: %s\nload_ms: %lld\n",
                qlonglong(m.state().allNoteList.size()), qlonglong(m.state().recycleList.size()), qlonglong(m.search().rows().size()),
                qPrintable(m.state().curEntityId), ms);
    return 0;
  }
  // The store keeps what it could not write in memory and reports it: a failed
  // write fails the command.
  if (command == QLatin1String("sync") || command == QLatin1String("exchange")) {
    const int waitMs = NoteServices::of(m).timeouts().connectMs + NoteServices::of(m).timeouts().receiveMs + 5000;
    try {
      if (!waitUntil([&] { return NoteServices::of(m).account().tokenStore().isLoaded(); }, waitMs)) return fail(QStringLiteral("the keyring did not answer"));
      if (command == QLatin1String("exchange")) return sync_command::runExchange(m, args, 2 * waitMs);
      // Every batch may take a request's whole time-out.
      return sync_command::runSync(m, args, 24 * 3600 * 1000);
    } catch (const std::exception &e) {
      return fail(QString::fromUtf8(e.what()));
    }
  }
  if (command == QLatin1String("account")) {
    try {
      return runAccount(m, args, NoteServices::of(m).timeouts().connectMs + NoteServices::of(m).timeouts().receiveMs + 5000);
    } catch (const std::exception &e) {
      return fail(QString::fromUtf8(e.what()));
    }
  }
  if (command == QLatin1String("send") || command == QLatin1String("file")) {
    const int waitMs = NoteServices::of(m).timeouts().connectMs + NoteServices::of(m).timeouts().receiveMs + 5000;
    if (!waitUntil([&] { return NoteServices::of(m).account().tokenStore().isLoaded(); }, waitMs)) return fail(QStringLiteral("the keyring did not answer"));
    NoteServices::of(m).account().getUserFromLocal();
    return command == QLatin1String("send") ? cloud_command::runSend(m, args, waitMs) : cloud_command::runFile(m, args, waitMs);
  }
  QStringList writeErrors;
  const QObject listening;
  QObject::connect(&m, &NoteMachine::writeFailed, &listening, [&](const QString &message) { writeErrors << message; });
  try {
    int rc = 0;
    if (command == QLatin1String("crypt")) rc = crypt_command::runOnStore(m, args);
    else if (const std::optional<int> t = transfer_command::run(m, command, args)) rc = *t;
    else rc = run(m, command, args);
    // The renumbering and other zero-delay work run, and the writer's answers
    // (failures included) are in before the tool ends.
    m.finishPendingWork(NoteServices::of(m).timeouts().connectMs + NoteServices::of(m).timeouts().receiveMs + 5000);
    for (const QString &message : std::as_const(writeErrors)) rc = fail(message);
    return rc;
  } catch (const std::exception &e) {
    return fail(QString::fromUtf8(e.what()));
  }
}
}  // namespace
