/*
 * Tracks, for the open note, what was last queued for the sync service and what the service has
 * confirmed holding, part by part. Sends wait in one queue and go out one at a time through
 * pump(), and each answer comes back to answered(). A confirmed send moves the held state forward,
 * while a failed one is written into the note's unsent record in the store, to go before the next
 * exchange. The text and paint parts are compared line by line, the title and the two diagram
 * layers as wholes. Sends of a note left behind stay queued and touch only its record.
 */
#include "editor/layer_ledger.h"
#include "dataMachine/note_services.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "dataMachine/sync_service.h"
#include "editor/editor_log.h"
#include "editor/layer_text_job.h"

#include <QPointer>
#include <algorithm>

namespace {
// Splits the text into the pieces that line indexes count; a single line break stays inside its
// piece.
const QString kSep = QStringLiteral("\n\n");

// Both diagram layers share the key "layers", which holds their names and not their content.
const char *recordKey(LayerLedger::Part part) {
  switch (part) {
  case LayerLedger::Part::text: return "contents";
  case LayerLedger::Part::paint: return "paints";
  case LayerLedger::Part::title: return "title";
  case LayerLedger::Part::flow:
  case LayerLedger::Part::mind: break;
  }
  return "layers";
}

// The record with what `add` holds put in (a line part's records replace
// those of their index; a layer is named once).
void putInto(OJson &record, const char *key, const OJson &add) {
  // For example, [2,"b","a"] in the record followed by [2,"c","b"] becomes [2,"c","a"]: the newest
  // text with the oldest known service text.
  if (add.is_array() && std::string_view(key) != "layers") {
    OJson &lines = record[key];
    if (!lines.is_array()) lines = OJson::array();
    for (OJson item : add) {
      for (auto it = lines.begin(); it != lines.end();) {
        if ((*it)[0] != item[0]) {
          ++it;
          continue;
        }
        // What the service held there stays that of the first change.
        if (it->size() == 3 && item.size() == 3) item[2] = (*it)[2];
        it = lines.erase(it);
      }
      lines.push_back(std::move(item));
    }
  } else if (std::string_view(key) == "layers") {
    OJson &layers = record[key];
    if (!layers.is_array()) layers = OJson::array();
    for (const OJson &name : add)
      if (std::find(layers.begin(), layers.end(), name) == layers.end()) layers.push_back(name);
  } else {
    // The title is a plain string, so the newest one simply replaces the recorded one.
    record[key] = add;
  }
}
}  // namespace

// Only the two diagram layers are given a job here, so code that walks all entries tests the job
// pointer first. A ledger without a store hears of no merges and keeps no unsent records.
LayerLedger::LayerLedger(NoteMachine *store, QObject *parent) : QObject(parent), store_(store) {
  for (const EditorLayer layer : {EditorLayer::flow, EditorLayer::mind}) {
    LayerTextJob *job = entry(partOf(layer)).job = new LayerTextJob(this);
    connect(job, &LayerTextJob::written, this,
            [this, layer](const QByteArray &text, quint64 revision, bool unchanged, const layer_steps::Step &step) {
              emit layerWritten(layer, text, revision, unchanged, step);
    });
    connect(job, &LayerTextJob::failed, this, [this, layer](const QString &why) { emit layerNotWritten(layer, why); });
  }
  // The service's copy merged into the note's record: what it holds now is
  // the merged note, whether or not the page took the merge in place. The
  // models' revisions stay (the note file still holds what they stored).
  if (store_)
    connect(&NoteServices::of(*store_).sync(), &SyncService::openNoteMerged, this, [this](const QString &id) {
      if (id.isEmpty() || id != noteId_) return;
      if (const ConstEntityPtr note = store_->getEntityById(id); note && note->isContentLoaded()) startOver(*note);
    });
}

// Makes `note` the one the entries describe. The queue is left alone, so sends of the former note
// still go out; a cancelled job puts the former note on the waiting list while noteId_ still names
// it.
void LayerLedger::take(const Entity &note) {
  for (Entry &e : entries_) {
    if (e.job && e.job->isRunning()) {
      // A layer text under way belongs to the note as it was.
      e.job->cancel();
      waitFor(noteId_);
    }
  }
  noteId_ = note.id;
  if (!note.isContentLoaded()) return;
  // Stored revisions belong to the former note's models; a merge into the same note goes through
  // startOver() alone and keeps them.
  for (Entry &e : entries_) e.revision.reset();
  startOver(note);
}

// Sent and held start out equal, so nothing counts as changed until the note differs from this
// state.
void LayerLedger::startOver(const Entity &note) {
  for (int part = 0; part < int(entries_.size()); ++part) {
    Entry &e = entries_[size_t(part)];
    e.sent = e.held = heldBy(note, Part(part));
    e.layerSent = e.layerHeld = layerHeldBy(note, Part(part));
    e.from = part == int(Part::text) ? note.content.value_or(QString()) : QString();
    e.since.reset();
  }
}

bool LayerLedger::isWriting() const {
  for (const Entry &e : entries_)
    if (e.job && e.job->isRunning()) return true;
  return false;
}

// Only the first change after a send gets a number; later ones leave the part's place in the order
// as it was.
void LayerLedger::noticed(Part part) {
  if (!entry(part).since) entry(part).since = ++seen_;
}

// Parts with a noticed change come first, oldest change first; the rest keep the listed order.
// With paint noticed as 1 and title as 2, the result is paint, title, text, flow, mind.
QList<LayerLedger::Part> LayerLedger::inOrder() const {
  QList<Part> parts{Part::title, Part::text, Part::paint, Part::flow, Part::mind};
  std::stable_sort(parts.begin(), parts.end(), [this](Part a, Part b) {
    const std::optional<quint64> &x = entry(a).since, &y = entry(b).since;
    return x && (!y || *x < *y);
  });
  return parts;
}

// `sent` moves on at queueing, `held` only once the service answers OK. For another note the
// entries stay untouched, since they describe noteId_.
void LayerLedger::send(const QString &noteId, Part part, QStringList to, OJson record,
                       std::function<void(SyncClient::Done)> send) {
  if (noteId == noteId_) {
    entry(part).sent = to;
    entry(part).since.reset();
  }
  queue_.push_back({noteId, part, std::move(to), {}, std::move(record), std::move(send)});
}

void LayerLedger::sendLayer(const QString &noteId, Part part, QByteArray to,
                            std::function<void(SyncClient::Done)> send) {
  if (noteId == noteId_) {
    entry(part).layerSent = to;
    entry(part).since.reset();
  }
  queue_.push_back({noteId, part, {}, std::move(to), OJson(), std::move(send)});
}

// A diagram text still being written counts too, as its send may not be queued yet.
bool LayerLedger::isSending() const { return sending_ || !queue_.empty() || isWriting(); }

void LayerLedger::waitFor(const QString &noteId) {
  if (!noteId.isEmpty() && !waiting_.contains(noteId)) waiting_ << noteId;
}

// Must be called after queueing, as send() and sendLayer() start nothing themselves.
void LayerLedger::pump() {
  while (!sending_ && !queue_.empty()) {
    const Send out = std::move(queue_.front());
    queue_.pop_front();
    // A nested pump() call made while the send runs finds this set and starts no second send.
    sending_ = true;
    // 0: inside the call; 1: answered inside it; 2: the answer comes later.
    auto state = std::make_shared<int>(0);
    auto ok = std::make_shared<bool>(false);
    QPointer<LayerLedger> self(this);
    guarded(lcEditor, "sync send", [&] {
      out.send([self, state, ok, out](const QVariantMap &result) {
        if (!self) return;
        *ok = result.value(QStringLiteral("status")) == QLatin1String("OK");
        if (*state == 0) {
          *state = 1;
          // The loop below goes on with this answer, so a queue answered on the spot drains
          // without nested pump() calls.
          return;
        }
        self->sending_ = false;
        guarded(lcEditor, "sync answer", [&] { self->answered(out, *ok); });
        self->pump();
      });
    });
    // No answer yet: sending_ stays set, and the callback resumes the queue later.
    if (*state == 0) {
      *state = 2;
      return;
    }
    sending_ = false;
    answered(out, *ok);
  }
  if (isSending()) return;
  // The list is emptied before the signals go out, so an id added by a receiver waits for the next
  // round.
  const QStringList done = std::exchange(waiting_, {});
  for (const QString &id : done) emit compared(id);
}

void LayerLedger::answered(const Send &send, bool ok) {
  if (!store_) return;
  const char *key = recordKey(send.part);
  if (!ok) {
    // Sent before the note's next exchange: a line part's records, the
    // title's text, a diagram layer's name.
    OJson record = store_->unsent(send.noteId);
    if (!record.is_object()) record = OJson::object();
    if (send.part == Part::title)
      putInto(record, key, jsonutil::toStd(send.to.value(0)));
    else if (send.part == Part::flow || send.part == Part::mind)
      putInto(record, key, OJson::array({send.part == Part::flow ? "FLOW" : "MIND"}));
    else
      putInto(record, key, send.record);
    store_->setUnsent(send.noteId, record);
    return;
  }
  // The held state belongs to the open note; answers for other notes change only their stored
  // record.
  if (send.noteId == noteId_) {
    entry(send.part).held = send.to;
    entry(send.part).layerHeld = send.layerTo;
  }
  OJson record = store_->unsent(send.noteId);
  if (!record.is_object() || !record.contains(key)) return;
  // The service holds what went: it is off the record, unless a later send
  // of the part is still queued.
  for (const Send &later : queue_)
    if (later.noteId == send.noteId && later.part == send.part) return;
  // A recorded line goes only if both index and text match: after sending [3,"c"], a recorded
  // [3,"d"] stays.
  if (send.record.is_array() && send.part != Part::flow && send.part != Part::mind) {
    OJson &lines = record[key];
    // By index and text: what the service held there may be an older send's.
    auto sent = [&](const OJson &line) {
      return line.is_array() && line.size() >= 2 && std::any_of(send.record.begin(), send.record.end(),
                         [&](const OJson &s) { return s[0] == line[0] && s[1] == line[1]; });
    };
    for (auto it = lines.begin(); it != lines.end();) it = sent(*it) ? lines.erase(it) : it + 1;
    if (lines.empty()) record.erase(key);
  } else if (send.part == Part::title) {
    // A recorded title that differs from the one sent is newer or other text and stays.
    if (record[key] == jsonutil::toStd(send.to.value(0))) record.erase(key);
  } else {
    OJson &layers = record[key];
    const OJson name = send.part == Part::flow ? "FLOW" : "MIND";
    for (auto it = layers.begin(); it != layers.end();) it = *it == name ? layers.erase(it) : it + 1;
    if (layers.empty()) record.erase(key);
  }
  store_->setUnsent(send.noteId, record);
}

// Compares with `held`, not `sent`, so a change that is queued or under way but unanswered is
// recorded as well. answered() takes it off again once the service confirms it.
void LayerLedger::recordUnsent(const Entity &note) {
  if (!store_ || note.id != noteId_ || !note.isContentLoaded()) return;
  OJson record = store_->unsent(note.id);
  if (!record.is_object()) record = OJson::object();
  for (int part = 0; part < int(entries_.size()); ++part) {
    const Part p = Part(part);
    const QStringList now = heldBy(note, p);
    const Entry &e = entries_[size_t(part)];
    if (now == e.held && layerHeldBy(note, p) == e.layerHeld) continue;
    switch (p) {
    case Part::text:
    case Part::paint: putInto(record, recordKey(p), lineRecords(changesBetween(now, e.held), e.held)); break;
    case Part::title: putInto(record, recordKey(p), jsonutil::toStd(note.title)); break;
    case Part::flow: putInto(record, recordKey(p), OJson::array({"FLOW"})); break;
    case Part::mind: putInto(record, recordKey(p), OJson::array({"MIND"})); break;
    }
  }
  store_->setUnsent(note.id, record);
}

// Compares by position, so a line inserted at the top marks the following shifted lines as changed
// too. From ["a","b","x"] to ["a","c"] it gives index 1 with "c" and index 2 with a null content,
// meaning removed.
QList<QVariantMap> LayerLedger::changesBetween(const QStringList &now, const QStringList &before) {
  QList<QVariantMap> out;
  const qsizetype n = std::max(now.size(), before.size());
  for (qsizetype i = 0; i < n; ++i) {
    if (i >= before.size() || (i < now.size() && now[i] != before[i]))
      out << QVariantMap{{QStringLiteral("index"), int(i)}, {QStringLiteral("content"), now[i]}};
    else if (i >= now.size())
      out << QVariantMap{{QStringLiteral("index"), int(i)}, {QStringLiteral("content"), QVariant()}};
  }
  return out;
}

// A note without content gives an empty list, but an empty text gives one empty line. Diagram
// layers always give an empty list, as layerHeldBy() covers them.
QStringList LayerLedger::heldBy(const Entity &note, Part part) {
  switch (part) {
  case Part::text: return note.content ? note.content->split(kSep) : QStringList();
  case Part::paint: return note.paint;
  case Part::flow:
  case Part::mind: break;
  case Part::title: return {note.title};
  }
  return {};
}

// Returns a reference into `note`, so copy it if it must outlive the note; the static empty value
// serves the other parts.
const QByteArray &LayerLedger::layerHeldBy(const Entity &note, Part part) {
  static const QByteArray none;
  return part == Part::flow ? note.flowChartContent : part == Part::mind ? note.mindMapContent : none;
}

// Each record is [index, new text, former text]. Null in second place means the line was removed,
// null in third that `before` had no such line: [2,null,"x"] removes "x", [4,"n",null] adds "n".
OJson LayerLedger::lineRecords(const QList<QVariantMap> &changes, const QStringList &before) {
  OJson out = OJson::array();
  for (const QVariantMap &c : changes) {
    const QVariant content = c.value(QStringLiteral("content"));
    const int index = c.value(QStringLiteral("index")).toInt();
    out.push_back({index, content.isNull() ? OJson(nullptr) : OJson(jsonutil::toStd(content.toString())),
                   index < before.size() ? OJson(jsonutil::toStd(before[index])) : OJson(nullptr)});
  }
  return out;
}
