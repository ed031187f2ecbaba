// Loading and saving the store: the index file, the guide notes of an empty
// store, note files that no list names, and reading one note's file.
#include "base/file.h"
#include "base/storage.h"
#include "dataMachine/index_text.h"
#include "dataMachine/json_write.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_file_text.h"
#include "web/encrypt_data.h"

#include <QDateTime>
#include <atomic>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <sys/stat.h>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStore, "dataMachine.store", QtWarningMsg)

namespace {
using jsonwrite::q;

const QString kNoteOpenError = QStringLiteral("文件打开异常，请重试或联系客服处理");
const QString kIndexDamaged = QStringLiteral("索引文件无法读取，本次运行不会保存索引，请检查数据文件夹");


}  // namespace

QString NoteMachine::indexName() const {
  const QString phone = services_.account().indexAccount();
  if (phone.isEmpty()) return QStringLiteral("db.json");
  return phone + QStringLiteral("-db.json");
}

void NoteMachine::markIndexDamaged(const QString &why) {
  qCWarning(lcStore) << "index file" << indexName() << "is damaged:" << why;
  if (s_.indexError.isEmpty()) s_.indexError = why;
  s_.indexSaveBlocked = true;
  s_.errorTxt = kIndexDamaged;
  // Told once the load is over, to whoever asks the user what to do.
  if (index_.noticeQueued) return;
  index_.noticeQueued = true;
  QTimer::singleShot(0, this, [this] {
    index_.noticeQueued = false;
    if (s_.indexSaveBlocked) emit indexUnreadable(s_.indexError);
  });
}

bool NoteMachine::setDamagedIndexAside() {
  if (!s_.indexSaveBlocked) return true;
  const QString name = indexName();
  const QString aside = name + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QByteArray from = QFile::encodeName(file::localFile(name)), to = QFile::encodeName(file::localFile(aside));
  // Whatever holds the name (a file, a link, a folder) is moved as it is.
  struct stat st {};
  if (::lstat(from.constData(), &st) == 0 && ::rename(from.constData(), to.constData()) != 0) {
    reportWriteError(name, file::FileError(std::strerror(errno)));
    return false;
  }
  qCInfo(lcStore) << "the unreadable index" << name << "was kept as" << aside;
  s_.indexSaveBlocked = false;
  s_.indexError.clear();
  if (s_.errorTxt == kIndexDamaged) s_.errorTxt.clear();
  save();
  flushIndex();
  notify();
  return true;
}

void NoteMachine::init() {
  markLists();
  s_.isLoaded = false;
  files_->forgetOtherAccountIds();
  s_.indexSaveBlocked = false;
  s_.indexError.clear();
  s_.localPath = file::getLocalPath();
  files_->setFolder(s_.localPath);
  search_->forgetTexts();
  services_.account().getUserFromLocal();
  const QString name = indexName();
  // An index still queued (a sign-in's) counts as there.
  const std::optional<file::ReadResult> queuedIndex = files_->queuedRead(name);
  const bool exists = queuedIndex ? queuedIndex->ok() : file::checkFile(name);
  files_->makeFolder(QStringLiteral("entity"));
  files_->makeFolder(QStringLiteral("file"));
  // A killed run leaves its temporary files; once per store, before any
  // transfer of this run could have made one (a sign-in loads again).
  if (!start_.leftoversRemoved) {
    start_.leftoversRemoved = true;
    const QStringList removed = file::removeLeftovers();
    if (!removed.isEmpty()) qCInfo(lcStore) << "removed leftovers of interrupted runs:" << removed;
    file::removeMoveLeftover();
  }

  std::optional<QByteArray> bytes;
  if (exists) {
    file::ReadResult r = files_->readStored(name);
    if (r.ok()) bytes = std::move(r.bytes);
    else if (r.status == file::ReadResult::Status::tooLarge)
      markIndexDamaged(QStringLiteral("larger than %1 MB").arg(file::kMaxIndexBytes >> 20));
    else markIndexDamaged(QStringLiteral("cannot be read"));
  } else if (QFileInfo(file::localFile(name)).exists() || QFileInfo(file::localFile(name)).isSymLink()) {
    // Something that is not a regular file inside the data folder holds the
    // index's name: it is left alone and nothing is written over it.
    markIndexDamaged(QStringLiteral("is not a regular file inside the data folder"));
  }
  if ((!exists && !s_.indexSaveBlocked) || (bytes && bytes->isEmpty())) {
    files_->makeFolder(QStringLiteral("entity"));
    files_->makeFolder(QStringLiteral("file"));
    s_.isFirstLaunch = true;
  } else if (bytes) {
    readIndex(*bytes);
    if (s_.entityMap.isEmpty() && !s_.allNoteList.isEmpty()) {
      for (const QString &id : QStringList(s_.allNoteList)) detail(id);
      addCarriedTags(s_.allNoteList);
      save();
    } else if (s_.indexSaveBlocked) {
      // Kept in memory, and written once the damaged index is set aside.
      addCarriedTags(s_.allNoteList);
    }
    reconcileNoteFiles();
  }
  // A damaged index keeps the store as read: no guide notes are made over it.
  if (s_.allNoteList.isEmpty() && !s_.indexSaveBlocked) createGuideNotes();
  checkEntityFold();
  search_->showList(s_.allNoteList);
  if (s_.curEntityId.isEmpty() && !s_.allNoteList.isEmpty()) s_.curEntityId = s_.allNoteList.first();
  const EntityPtr last = s_.entityMap.value(s_.curEntityId);
  start_.unreadOpen = !start_.readOpenNote && last && !last->isContentLoaded() ? s_.curEntityId : QString();
  s_.currentEntity = start_.unreadOpen.isEmpty() ? detail(s_.curEntityId) : nullptr;
  s_.isLoaded = true;
  notify();
  if (!start_.unreadOpen.isEmpty()) emit openNoteUnread(start_.unreadOpen);
  QTimer::singleShot(delays().analysis, this, [this] { analysis(); });
}

bool NoteMachine::loadOpenNote() {
  const QString id = openNoteLeftUnread();
  start_.unreadOpen.clear();
  if (id.isEmpty()) return false;
  s_.currentEntity = detail(id);
  notify();
  return true;
}

void NoteMachine::readIndex(const QByteArray &bytes) {
  // Decoded with the hashed-key JSON type: the ordered one inserts in linear
  // time per key, which is quadratic over thousands of summary records. The
  // records are then kept in key order.
  using Json = nlohmann::json;
  if (jsonutil::tooDeep(std::string_view(bytes.constData(), size_t(bytes.size())))) {
    markIndexDamaged(QStringLiteral("nested deeper than %1 levels").arg(jsonutil::kMaxDepth));
    return;
  }
  const Json root = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (!root.is_object()) {
    markIndexDamaged(QStringLiteral("not a JSON object"));
    return;
  }
  s_.entityMap.clear();
  if (auto it = root.find("entityVos"); it != root.end() && !it->is_null()) {
    if (!it->is_object()) {
      markIndexDamaged(QStringLiteral("\"entityVos\" is not an object"));
    } else {
      for (auto rec = it->begin(); rec != it->end(); ++rec) {
        if (!rec.value().is_object()) {
          markIndexDamaged(QStringLiteral("a summary record is not an object"));
          continue;
        }
        const OJson obj = rec.value();
        const QString id = obj.contains("id") ? Entity::textForm(obj["id"]) : QStringLiteral("null");
        const auto status = parseNoteStatus(obj.contains("status") ? obj["status"] : OJson());
        if (!status) {
          markIndexDamaged(QStringLiteral("summary record %1 has no integer status").arg(id));
          continue;
        }
        auto v = obj.find("version");
        const QString fileVersion = (v == obj.end() || v->is_null()) ? QString() : Entity::textForm(*v);
        if (id.isEmpty() || (*status != 0 && *status != 1)) continue;
        if (!file::isSafeId(id)) {
          qCWarning(lcStore) << "skipping a summary record with an unusable id";
          continue;
        }
        try {
          auto e = std::make_shared<Entity>(Entity::fromJson(obj, fileVersion, id, *status));
          s_.entityMap.insert(id, e);
          s_.entityMap.insert(q(rec.key()), e);
        } catch (const std::exception &ex) {
          markIndexDamaged(QStringLiteral("summary record %1: %2").arg(id, QString::fromUtf8(ex.what())));
        }
      }
    }
  }
  s_.totalCount = s_.entityMap.size();

  auto wrongKind = [this](const char *key) {
    markIndexDamaged(QStringLiteral("\"%1\" holds a value of the wrong kind").arg(QLatin1String(key)));
  };
  auto readList = [&](const char *key, QStringList &list) {
    auto it = root.find(key);
    if (it == root.end() || it->is_null()) return;
    if (!it->is_array()) return wrongKind(key);
    const bool skipNull = std::string_view(key) == "deletedList";
    list.clear();
    // A damaged or merged index may list an id twice: the first stays.
    QSet<QString> seen;
    for (const auto &item : *it) {
      if (skipNull && item.is_null()) continue;
      QString value = item.is_string() ? q(item.get<std::string>()) : Entity::textForm(OJson(item));
      if (seen.contains(value)) continue;
      seen.insert(value);
      list << std::move(value);
    }
  };
  readList("foldList", s_.foldList);
  readList("recycleList", s_.recycleList);
  readList("favList", s_.favList);
  readList("allNoteList", s_.allNoteList);
  readList("deletedList", s_.deletedList);
  readList("tagList", s_.tagList);
  s_.resendList.clear();
  readList("resendList", s_.resendList);

  auto text = [&](const char *key, auto &&apply) {
    auto it = root.find(key);
    if (it == root.end()) return;
    if (!it->is_string()) return wrongKind(key);
    apply(q(it->template get<std::string>()));
  };
  auto flag = [&](const char *key, bool &field) {
    auto it = root.find(key);
    if (it == root.end()) return;
    if (!it->is_boolean()) return wrongKind(key);
    field = it->template get<bool>();
  };
  // Only the id here: the open note is read after the records are complete, so
  // an index whose records were lost is still rebuilt from the note files.
  text("curEntity", [&](const QString &v) { s_.curEntityId = v; });
  text("md5key", [&](const QString &v) {
    s_.md5key = v;
    // Kept as it is, but never used as a key (SyncService::syncKey()).
    if (!v.isEmpty() && !EncryptData::isMd5Hex(v))
      qCWarning(lcStore) << "the stored sync-password digest is damaged; no sync password is set";
  });
  s_.keyState.clear();
  text("md5keyState", [&](const QString &v) {
    if (v == QLatin1String("checked") || v == QLatin1String("refused")) s_.keyState = v;
  });
  if (!root.contains("isFirstLaunch")) s_.isFirstLaunch = true;
  flag("isFirstLaunch", s_.isFirstLaunch);
  services_.settings().readIndex(root, wrongKind);
  if (auto it = root.find("lastUpdateTime"); it != root.end()) {
    if (it->is_number_integer()) s_.lastUpdateTime = it->get<qint64>();
    else wrongKind("lastUpdateTime");
  }
  readUnsent(root);
}

void NoteMachine::createGuideNotes() {
  s_.localPath = file::getLocalPath();
  files_->setFolder(s_.localPath);
  search_->forgetTexts();
  writeGuidePictures();
  const QString guide1 = guides_.ids().first();
  // A guide whose note file already exists is adopted as stored, never
  // overwritten; one the writer is still to remove (a cleaning) exists no more.
  auto adopt = [this](const QString &id) -> bool {
    const QString path = Entity::filePathFor(id);
    const std::optional<file::ReadResult> queued = files_->queuedRead(path);
    if (queued ? !queued->ok() : !file::checkFile(path)) return false;
    const QString keepError = s_.errorTxt;
    EntityPtr e = detail(id);
    s_.errorTxt = keepError;
    if (e) dealWithStatus(e->status, id, e->parent);
    // A file that cannot be read stays untouched; the guide is left out.
    return true;
  };
  auto file = [this](const QString &id) {
    s_.recycleList.removeAll(id);
    s_.deletedList.removeAll(id);
    if (!s_.allNoteList.contains(id)) s_.allNoteList.append(id);
  };

  EntityPtr first;
  const bool firstAdopted = adopt(guide1);
  if (firstAdopted) first = s_.entityMap.value(guide1);
  else first = std::make_shared<Entity>(s_.version, Entity::NewArgs{.id = guide1, .title = guides_.titles()[0]});
  bool firstChanged = false;
  for (int i = 1; i < 6; ++i) {
    const QString &id = guides_.ids()[i];
    if (adopt(id)) continue;
    auto e = std::make_shared<Entity>(s_.version, Entity::NewArgs{.id = id, .parent = guide1, .title = guides_.titles()[i]});
    // Made, not edited: both times are the first start's (GuideNotes::isStock).
    // Each goes first among the first guide's children: the places rise
    // from the last made.
    e->update({.content = guides_.contents()[i], .askParentId = QString::number(5 - i), .height = 2000, .updateTime = e->createTime});
    file(id);
    if (first && !first->children.contains(id)) {
      first->children.prepend(id);
      firstChanged = true;
    }
    s_.entityMap.insert(id, e);
    writeEntity(e);
  }
  if (!firstAdopted) {
    first->update({.content = guides_.contents()[0], .height = 2000, .updateTime = first->createTime});
    first->isOpen = true;
    if (!s_.foldList.contains(guide1)) {
      s_.foldList.append(guide1);
      first->askParentId = lastPlace(s_.foldList);
    }
    file(guide1);
    s_.entityMap.insert(guide1, first);
    writeEntity(first);
  } else if (first && firstChanged) {
    writeEntity(first);
  }
  s_.curTag.clear();
  s_.curEntityId = guide1;
  s_.totalCount = s_.entityMap.size();
  save();
}

void NoteMachine::checkEntityFold() {
  const QStringList paths = file::readDirList(QStringLiteral("entity"));
  if (paths.isEmpty()) return;
  // What this index lists, in any list, is its own already.
  QSet<QString> listed(s_.allNoteList.cbegin(), s_.allNoteList.cend());
  for (const QStringList *l : {&s_.recycleList, &s_.deletedList}) listed.unite(QSet<QString>(l->cbegin(), l->cend()));
  bool changed = false;
  const QString keepError = s_.errorTxt;
  for (const QString &path : paths) {
    const QString name = path.section(QLatin1Char('/'), -1);
    if (!name.endsWith(QLatin1String(".json"))) continue;
    const QString id = name.section(QLatin1Char('.'), 0, 0);
    if (listed.contains(id) || !file::isSafeId(id)) continue;
    // Another account's note stays its own.
    if (files_->mayBeOtherAccountsNote(id)) continue;
    EntityPtr e = detail(id);
    if (!e) continue;
    if (e->status == 0) {
      s_.allNoteList.append(id);
      listed.insert(id);
      if (e->parent.isEmpty() && !s_.foldList.contains(id)) s_.foldList.append(id);
      addCarriedTags({id});
      changed = true;
    } else if (e->status == 1 && !s_.recycleList.contains(id)) {
      s_.recycleList.append(id);
      changed = true;
    }
  }
  // Stray files in the folder are not the open note's error.
  s_.errorTxt = keepError;
  placeUnreachableNotes();
  s_.totalCount = s_.allNoteList.size();
  if (changed) save();
}

ConstEntityPtr NoteMachine::getEntityById(const QString &id) const { return s_.entityMap.value(id); }

EntityPtr NoteMachine::held(const ConstEntityPtr &e) {
  EntityPtr own = e ? s_.entityMap.value(e->id) : nullptr;
  return own == e ? own : nullptr;
}

EntityPtr NoteMachine::editable(const ConstEntityPtr &e) {
  if (EntityPtr own = held(e)) return own;
  // Every record is made by the store (or by a reader it hands it to) as a
  // changeable object; one it dropped is changed only here, in apply's stead.
  return std::const_pointer_cast<Entity>(e);
}

EntityPtr NoteMachine::detail(const QString &id, bool isSwitch) {
  if (id.isEmpty()) return nullptr;
  if (EntityPtr e = s_.entityMap.value(id); e && e->isContentLoaded()) {
    if (isSwitch) e->isOpen = true;
    return e;
  }
  // Deleted for ever, though its file could not be removed yet.
  if (files_->isUnremoved(id)) return nullptr;
  // Another account's note file is not this store's to read.
  if (isOtherAccountsNote(id)) return nullptr;
  // A failed write's bytes are newer than the file.
  if (const QByteArray kept = files_->keptBytes(id); !kept.isEmpty())
    return adoptNoteFile(NoteFileRead::fromBytes(id, {file::ReadResult::Status::ok, kept}), isSwitch);
  return adoptNoteFile(files_->readNote(id), isSwitch);
}



EntityPtr NoteMachine::adoptNoteFile(NoteFileRead read, bool isSwitch) {
  const QString &id = read.id;
  switch (read.outcome) {
    case NoteFileRead::Outcome::read: break;
    case NoteFileRead::Outcome::unreadable:
    case NoteFileRead::Outcome::tooLarge: {
      EntityPtr known = s_.entityMap.value(id);
      s_.errorTxt = (known && (known->status == 0 || known->status == 1))
                     ? kNoteOpenError + QStringLiteral(" entityVos has this entity")
                     : kNoteOpenError;
      if (read.outcome == NoteFileRead::Outcome::tooLarge)
        s_.errorTxt += QStringLiteral("（笔记文件超过 %1 MB）").arg(file::kMaxNoteFileBytes >> 20);
      return nullptr;
    }
    case NoteFileRead::Outcome::refused: s_.errorTxt = kNoteOpenError; return nullptr;
    case NoteFileRead::Outcome::skipped: return nullptr;
  }
  Entity &fresh = *read.entity;
  // A summary record is filled in place, so holders of it see the full record;
  // its expanded state in the tree is kept.
  if (EntityPtr known = s_.entityMap.value(id)) {
    *known = fullRecord(*known, files_->isUnsaved(id), std::move(fresh));
    // Its layers are in memory now, and the file may differ from the index's record.
    search_->noteChanged(id);
    if (isSwitch) known->isOpen = true;
    return known;
  }
  EntityPtr e = std::move(read.entity);
  if (isSwitch) e->isOpen = true;
  s_.entityMap.insert(id, e);
  search_->noteChanged(id);
  return e;
}


bool NoteMachine::offerNoteFile(NoteFileRead read) {
  if (read.outcome != NoteFileRead::Outcome::read || read.id.isEmpty() || files_->isUnremoved(read.id)) return false;
  if (EntityPtr e = s_.entityMap.value(read.id); e && e->isContentLoaded()) return false;
  // Written since it was read (a summary change of this note, a sync): stale.
  if (read.serial != files_->noteWriteSerial(read.id)) return false;
  // A file read from disk that changed outside the store since.
  if (read.stamp != NoteFileRead::Stamp{} && NoteFileRead::stampAt(files_->noteLocation(read.id)) != read.stamp) return false;
  return adoptNoteFile(std::move(read), false) != nullptr;
}

OJson NoteMachine::toJson() const { return OJson::parse(indexText()); }

index_text::Head NoteMachine::indexHead() const {
  index_text::Head head{.version = s_.version,
          .md5key = s_.md5key,
          .isFirstLaunch = s_.isFirstLaunch,
          .totalCount = s_.totalCount,
          .curEntity = s_.curEntityId,
          .lastUpdateTime = s_.lastUpdateTime,
          .foldList = s_.foldList,
          .recycleList = s_.recycleList,
          .favList = s_.favList,
          .allNoteList = s_.allNoteList,
          .deletedList = s_.deletedList,
          .tagList = s_.tagList,
          .keyState = s_.keyState,
          .resendList = s_.resendList,
          .unsent = unsentText()};
  services_.settings().writeIndex(head);
  return head;
}

std::string NoteMachine::indexText() const {
  // Each summary record comes from its cache, so a text after a few changes
  // costs little.
  std::string out;
  index_text::appendHead(out, indexHead(), s_.entityMap.size());
  bool first = true;
  for (const auto &[k, e] : s_.entityMap.entries()) {
    index_text::appendRecord(out, first, k, e->subJsonText());
    first = false;
  }
  index_text::appendEnd(out);
  return out;
}

// An index write whose text is made on the writer's thread from a copy;
// the summary texts it made are kept back once it is answered.
struct IndexWrite {
  index_text::Copy copy;
  std::vector<std::shared_ptr<const Entity::SummaryText>> made;
  std::atomic_bool done{false}, tooLarge{false};

  QByteArray bytes() {
    const std::string text = index_text::text(copy, made);
    done.store(true, std::memory_order_release);
    if (qint64(text.size()) > file::kMaxIndexBytes) {
      tooLarge = true;
      throw file::TooLargeError("the index would be larger than the read limit", file::kMaxIndexBytes);
    }
    return QByteArray::fromStdString(text);
  }
};

void NoteMachine::setUnsent(const QString &id, const OJson &record) {
  const bool none = record.is_null() || (record.is_object() && record.empty());
  const auto it = s_.unsent.constFind(id);
  if (none ? it == s_.unsent.cend() : (it != s_.unsent.cend() && *it == record)) return;
  if (none) s_.unsent.remove(id);
  else s_.unsent.insert(id, record);
  markIndex(Report::always);
}

void NoteMachine::readUnsent(const OJson &root) {
  s_.unsent.clear();
  const auto it = root.find("unsent");
  if (it == root.end()) return;
  if (!it->is_object()) {
    qCWarning(lcStore) << "the record of unsent changes is damaged; ignored";
    return;
  }
  for (auto rec = it->begin(); rec != it->end(); ++rec) {
    const QString id = QString::fromStdString(rec.key());
    if (!file::isSafeId(id) || !rec.value().is_object()) {
      qCWarning(lcStore) << "a record of unsent changes is damaged; ignored";
      continue;
    }
    s_.unsent.insert(id, rec.value());
  }
}

std::string NoteMachine::unsentText() const {
  if (s_.unsent.isEmpty()) return {};
  OJson all = OJson::object();
  for (auto it = s_.unsent.cbegin(); it != s_.unsent.cend(); ++it) all[it.key().toStdString()] = it.value();
  return all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

index_text::Copy NoteMachine::indexCopy() const {
  index_text::Copy c{.head = indexHead()};
  const auto &entries = s_.entityMap.entries();
  c.records.reserve(entries.size());
  c.owners.reserve(entries.size());
  for (const auto &[k, e] : entries) {
    c.records.emplace_back(k, e->summaryCopy());
    c.owners.emplace_back(e);
  }
  return c;
}

bool NoteMachine::indexAnswered(const PendingWrite &f, bool ok) {
  if (!f.index || !f.index->done.load(std::memory_order_acquire)) return false;
  index_text::keepTexts(f.index->copy, f.index->made);
  if (ok || !f.index->tooLarge) return false;
  reportWriteError(QStringLiteral("索引文件“%1”").arg(f.path),
                   file::TooLargeError("the index would be larger than the read limit", file::kMaxIndexBytes));
  return true;
}

bool NoteMachine::save(const QString &path, bool shouldUpdate) {
  if (s_.indexSaveBlocked) {
    qCWarning(lcStore) << "index save refused: the index file could not be read in this session";
    return false;
  }
  if (shouldUpdate) s_.lastUpdateTime = Entity::nowMs();
  if (!path.isEmpty()) return writeIndex(path);
  return markIndex(Report::always);
}

bool NoteMachine::markIndex(Report report) {
  if (s_.indexSaveBlocked) return false;
  if (report == Report::oncePerNote) s_.lastUpdateTime = Entity::nowMs();
  if (!index_.dirty || report == Report::always) index_.report = report;
  index_.dirty = true;
  if (!index_.timer->isActive()) index_.timer->start(delays().indexSave);
  return true;
}

void NoteMachine::flushIndex() {
  // A held index is written by the hold's last release.
  if (!index_.dirty || s_.indexSaveBlocked || index_.holds > 0) return;
  writeIndex(indexName());
}

bool NoteMachine::writeIndex(const QString &name) {
  Report report = Report::always;
  if (name == indexName()) {
    // The memory as it is now is what the index gets.
    if (index_.dirty) report = index_.report;
    index_.dirty = false;
    index_.timer->stop();
  }
  try {
    if (file::resolveInside(name, true).isEmpty())
      throw file::FileError("not a regular file inside the data folder: " + name.toStdString());
    // Copied here, made into text on the writer's thread.
    auto index = std::make_shared<IndexWrite>();
    index->copy = indexCopy();
    files_->queue({.kind = PendingWrite::Kind::index, .path = name, .report = report, .make = [index] { return index->bytes(); },
               .index = index});
  } catch (const std::exception &ex) {
    // Kept for the next save.
    if (name == indexName()) index_.failing = index_.dirty = true;
    reportWriteError(name, ex);
    return false;
  }
  return true;
}
