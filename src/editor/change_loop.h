// ChangeLoop: one per process; the one path by which the open note's layers
// are stored and sent. Each layer goes the same way whatever its size: stored
// (the text by the text autosave; the strokes from the drawing; a diagram's
// text written off the window's thread by LayerTextJob, stored only when the
// layer still stands at the revision written), then what the note holds is
// compared with what the service was sent (LayerLedger) and the changes are
// queued, one send at a time in the order made.
//
// Every two seconds the tick takes every layer whose state moved, whatever
// layer is on top. A layer leaving the top (EditorMachine::layerLeaving) goes
// at once, so that its changes are sent before the next layer's; so do undo,
// redo and merges, which change the layers the tick looks at. Before the
// controller drops a note (setIsInit, reInit) and when the program ends in
// order, the note goes once more with every diagram written at once, and
// what the service has not taken yet is recorded with the note
// (LayerLedger::recordUnsent). Without a sync possible, or during a sync
// run, changes wait (recorded during a run).
//
// A tick that starts while sends or writes are out does nothing. A merge of
// the open note in place (EditorMachine::noteMerged) starts the ledger over
// from the merged note. Notes are written by the store
// (NoteMachine::writeNote), which reports a failure once per note; a failed
// write leaves the layer unstored, so the next tick tries again.
#pragma once
#include "dataMachine/entity_map.h"
#include "editor/editor_layer.h"
#include "editor/layer_ledger.h"
#include "editor/sync_client.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class EditorMachine;
class NoteMachine;
class TextAutosave;

class ChangeLoop : public QObject {
  Q_OBJECT
public:
  static constexpr int kPeriodMs = 2000;

  // Observes all three; none is owned.
  ChangeLoop(NoteMachine *noteMachine, EditorMachine *editorMachine, SyncClient *sync, QObject *parent = nullptr);

  // The text layer's writer: what it holds is written before the text is
  // compared.
  void setTextAutosave(TextAutosave *autosave);
  // Starts the periodic timer; a second call does nothing.
  void initCurrentEntityUpdateCheck();
  bool isStarted() const { return checkTimer_ && checkTimer_->isActive(); }
  // The tick's length (kPeriodMs unless set; tests shorten it).
  void setPeriod(int ms);
  int period() const { return checkTimer_ ? checkTimer_->interval() : kPeriodMs; }
  // One tick, as the timer runs it.
  void tick();
  // The closing comparison of the controller's note.
  void finalCheck();
  // One layer of the controller's note stored and its changes queued now.
  void storeLayer(EditorLayer layer);
  // Sends are out, or a diagram's text is being written (a tick now would
  // do nothing).
  bool isSending() const { return ledger_.isSending(); }
  // What each layer of the note has stored and sent.
  const LayerLedger &ledger() const { return ledger_; }

signals:
  // A comparison of that note finished (its sends included).
  void compared(const QString &id);

private:
  // The controller's note when it may be compared now (loaded, not deleted or
  // recycled), with the ledger taken for it; null otherwise.
  ConstEntityPtr heldNote();
  // The ledger starts over for the note.
  void takeNote(const Entity &note);
  // Every layer and the title of the note: stored, then its changes queued.
  void compare(const ConstEntityPtr &note, bool closing);
  // A layer's store step: the note gets the layer as it stands (a diagram
  // written on a job, or at once when closing).
  void store(const ConstEntityPtr &note, EditorLayer layer, bool closing);
  void storePaint(const ConstEntityPtr &note);
  void storeDiagram(const ConstEntityPtr &note, EditorLayer layer, bool closing);
  // A diagram's text written at that revision (unchanged: whether a job
  // found it equal to what the note holds; none: compared here), stored
  // when the note file does not hold it; `step` (a job's) leads to it from
  // the text the job compared it with, for the undo history.
  void diagramWritten(const ConstEntityPtr &note, EditorLayer layer, const QByteArray &text, quint64 revision,
                      std::optional<bool> unchanged, const layer_steps::Step &step = {});
  void layerWritten(EditorLayer layer, const QByteArray &text, quint64 revision, bool unchanged,
                    const layer_steps::Step &step);
  void layerNotWritten(EditorLayer layer, const QString &why);
  // A part's send step: what the note holds compared with what was sent.
  // False when changes wait for a sync run's end.
  bool queueChanges(const ConstEntityPtr &note, LayerLedger::Part part);

  NoteMachine *noteMachine_;
  EditorMachine *editorMachine_;
  SyncClient *sync_;
  QPointer<TextAutosave> textAutosave_;
  QTimer *checkTimer_ = nullptr;
  LayerLedger ledger_;
};
