// korvane-store: a developer tool that loads a data folder through NoteMachine
// and runs store operations on it, for checking from a shell.
//
//   korvane-store [--data DIR] [COMMAND ...]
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
//
// DIR is the data folder itself (the one holding "db.json" and "entity");
// without it the program's own data folder is used. Commands print the
// affected ids, one per line, and exit 0; a failure exits non-zero with a message.
#include "base/file.h"
#include "dataMachine/machine.h"

#include <QCoreApplication>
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
               "                      delete ID | restore ID | forever ID | tag ID NAME | import FILE [--parent ID]]\n");
  return 2;
}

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
    if (EntityPtr e = m.getEntityById(out[i]))
      for (const QString &c : e->children)
        if (!out.contains(c)) out << c;
  return out;
}

int run(NoteMachine &m, const QString &command, QStringList args) {
  if (command == QLatin1String("add")) {
    const QString parent = takeOption(args, "--parent").value_or(QString());
    if (args.size() != 1) return usage();
    EntityPtr e = m.addEntity(parent.isEmpty() ? -1 : 0, {.parentId = parent, .title = args[0]});
    if (!e) return fail(QStringLiteral("no note %1 to add to").arg(parent));
    print({e->id});
    return 0;
  }
  if (command == QLatin1String("import")) {
    const QString parent = takeOption(args, "--parent").value_or(QString());
    if (args.size() != 1) return usage();
    const QString id = m.importFile(QFileInfo(args[0]).absoluteFilePath(), parent);
    if (id.isEmpty()) return fail(QStringLiteral("cannot import %1").arg(args[0]));
    m.save();
    print({id});
    return 0;
  }
  if (args.isEmpty()) return usage();
  const QString id = args.takeFirst();
  EntityPtr e = m.getEntityById(id);
  if (!e) return fail(QStringLiteral("no note %1").arg(id));
  if (command == QLatin1String("move")) {
    const bool child = args.removeAll("--child") > 0;
    const bool sibling = args.removeAll("--sibling") > 0;
    if (args.size() != 1 || child == sibling) return usage();
    EntityPtr to;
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
    if (!m.allNoteList().contains(id)) return fail(QStringLiteral("%1 is not a live note").arg(id));
    const QStringList ids = subtree(m, id);
    m.deleteEntity(e, true);
    print(ids);
    return 0;
  }
  if (command == QLatin1String("restore")) {
    if (!m.recycleList().contains(id)) return fail(QStringLiteral("%1 is not in the recycle bin").arg(id));
    m.recycleEntity(id);
    print({id});
    return 0;
  }
  if (command == QLatin1String("forever")) {
    if (!m.recycleList().contains(id)) return fail(QStringLiteral("%1 is not in the recycle bin").arg(id));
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
  const QString command = args.isEmpty() ? QStringLiteral("load") : args.takeFirst();
  static const QStringList known{"load", "add", "move", "delete", "restore", "forever", "tag", "import"};
  if (!known.contains(command)) return usage();
  // Renumbering after a move runs at once: the tool ends before a timer would fire.
  NoteMachine::delays().renumber = 0;

  QElapsedTimer timer;
  timer.start();
  NoteMachine m(NoteMachine::Options{.startInit = false});
  try {
    m.init();
  } catch (const std::exception &e) {
    return fail(QStringLiteral("the store could not be loaded: %1").arg(QString::fromUtf8(e.what())));
  }
  const qint64 ms = timer.elapsed();
  // The stored data folder could not be used: say which and go on with the documents folder.
  if (const file::PathNotice notice = file::pathNotice(); notice.kind != file::PathNotice::Kind::none)
    std::fprintf(stderr, "korvane-store: %s\n", qPrintable(notice.message()));
  if (m.indexSaveBlocked())
    return fail(QStringLiteral("the index %1 could not be loaded: %2").arg(m.indexName(), m.indexError()));

  if (command == QLatin1String("load")) {
    if (!args.isEmpty()) return usage();
    std::printf("live: %lld\nrecycle: %lld\nsearch: %lld\ncurrent: %s\nload_ms: %lld\n",
                qlonglong(m.allNoteList().size()), qlonglong(m.recycleList().size()), qlonglong(m.searchList().size()),
                qPrintable(m.curEntityId()), ms);
    return 0;
  }
  // The store keeps what it could not write in memory and reports it: a failed
  // write fails the command.
  QStringList writeErrors;
  QObject::connect(&m, &NoteMachine::writeFailed, [&](const QString &message) { writeErrors << message; });
  try {
    int rc = run(m, command, args);
    // Let the renumbering and other zero-delay work run before leaving.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    for (const QString &message : std::as_const(writeErrors)) rc = fail(message);
    return rc;
  } catch (const std::exception &e) {
    return fail(QString::fromUtf8(e.what()));
  }
}
