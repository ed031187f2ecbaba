// Reads of note files for any thread: a note file's bytes decoded, the
// store's snapshot of its data folder read, a note to send completed.
#include "dataMachine/note_reads.h"

#include "base/json_util.h"
#include "base/note_writer.h"
#include "dataMachine/data_folder_files.h"
#include "dataMachine/note_file_text.h"

#include <QFile>
#include <QLoggingCategory>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcReads, "dataMachine.store", QtWarningMsg)

std::optional<int> parseNoteStatus(const OJson &v) {
  bool ok = false;
  const int i = Entity::textForm(v).toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return i;
}

NoteFileRead::Stamp NoteFileRead::stampAt(const QString &abs) {
  struct stat st {};
  if (abs.isEmpty() || ::stat(QFile::encodeName(abs).constData(), &st) != 0) return {};
  return {quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

NoteFileRead NoteFileRead::fromBytes(const QString &id, file::ReadResult loaded) {
  NoteFileRead out;
  out.id = id;
  const QString path = Entity::filePathFor(id);
  if (!loaded.ok()) {
    out.outcome = NoteFileRead::Outcome::unreadable;
    if (loaded.status == file::ReadResult::Status::tooLarge) {
      qCWarning(lcReads) << "note file" << path << "is larger than the read limit";
      out.outcome = NoteFileRead::Outcome::tooLarge;
    }
    return out;
  }
  out.outcome = NoteFileRead::Outcome::skipped;
  try {
    const std::string_view text(loaded.bytes.constData(), size_t(loaded.bytes.size()));
    if (jsonutil::tooDeep(text)) {
      // Kept untouched: nothing writes over a file that could not be read.
      qCWarning(lcReads) << "note file" << path << "is nested too deep; left as it is";
      out.outcome = NoteFileRead::Outcome::refused;
      return out;
    }
    std::optional<note_file::Split> quick = note_file::split(text);
    OJson parsed;
    if (!quick) parsed = OJson::parse(text);
    // The file's bytes are not needed any more.
    loaded.bytes = QByteArray();
    const OJson &obj = quick ? quick->object : parsed;
    if (!obj.is_object()) {
      qCWarning(lcReads) << "note file" << path << "holds no note record; left as it is";
      out.outcome = NoteFileRead::Outcome::refused;
      return out;
    }
    const QString fid = obj.contains("id") ? Entity::textForm(obj["id"]) : QStringLiteral("null");
    const auto status = parseNoteStatus(obj.contains("status") ? obj["status"] : OJson());
    if (fid.isEmpty() || !status || (*status != 0 && *status != 1) || !file::isSafeId(fid)) return out;
    if (fid != id) {
      // A copied or renamed file: the file name names the note. Filing it under
      // its inner id would replace that note's record and, on the next save,
      // overwrite that note's own file.
      qCWarning(lcReads) << "note file" << path << "holds another note's id; skipped";
      out.outcome = NoteFileRead::Outcome::refused;
      return out;
    }
    auto v = obj.find("version");
    const QString fileVersion = (v == obj.end() || v->is_null()) ? QString() : Entity::textForm(*v);
    Entity read = Entity::fromJson(obj, fileVersion, fid, *status);
    if (quick) {
      if (quick->content) read.content = std::move(quick->content);
      if (quick->mindMapContent) read.mindMapContent = std::move(*quick->mindMapContent);
      if (quick->flowChartContent) read.flowChartContent = std::move(*quick->flowChartContent);
      if (quick->paint) read.paint = std::move(*quick->paint);
    }
    // A note file without a text holds an empty one: read as a summary record
    // it would never count as loaded, and the note would never open.
    if (!read.content) read.content = QStringLiteral("\n\n");
    out.entity = std::make_shared<Entity>(std::move(read));
    out.outcome = NoteFileRead::Outcome::read;
  } catch (const std::exception &ex) {
    // The note area says so instead of loading for ever.
    qCWarning(lcReads) << "note file" << path << "cannot be read:" << ex.what();
    out.outcome = NoteFileRead::Outcome::refused;
  }
  return out;
}

NoteFileRead NoteFileRead::at(const QString &id, const QString &location) {
  // Taken first: a write after it makes the read stale.
  const Stamp stamp = stampAt(location);
  NoteFileRead out = fromBytes(id, file::readResolved(location, file::kMaxNoteFileBytes));
  out.stamp = stamp;
  return out;
}

NoteFileRead FolderSnapshot::read(const QString &id) const {
  const QString path = Entity::filePathFor(id);
  NoteFileRead out;
  if (path.isEmpty()) {
    out = NoteFileRead::at(id, QString());
  } else if (std::optional<file::ReadResult> queued = DataFolderFiles::queuedKeyRead(folder + u'/' + path)) {
    // Bytes still queued first, then those of a failed write.
    out = NoteFileRead::fromBytes(id, std::move(*queued));
  } else if (const QByteArray kept = unsaved.value(id); !kept.isEmpty()) {
    out = NoteFileRead::fromBytes(id, {file::ReadResult::Status::ok, kept});
  } else {
    out = NoteFileRead::at(id, file::resolveIn(folder, path));
  }
  out.serial = serials.value(id);
  return out;
}

Entity fullRecord(const Entity &summary, bool unsaved, Entity fresh) {
  // A record whose last write failed is newer than its file: its place in
  // the tree and its summary stay, only the layers come from the file.
  if (unsaved) {
    Entity out = summary;
    out.content = std::move(fresh.content);
    out.mindMapContent = std::move(fresh.mindMapContent);
    out.flowChartContent = std::move(fresh.flowChartContent);
    out.paint = std::move(fresh.paint);
    out.paintDamaged = fresh.paintDamaged;
    out.messages = std::move(fresh.messages);
    return out;
  }
  fresh.isOpen = summary.isOpen;
  // Renumbering puts a new sibling place into the index without
  // rewriting the note file: the newer place wins.
  if (summary.updateTime >= fresh.updateTime && summary.askParentId != fresh.askParentId) {
    fresh.askParentId = summary.askParentId;
    fresh.updateTime = summary.updateTime;
  }
  return fresh;
}

EntityPtr ExchangeSource::read() const {
  if (gone) return nullptr;
  if (loaded) return std::make_shared<Entity>(*record);
  NoteFileRead file = files.read(id);
  if (file.outcome != NoteFileRead::Outcome::read) return nullptr;
  if (!record) return std::move(file.entity);
  return std::make_shared<Entity>(fullRecord(*record, unsaved, std::move(*file.entity)));
}
