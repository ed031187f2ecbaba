// The index and the note files at start, and what belongs to the loaded
// account: note files written after the index (an edit or a sync batch cut
// short by a kill) update their records; a live note the tree cannot reach
// (its parent never written) is placed where it shows; a note file another
// account's index lists is never adopted, merged or deleted by this one.
#include "base/file.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <dirent.h>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcReconcile, "dataMachine.reconcile", QtWarningMsg)

namespace {
qint64 modifiedNs(const struct stat &st) { return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec; }

// Ids of note files in a data folder's "entity" folder modified at or after
// sinceNs (a coarse file-system clock gives the index and a later note one
// time).
QStringList noteFilesModifiedSince(const QString &dataFolder, qint64 sinceNs) {
  QStringList ids;
  const QByteArray folder = QFile::encodeName(dataFolder + QStringLiteral("/entity"));
  DIR *dir = ::opendir(folder.constData());
  if (!dir) return ids;
  const int fd = ::dirfd(dir);
  while (const dirent *entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!name.endsWith(QLatin1String(".json"))) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode) || modifiedNs(st) < sinceNs) continue;
    ids << name.chopped(5);
  }
  ::closedir(dir);
  return ids;
}

// The ids an index file's bytes list: its lists and its records; false when
// they cannot be read.
bool indexIds(const file::ReadResult &r, QSet<QString> &out) {
  if (!r.ok()) return false;
  const nlohmann::json root = nlohmann::json::parse(r.bytes.constBegin(), r.bytes.constEnd(), nullptr, false);
  if (!root.is_object()) return false;
  for (const char *key : {"allNoteList", "recycleList", "deletedList"}) {
    auto it = root.find(key);
    if (it == root.end() || !it->is_array()) continue;
    for (const auto &item : *it)
      if (item.is_string()) out.insert(QString::fromStdString(item.get<std::string>()));
  }
  if (auto it = root.find("entityVos"); it != root.end() && it->is_object())
    for (auto rec = it->begin(); rec != it->end(); ++rec) {
      out.insert(QString::fromStdString(rec.key()));
      if (auto id = rec->find("id"); rec->is_object() && id != rec->end() && id->is_string())
        out.insert(QString::fromStdString(id->get<std::string>()));
    }
  return true;
}
}  // namespace

void NoteMachine::reconcileNoteFiles() {
  const QString indexAbs = file::resolveInside(indexName());
  struct stat ist {};
  if (indexAbs.isEmpty() || ::stat(QFile::encodeName(indexAbs).constData(), &ist) != 0) return;
  // The records' times as the index gives them: a note opened meanwhile
  // takes its file's.
  auto indexed = std::make_shared<QHash<QString, qint64>>();
  indexed->reserve(s_.entityMap.size());
  for (const EntityMap::Entry &entry : s_.entityMap.entries()) indexed->insert(entry.first, entry.second->updateTime);
  // Every note file is looked at on a job; those newer than the index are
  // read there too, and the other index files with them: whoever waits for
  // their ids (a sync) waits for this look too.
  struct Found {
    OtherAccountIds others;
    QList<NoteFileRead> reads;
  };
  others_.reading = true;
  jobs::start<Found>(
      {.pool = jobs::Pool::noteRead, .context = this},
      [folder = file::localPath(), own = indexName(), since = modifiedNs(ist), indexed](jobs::Job &job) {
        Found found{.others = readOtherAccountIds(folder, own)};
        QList<NoteFileRead> &reads = found.reads;
        for (const QString &id : noteFilesModifiedSince(folder, since)) {
          if (job.isCancelled()) break;
          if (!file::isSafeId(id) || !indexed->contains(id)) continue;
          const QString path = Entity::filePathFor(id);
          // Bytes still queued with the writer: the store wrote the note since.
          if (queuedKeyRead(folder + u'/' + path)) continue;
          NoteFileRead read = readNoteFileAt(id, file::resolveIn(folder, path));
          if (read.outcome == NoteFileRead::Outcome::read && read.entity->updateTime > indexed->value(id))
            reads << std::move(read);
        }
        return found;
      },
      [this, load = others_.epoch, own = indexName(), serials = writes_.serials](Found found) {
        others_.reading = false;
        // Read for the store as it still is (no load or account change since).
        if (load == others_.epoch && own == indexName()) {
          if (!others_.ids) {
            others_.unreadable = found.others.unreadable;
            others_.ids = std::move(found.others.ids);
          }
          takeNewerNoteFiles(std::move(found.reads), serials);
          // A folder an older version wrote may hold siblings whose places do
          // not follow the tree; they take places in its order before a sync
          // (which waits for this look) sorts them.
          if (!s_.indexSaveBlocked) placeSiblingsInOrder();
        }
        for (const WriteWaiter &w : std::exchange(others_.waiters, {}))
          if (w.context) guarded(lcReconcile, "other accounts' notes known", [&] { w.done(true); });
      });
}

void NoteMachine::takeNewerNoteFiles(QList<NoteFileRead> reads, const QHash<QString, quint64> &serials) {
  StoreChange change{.place = StoreChange::Rows::place, .lists = true, .writeFiles = false};
  QStringList updated;
  const QString keepError = s_.errorTxt;
  for (NoteFileRead &read : reads) {
    const QString id = read.id;
    const EntityPtr known = s_.entityMap.value(id);
    // A note the store wrote since the read (or whose write failed) is newer than its file.
    if (!known || writes_.unsaved.contains(id) || writes_.serials.value(id) != serials.value(id)) continue;
    if (read.entity->updateTime < known->updateTime) continue;
    const bool wasLoaded = known->isContentLoaded();
    // Taken already when the note was opened meanwhile (the open note at start).
    const EntityPtr e = read.entity->updateTime == known->updateTime ? known : adoptNoteFile(std::move(read), false);
    if (!e) continue;
    dealWithStatus(e->status, id, e->parent);
    // Moved into a folder the store holds: no longer on the top level.
    if (!e->parent.isEmpty() && s_.entityMap.contains(e->parent)) s_.foldList.removeAll(id);
    if (!wasLoaded) unloadNote(e);
    change.notes << e;
    updated << id;
  }
  s_.errorTxt = keepError;
  if (updated.isEmpty()) return;
  qCInfo(lcReconcile) << "note files newer than the index taken into their records:" << updated;
  addCarriedTags(updated);
  s_.totalCount = s_.allNoteList.size();
  // A new lastUpdateTime (the index stamped): the next sync compares the
  // notes with the service.
  apply(change);
  placeUnreachableNotes();
}

void NoteMachine::placeUnreachableNotes() {
  // No record changes its time or parent: nothing of it is sent as an edit,
  // and a parent a later sync brings takes its child back.
  StoreChange change{.place = StoreChange::Rows::keep, .lists = true, .index = StoreChange::Index::write};
  bool placed = false;
  const QSet<QString> live(s_.allNoteList.cbegin(), s_.allNoteList.cend());
  for (const QString &id : std::as_const(s_.allNoteList)) {
    const EntityPtr e = s_.entityMap.value(id);
    if (!e || e->status != 0 || e->parent.isEmpty()) continue;
    const EntityPtr parent = s_.entityMap.value(e->parent);
    if (!parent) {
      // Its parent was never written (an import cut short) or is gone: shown on the top level.
      if (s_.foldList.contains(id)) continue;
      qCInfo(lcReconcile) << "note" << id << "shown on the top level: its parent" << e->parent << "is not in the store";
      s_.foldList.append(id);
      placed = true;
    } else if (parent->status == 0 && live.contains(parent->id)) {
      // Under its parent, and only there.
      if (s_.foldList.removeAll(id) > 0) placed = true;
      if (parent->children.contains(id)) continue;
      // Written before its parent's last write, which did not list it yet.
      parent->update({.children = parent->children + QStringList{id}, .updateTime = parent->updateTime});
      if (!change.notes.contains(parent)) change.notes << parent;
    }
  }
  if (placed || !change.notes.isEmpty()) apply(change);
}

NoteMachine::OtherAccountIds NoteMachine::readOtherAccountIds(const QString &folder, const QString &own) {
  OtherAccountIds out;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    const QString name = it.next().section(QLatin1Char('/'), -1);
    if (name == own || !(name == QLatin1String("db.json") || name.endsWith(QLatin1String("-db.json")))) continue;
    // As the store leaves it: bytes still queued first.
    const std::optional<file::ReadResult> queued = queuedKeyRead(folder + u'/' + name);
    if (!indexIds(queued ? *queued : file::readResolved(file::resolveIn(folder, name), file::kMaxIndexBytes), out.ids)) {
      // What it lists cannot be told: every note of the folder counts as its.
      qCWarning(lcReconcile) << "index file" << name << "of another account cannot be read; no note file is adopted";
      out.unreadable = true;
    }
  }
  return out;
}

void NoteMachine::forgetOtherAccountIds() {
  others_.ids.reset();
  ++others_.epoch;
}

const QSet<QString> &NoteMachine::otherAccountIds() {
  if (!others_.ids) {
    OtherAccountIds read = readOtherAccountIds(s_.localPath, indexName());
    others_.unreadable = read.unreadable;
    others_.ids = std::move(read.ids);
  }
  return *others_.ids;
}

void NoteMachine::whenOtherAccountIdsKnown(const QObject *context, std::function<void()> done) {
  // The start's look at the note files reads them too (reconcileNoteFiles).
  if (others_.ids && !others_.reading) {
    if (done) done();
    return;
  }
  if (done) others_.waiters.append({context, [done = std::move(done)](bool) { done(); }});
  if (std::exchange(others_.reading, true)) return;
  jobs::start<OtherAccountIds>(
      {.pool = jobs::Pool::sync, .context = this},
      [folder = s_.localPath, own = indexName()](jobs::Job &) { return readOtherAccountIds(folder, own); },
      [this, epoch = others_.epoch, own = indexName()](OtherAccountIds read) {
        others_.reading = false;
        // Read for the store as it still is (no load or account change since).
        if (!others_.ids && epoch == others_.epoch && own == indexName()) {
          others_.unreadable = read.unreadable;
          others_.ids = std::move(read.ids);
        }
        for (const WriteWaiter &w : std::exchange(others_.waiters, {}))
          if (w.context) guarded(lcReconcile, "other accounts' notes known", [&] { w.done(true); });
      });
}

bool NoteMachine::isOtherAccountsNote(const QString &id) {
  // The hash first: the lists are looked through only for an id another index names.
  return !s_.entityMap.contains(id) && otherAccountIds().contains(id) && !s_.allNoteList.contains(id) &&
         !s_.recycleList.contains(id);
}

bool NoteMachine::mayBeOtherAccountsNote(const QString &id) {
  return otherAccountIds().contains(id) || others_.unreadable;
}
