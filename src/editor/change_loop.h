// ChangeLoop: one per process. Every two seconds it compares the open note
// with the loop's snapshot of it: the title, and the layer on top (text
// paragraphs, strokes, or the diagram's text). The text, the strokes and a
// small diagram layer are compared once more as their layer leaves the top;
// text left with changes it could not send then (no sync, a sync run) is
// compared by every tick until they are sent. Changed strokes and diagrams
// are written into the note file (a diagram change also becomes an undo
// entry); changes go to the sync client one send at a time, in the order made.
//
// A tick that starts while sends of an earlier one are still out does
// nothing. A merge of the open note in place (EditorMachine::noteMerged) makes
// the merged note the snapshot. Before the controller drops a note (setIsInit, reInit) and when the
// program ends in order, the note is compared once more; that comparison
// writes at once, even while sends are out, and its sends queue behind.
// Notes are written by the store (NoteMachine::writeNote), which reports a
// failure once per note; a failed write keeps the snapshot, so the next tick
// tries again. A diagram layer of many components is compared only after its
// revision moved (EditorMachine::largeDiagramRevision), and its text is
// written off the window's thread (LayerTextJob, one per diagram layer): a
// tick starts the write, the text is stored when it comes back, and only when
// the layer still stands as it was copied (otherwise the next tick writes it
// anew). Such a layer that leaves the top before the note holds it is handed
// to the loop (storeLeftLayer): written the same way at once, and compared by
// every tick until it is stored, although no longer on top. The closing
// comparison drops such writes and writes those layers at once.
#pragma once
#include "dataMachine/entity_map.h"
#include "editor/editor_layer.h"
#include "editor/sync_client.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

class EditorMachine;
class LayerTextJob;
class NoteMachine;

class ChangeLoop : public QObject {
  Q_OBJECT
public:
  using Clock = std::function<qint64()>;
  static constexpr int kPeriodMs = 2000;

  // Observes all three; none is owned.
  ChangeLoop(NoteMachine *noteMachine, EditorMachine *editorMachine, SyncClient *sync, QObject *parent = nullptr);

  // Starts the periodic timer; a second call does nothing.
  void initCurrentEntityUpdateCheck();
  bool isStarted() const { return checkTimer_ != nullptr; }
  // One tick, as the timer runs it.
  void tick();
  // The closing comparison of the controller's note.
  void finalCheck();
  // The strokes of the controller's note, compared and stored now (the
  // drawing layer leaves the top).
  void storePaint();
  // The text of the controller's note, compared now (the text layer leaves the
  // top): its changed paragraphs are sent before the next layer's changes.
  void sendText();
  // A diagram layer of the controller's note leaves the top: true when the
  // loop stores it (a small layer compared now, or a large layer the note
  // does not hold yet, whose store the loop takes over, started now); false
  // when the caller writes it itself.
  bool storeLeftLayer(EditorLayer kind);
  // Sends are out, or a large layer's text is being written (a tick now
  // would do nothing).
  bool isSending() const;
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // The snapshot: what was last saved or sent for note entityId.
  QString entityId;
  QStringList entityContent;
  QStringList entityPaint;
  QString entityFlow;
  QString entityMind;
  QString entityTitle;

signals:
  // A comparison of that note finished (its sends included).
  void compared(const QString &id);

private:
  void takeSnapshot(const Entity &note);
  // The controller's note when it may be compared now (loaded, not deleted or
  // recycled), with the snapshot taken for it; null otherwise.
  EntityPtr heldNote();
  void compare(const EntityPtr &note);
  // One layer of the held note compared now, as it leaves the top, and its
  // sends started; false when no note is held.
  bool compareLeaving(EditorLayer layer);
  void comparePaint(const EntityPtr &note, bool canSync);
  // Sends the paragraphs changed since the snapshot; false when changes may be
  // left to send (no sync possible, or a sync run under way).
  bool compareText(const EntityPtr &note, bool canSync);
  void compareFlow(const EntityPtr &note, bool canSync);
  void compareMind(const EntityPtr &note, bool canSync);
  void compareDiagram(const EntityPtr &note, EditorLayer kind, bool canSync);
  // Starts writing a large layer's text for the note (no write under way).
  void startLayerText(const EntityPtr &note, EditorLayer kind);
  // Stores a diagram layer's text (revision: the layer's state a job wrote,
  // found there to differ from the snapshot; none: the layer as it stands),
  // makes it an undo entry and sends it.
  void storeDiagram(const EntityPtr &note, EditorLayer kind, const QString &data, bool canSync,
                    std::optional<quint64> revision);
  void layerWritten(EditorLayer kind, const QString &text, quint64 revision, bool unchanged);
  void layerNotWritten(EditorLayer kind, const QString &why);
  void dropLayerText();
  bool save(const EntityPtr &note);
  void enqueue(std::function<void(SyncClient::Done)> send);
  void pump();
  void finishComparison(const QString &id);

  NoteMachine *noteMachine_;
  EditorMachine *editorMachine_;
  SyncClient *sync_;
  Clock clock_;
  QTimer *checkTimer_ = nullptr;
  std::deque<std::function<void(SyncClient::Done)>> queue_;
  bool sending_ = false;
  // A large diagram layer of the snapshot's note: the revision last compared
  // (saved or unchanged), the write of its text and the note it is for, and
  // whether it left the top before the note held it.
  struct LargeLayer {
    std::optional<quint64> compared;
    LayerTextJob *job = nullptr;
    QString note;
    bool left = false;
  };
  LargeLayer &large(EditorLayer kind) { return kind == EditorLayer::mind ? mind_ : flow_; }
  bool isWritingLayer() const;
  // A left layer stored at the revision it stands at needs the loop no more.
  void settleLeft(EditorLayer kind);
  LargeLayer flow_, mind_;
  QStringList waitingCompared_;
  bool closing_ = false;
  // The text left the top with changes not sent yet: every comparison sends
  // them, whatever layer is on top, until they are out.
  bool textLeft_ = false;
};
