// LayerLedger: what each layer of the open note has stored and sent. One
// entry per layer (text, strokes, flowchart, mind map) and one for the title:
// what the service will hold once the sends queued are answered, what it
// answered for, and for a diagram the layer's revision last compared and the
// write of its text (LayerTextJob). The change loop (ChangeLoop) is its only
// user: it compares the note with the entries and queues the changes here.
//
// Sends go one at a time, in the order queued. Changes stored but not
// answered by the service (no send possible during a sync run, a failed send,
// sends still out as the note closes) are recorded with the note in the
// store (NoteMachine::setUnsent) and sent before the note's next exchange,
// also after a restart; an answer takes what it sent off the record. A
// merge of the note from the service (SyncService::openNoteMerged) starts
// the entries over from the merged note, so later changes are found against
// what the service holds, not against the note as it was before the merge.
#pragma once
#include "base/json_util.h"
#include "dataMachine/entity_map.h"
#include "diagram_editor/canvas_context/diagram_history.h"
#include "editor/editor_layer.h"
#include "editor/sync_client.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <optional>

class LayerTextJob;
class NoteMachine;

class LayerLedger : public QObject {
  Q_OBJECT
public:
  // The title's entry beside the layers'.
  enum class Part { text, paint, flow, mind, title };
  static Part partOf(EditorLayer layer) { return Part(int(layer)); }

  struct Entry {
    // Paragraphs, stroke records or the title (one line): what the service
    // holds once the sends queued are answered, and what it answered for.
    QStringList sent, held;
    // The same of a diagram layer: its text (UTF-8).
    QByteArray layerSent, layerHeld;
    // The note's text `sent` was split from or last found equal to (the
    // text's entry): a text equal to it holds the paragraphs sent.
    QString from;
    // A diagram layer's revision last compared (stored and queued, or found
    // as the note holds it), and the write of its text (none for the others).
    std::optional<quint64> revision;
    LayerTextJob *job = nullptr;
    // When a change not sent yet was first seen (the ledger's count), so
    // that waiting changes go in the order made.
    std::optional<quint64> since;
  };

  explicit LayerLedger(NoteMachine *store, QObject *parent = nullptr);

  // Starts over for a note: what it holds counts as sent. A write of a
  // layer's text under way is dropped.
  void take(const Entity &note);
  const QString &noteId() const { return noteId_; }
  Entry &entry(Part part) { return entries_[size_t(part)]; }
  const Entry &entry(Part part) const { return entries_[size_t(part)]; }
  // A diagram layer's text is being written.
  bool isWriting() const;

  // A change of the part waits to be sent (kept from the first time seen).
  void noticed(Part part);
  // The parts with changes waiting, in the order first seen, then the
  // others (the title first).
  QList<Part> inOrder() const;
  // Queues a send of the note's part: `to` is what the service holds after
  // it; `record` what it carries in the note's unsent record (a line part's
  // change records, else none).
  void send(const QString &noteId, Part part, QStringList to, OJson record,
            std::function<void(SyncClient::Done)> send);
  // The same for a diagram layer's text.
  void sendLayer(const QString &noteId, Part part, QByteArray to, std::function<void(SyncClient::Done)> send);
  // Starts the next sends; when none is out and no text is being written,
  // tells compared() for every note waiting.
  void pump();
  void waitFor(const QString &noteId);
  bool isSending() const;

  // What of the note is stored but not held by the service, recorded with
  // it (an empty record clears it).
  void recordUnsent(const Entity &note);

  // The changes between two lists: a new or changed entry by index, null
  // for an entry that no longer exists.
  static QList<QVariantMap> changesBetween(const QStringList &now, const QStringList &before);
  // Change records as the unsent record keeps them: [index, text or null,
  // what `before` held there or null].
  static OJson lineRecords(const QList<QVariantMap> &changes, const QStringList &before);
  // What a note holds of a part, as the entries keep it (none of a diagram
  // layer: layerHeldBy).
  static QStringList heldBy(const Entity &note, Part part);
  static const QByteArray &layerHeldBy(const Entity &note, Part part);

signals:
  // A comparison of that note finished (its sends included).
  void compared(const QString &id);
  // A diagram layer's text was written (LayerTextJob::written, with the undo
  // step from the text it was compared with) or could not be.
  void layerWritten(EditorLayer layer, const QByteArray &text, quint64 revision, bool unchanged,
                    const layer_steps::Step &step);
  void layerNotWritten(EditorLayer layer, const QString &why);

private:
  struct Send {
    QString noteId;
    Part part;
    QStringList to;
    QByteArray layerTo;
    OJson record;
    std::function<void(SyncClient::Done)> send;
  };
  void answered(const Send &send, bool ok);
  // What the note holds counts as sent and held by the service.
  void startOver(const Entity &note);

  NoteMachine *store_;
  QString noteId_;
  std::array<Entry, 5> entries_;
  quint64 seen_ = 0;
  std::deque<Send> queue_;
  bool sending_ = false;
  QStringList waiting_;
};
