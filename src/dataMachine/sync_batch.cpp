/*
 * Turns local notes into one sync request and the streamed answer back into notes ready to merge.
 * buildUpload makes the body and keeps, per id, what was sent; those ids then tell a batch
 * ReplyReader which returned notes to accept. As a batch reply arrives, item() filters and
 * decrypts its notes one at a time, and result() has to come after the last piece, because it
 * judges the rest of the reply and hands the kept notes over. prepareMerges works separately, on
 * notes already paired with their updates. Exceptions inside these steps become an error, a
 * malformed reply or a note without a prepared merge.
 */
#include "dataMachine/sync_batch.h"

#include "base/file.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcBatch, "dataMachine.sync", QtWarningMsg)

namespace sync_batch {

// An exception leaves body empty and sets error, but sent, bases and serials may already hold the
// earlier items, so error has to be looked at first.
Upload buildUpload(const QList<Item> &items, const NoteCipher &cipher, sync_records::Form form) {
  Upload out;
  try {
    OJson docs = OJson::array();
    for (const Item &item : items) {
      if (item.deleted) {
        docs.push_back(sync_records::deletionRecord(item.id, true));
        out.sent.insert(item.id, kDeletion);
        continue;
      }
      const EntityPtr e = item.source.read();
      // A note that cannot be read goes out as a deletion record too; the second argument tells
      // the two cases apart. Neither gets an entry in bases or serials.
      if (!e || e->status == 2) {
        docs.push_back(sync_records::deletionRecord(item.id, e != nullptr));
        out.sent.insert(item.id, kDeletion);
        continue;
      }
      docs.push_back(sync_records::uploadRecord(*e, item.isFav, cipher, form));
      // Only the outgoing record gets 0. With a local updateTime of 500 the service sees 0, while
      // sent still holds 500.
      if (item.serviceWins) docs.back()["updateTime"] = 0;
      out.sent.insert(item.id, e->updateTime);
      out.bases.insert(item.id, e);
      out.serials.insert(item.id, item.source.serial);
    }
    // The save form takes only the first record, so it expects one item. Without items it gives a
    // null value and thus an empty body, whereas the list form still sends an empty docs array.
    const OJson body = form == sync_records::Form::save ? (docs.empty() ? OJson() : docs[0]) : OJson{{"docs", std::move(docs)}};
    out.body = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
  } catch (const std::exception &e) {
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

ServiceNote serviceNote(const sync_records::ReturnedNote &n, const NoteCipher &cipher, bool *cutTitle) {
  ServiceNote out{.id = n.docId, .status = n.status, .isFav = n.isFav};
  if (cutTitle) *cutTitle = false;
  // A note of status 2 carries no update: only id, status and isFav are filled.
  if (n.status == 2) return out;
  Entity::Update &u = out.update;
  // For other statuses tags stays unset instead of becoming an empty list.
  if (n.status == 0) u.tags = n.tags;
  u.children = n.childs;
  if (n.title) u.title = Entity::boundedTitle(*n.title, cutTitle);
  u.status = n.status;
  u.isSecret = n.isSecret;
  u.askParentId = n.askParentId;
  u.bgFilePath = n.bgFilePath;
  u.mindMapContent = n.mindMapContent;
  u.flowChartContent = n.flowChartContent;
  // The summary counts only when no contents came, so an update never sets both.
  if (n.contents) u.content = cipher.convertContentToString(*n.contents);
  else if (n.summary) u.summary = cipher.convertToString(*n.summary);
  const std::optional<QString> &decrypted = u.content ? u.content : u.summary;
  if (decrypted) out.undecrypted = int(decrypted->count(NoteCipher::failMarker()));
  if (n.paints) u.paint = NoteCipher::convertPaintToData(*n.paints);
  u.parent = n.parentId;
  u.height = n.height;
  u.width = n.width;
  u.createTime = n.createTime;
  // The note's new updateTime is the service's syncTime, or this device's clock when the reply
  // gives none.
  u.updateTime = n.syncTime.value_or(Entity::nowMs());
  return out;
}

ReplyReader::ReplyReader(QHash<QString, qint64> sent, NoteCipher cipher, qint64 maxText)
    : json_(maxText), sent_(std::move(sent)), cipher_(std::move(cipher)) {
  // The callback holds this, so the reader must stay at its address while pieces arrive.
  json_.tree().detach({"data", "docs"}, [this](OJson &&j) { return item(std::move(j)); });
  json_.tree().cut({"data", "docs", "*", "title"}, kTitleBytes);
}

ReplyReader::ReplyReader(QString savedId, NoteCipher cipher, qint64 maxText)
    : json_(maxText), saved_(std::move(savedId)), cipher_(std::move(cipher)) {
  // Here data is the record itself, so nothing is detached: item() never runs and result() passes
  // the whole record to fromSaved().
  json_.tree().cut({"data", "title"}, kTitleBytes);
}

bool ReplyReader::item(OJson &&j) {
  const int position = position_++;
  // One malformed note and nothing of the reply is merged: the rest is only read.
  if (malformed_) return true;
  try {
    QString why;
    std::optional<sync_records::ReturnedNote> n = sync_records::readReturned(j, &why);
    // Frees the parsed JSON before decryption builds further copies of the note's text.
    j = OJson();
    if (!n) {
      qCWarning(lcBatch).noquote() << "returned note" << position << "is malformed:" << why;
      malformed_ = true;
      notes_.clear();
      return true;
    }
    if (!sync_records::idsAreValid(*n)) {
      qCWarning(lcBatch) << "returned note" << position << "skipped: an id that cannot name a note";
      return true;
    }
    if (!sent_.contains(n->docId)) {
      qCWarning(lcBatch) << "returned note" << position << "skipped: not sent in this batch";
      return true;
    }
    // Counted before the status check, so a note that comes first with an unknown status and then
    // with a known one counts as named twice and is dropped.
    const int named = ++named_[n->docId];
    if (named > 1) {
      // A note named twice is malformed: none of its versions is taken.
      notes_.removeIf([&](const ServiceNote &s) { return s.id == n->docId; });
      cutTitles_.removeAll(n->docId);
      return true;
    }
    if (!sync_records::knownStatus(n->status)) {
      qCWarning(lcBatch) << "returned note" << position << n->docId << "skipped: unknown status" << n->status;
      return true;
    }
    bool cut = false;
    notes_ << serviceNote(*n, cipher_, &cut);
    if (cut) cutTitles_ << n->docId;
  } catch (const std::exception &e) {
    // One note that throws spoils the whole batch, just as a malformed one does.
    qCWarning(lcBatch) << "returned note" << position << "failed while read:" << e.what();
    malformed_ = true;
    notes_.clear();
  }
  return true;
}

// Relies on result() having set out.malformed to true: each early return leaves it so, and only a
// record that passes the checks clears it. A throw from the decryption is caught in result().
void ReplyReader::fromSaved(const OJson &data, Reply &out) {
  QString why;
  const std::optional<sync_records::ReturnedNote> n = sync_records::readReturned(data, &why);
  if (!n) {
    qCWarning(lcBatch).noquote() << "the saved note is malformed:" << why;
    return;
  }
  if (!sync_records::idsAreValid(*n) || n->docId != *saved_) {
    qCWarning(lcBatch) << "the saved note skipped: another or an invalid id";
    return;
  }
  if (!sync_records::knownStatus(n->status)) {
    qCWarning(lcBatch) << "the saved note" << *saved_ << "skipped: unknown status" << n->status;
    return;
  }
  out.malformed = false;
  bool cut = false;
  out.notes << serviceNote(*n, cipher_, &cut);
  if (cut) out.cutTitles << *saved_;
}

Reply ReplyReader::result(const WebClient::RawReply &exchange) {
  Reply out;
  try {
    WebResult r = json_.result(exchange);
    // A failed request returns with malformed still false, so failure and malformed are separate
    // outcomes.
    if (!r.ok()) {
      if (json_.tooLarge(exchange)) qCWarning(lcBatch) << "the reply was refused: over the size limit";
      out.failure = std::move(r.failure);
      return out;
    }
    // Assumed malformed until the checks pass, so each early return below refuses the reply. Tags
    // or syncTime may be set by then, which is why malformed must be checked before they are used.
    out.malformed = true;
    const OJson &data = r.data;
    if (saved_) {
      fromSaved(data, out);
      return out;
    }
    if (!data.is_object()) return out;
    // Missing tags, syncTime or docs are accepted and leave their field unset or empty; a present
    // one of the wrong type refuses the reply.
    if (const auto it = data.find("tags"); it != data.end()) {
      if (!it->is_array()) return out;
      QStringList list;
      for (const OJson &t : *it) {
        if (!t.is_string()) return out;
        list << jsonutil::fromStd(t.get<std::string>());
      }
      out.tags = list;
    }
    if (const auto it = data.find("syncTime"); it != data.end()) {
      if (!it->is_number_integer()) return out;
      out.syncTime = it->get<qint64>();
    }
    if (const auto it = data.find("docs"); it != data.end() && !it->is_array()) return out;
    if (malformed_) return out;
    for (auto k = named_.cbegin(); k != named_.cend(); ++k)
      if (k.value() > 1) qCWarning(lcBatch) << "note" << k.key() << "skipped: the reply names it" << k.value() << "times";
    for (const QString &id : std::as_const(cutTitles_))
      qCWarning(lcBatch) << "note" << id << "title cut to" << Entity::kMaxTitleLength << "units";
    out.malformed = false;
    // Moves the collected notes out, so result() serves one call per reader.
    out.notes = std::move(notes_);
    out.cutTitles = std::move(cutTitles_);
  } catch (const std::exception &e) {
    qCWarning(lcBatch) << "the reply failed while read:" << e.what();
    out = Reply{.malformed = true};
  }
  return out;
}

// Gives back one note per input, in the same order, including those whose merge failed.
QList<ServiceNote> prepareMerges(QList<MergeInput> inputs, qint64 limit) {
  QList<ServiceNote> out;
  out.reserve(inputs.size());
  for (MergeInput &in : inputs) {
    ServiceNote n = std::move(in.note);
    try {
      auto p = std::make_shared<PreparedMerge>();
      p->serial = in.serial;
      p->children = in.update.children;
      if (in.base) {
        // Merges into a copy, since the base record is shared and const.
        p->merged = *in.base;
      } else {
        // A missing createTime counts as 0 in the comparison with kVersionedSince.
        const qint64 created = n.update.createTime.value_or(0);
        p->merged = Entity(created < sync_records::kVersionedSince ? QString() : QStringLiteral("2.7.0"),
                           Entity::NewArgs{.id = n.id, .parent = in.update.parent.value_or(QString())});
      }
      p->merged.update(in.update);
      std::string text = p->merged.fileText();
      // The limit itself still fits: with a limit of 100, 100 bytes are kept and 101 set tooLarge,
      // leaving bytes empty while merged stays filled.
      if (qint64(text.size()) > limit) p->tooLarge = true;
      else p->bytes = QByteArray(text.data(), qsizetype(text.size()));
      n.prepared = std::move(p);
    } catch (const std::exception &e) {
      // Merged on the window's thread instead.
      qCWarning(lcBatch) << "note" << n.id << "could not be merged ahead:" << e.what();
    }
    out << std::move(n);
  }
  return out;
}

}  // namespace sync_batch
