#include "editor/change_loop.h"

#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/layer_text_job.h"

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>

namespace {
const QString kSep = QStringLiteral("\n\n");

// Change records between two lists: a new or changed entry by index, null for
// an entry that no longer exists.
QList<QVariantMap> changesBetween(const QStringList &now, const QStringList &before) {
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
}  // namespace

ChangeLoop::ChangeLoop(NoteMachine *noteMachine, EditorMachine *editorMachine, SyncClient *sync, QObject *parent)
    : QObject(parent), noteMachine_(noteMachine), editorMachine_(editorMachine), sync_(sync),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  for (const EditorLayer kind : {EditorLayer::flow, EditorLayer::mind}) {
    LayerTextJob *job = large(kind).job = new LayerTextJob(this);
    connect(job, &LayerTextJob::written, this, [this, kind](const QString &text, quint64 revision, bool unchanged) {
      layerWritten(kind, text, revision, unchanged);
    });
    connect(job, &LayerTextJob::failed, this, [this, kind](const QString &why) { layerNotWritten(kind, why); });
  }
  // A large diagram layer leaving the top unstored is stored by the loop.
  if (editorMachine_) editorMachine_->setLeftLayerStore(this);
  // The note is compared once more before the controller drops its objects.
  if (editorMachine_)
    connect(editorMachine_, &EditorMachine::aboutToDropNote, this, &ChangeLoop::finalCheck, Qt::DirectConnection);
  if (editorMachine_) {
    connect(editorMachine_, &EditorMachine::aboutToLeavePaint, this, &ChangeLoop::storePaint, Qt::DirectConnection);
    connect(editorMachine_, &EditorMachine::aboutToLeaveText, this, &ChangeLoop::sendText, Qt::DirectConnection);
  }
  // A merge in place: the service holds the merged note, so only later changes go up.
  if (editorMachine_)
    connect(editorMachine_, &EditorMachine::noteMerged, this, [this] {
      if (const EntityPtr note = editorMachine_->note().entity; note && note->isContentLoaded()) takeSnapshot(*note);
      pump();
    });
}

void ChangeLoop::initCurrentEntityUpdateCheck() {
  if (checkTimer_) return;
  checkTimer_ = new QTimer(this);
  checkTimer_->setInterval(kPeriodMs);
  connect(checkTimer_, &QTimer::timeout, this, &ChangeLoop::tick);
  checkTimer_->start();
}

void ChangeLoop::dropLayerText() {
  for (LargeLayer *layer : {&flow_, &mind_}) {
    if (!layer->job->isRunning()) continue;
    layer->job->cancel();
    if (const QString id = std::exchange(layer->note, QString()); !waitingCompared_.contains(id)) waitingCompared_ << id;
  }
}

bool ChangeLoop::isWritingLayer() const { return flow_.job->isRunning() || mind_.job->isRunning(); }

void ChangeLoop::takeSnapshot(const Entity &note) {
  // A layer text under way belongs to the note as it was.
  dropLayerText();
  // Layers another note left are that note's (its closing comparison wrote them).
  if (note.id != entityId) flow_.left = mind_.left = textLeft_ = false;
  entityId = note.id;
  if (!note.isContentLoaded()) return;
  entityContent = note.content->split(kSep);
  entityFlow = note.flowChartContent;
  entityMind = note.mindMapContent;
  flow_.compared.reset();
  mind_.compared.reset();
  entityTitle = note.title;
  entityPaint = note.paint;
}

void ChangeLoop::tick() {
  guarded(lcEditor, "change loop tick", [this] {
    if (isSending() || !noteMachine_ || !editorMachine_) return;
    EntityPtr note = noteMachine_->currentEntity();
    if (!note) return;
    if (!note->isContentLoaded()) {
      note = noteMachine_->getEntityDetailById(note->id);
      if (!note || !note->isContentLoaded()) return;
    }
    if (noteMachine_->deletedList().contains(note->id) || noteMachine_->recycleList().contains(note->id)) return;
    if (note->id != entityId) {
      takeSnapshot(*note);
      return;
    }
    // The layers compared are the controller's: only while it holds this note.
    if (editorMachine_->note().isInit || !editorMachine_->note().entity || editorMachine_->note().entity->id != note->id) return;
    compare(editorMachine_->note().entity);
  });
}

EntityPtr ChangeLoop::heldNote() {
  if (!editorMachine_) return nullptr;
  const EntityPtr note = editorMachine_->note().entity;
  if (!note || !note->isContentLoaded()) return nullptr;
  if (noteMachine_ &&
      (noteMachine_->deletedList().contains(note->id) || noteMachine_->recycleList().contains(note->id)))
    return nullptr;
  if (note->id != entityId) takeSnapshot(*note);
  return note;
}

void ChangeLoop::finalCheck() {
  guarded(lcEditor, "closing comparison", [this] {
    // A write under way is dropped: the layer is written here, at once.
    dropLayerText();
    const EntityPtr note = heldNote();
    // Left layers included: nothing is owed after this comparison.
    const auto noneLeft = qScopeGuard([this] { flow_.left = mind_.left = false; });
    if (!note) return pump();
    closing_ = true;
    compare(note);
    closing_ = false;
  });
}

void ChangeLoop::storePaint() {
  guarded(lcEditor, "strokes before a layer switch", [this] { compareLeaving(EditorLayer::paint); });
}

void ChangeLoop::sendText() {
  guarded(lcEditor, "text before a layer switch", [this] { compareLeaving(EditorLayer::text); });
}

bool ChangeLoop::compareLeaving(EditorLayer layer) {
  const EntityPtr note = heldNote();
  if (!note) return false;
  const bool canSync = sync_ && sync_->canSync();
  switch (layer) {
  case EditorLayer::paint: comparePaint(note, canSync); break;
  case EditorLayer::text: textLeft_ = !compareText(note, canSync); break;
  case EditorLayer::flow:
  case EditorLayer::mind: compareDiagram(note, layer, canSync); break;
  }
  waitingCompared_ << note->id;
  pump();
  return true;
}

bool ChangeLoop::storeLeftLayer(EditorLayer kind) {
  bool taken = false;
  guarded(lcEditor, "layer leaving the top", [&] {
    if (closing_ || !editorMachine_ || !editorMachine_->isDiagramEdited(kind)) return;
    const auto &objects = kind == EditorLayer::flow ? editorMachine_->note().flowLayer : editorMachine_->note().mindLayer;
    if (objects->watch().isStored()) return;
    const EntityPtr note = heldNote();
    if (!note) return;
    const std::optional<quint64> revision = editorMachine_->largeDiagramRevision(kind);
    if (!revision) {
      // A small layer is compared at once, as a tick would: written, an undo
      // entry, and sent before the next layer's changes.
      taken = compareLeaving(kind);
      return;
    }
    LargeLayer &layer = large(kind);
    layer.left = true;
    taken = true;
    // A write under way finishes (a stale one starts over when it comes back);
    // a revision compared already has nothing more to store.
    if (!layer.job->isRunning() && revision != layer.compared) startLayerText(note, kind);
    settleLeft(kind);
  });
  return taken;
}

void ChangeLoop::settleLeft(EditorLayer kind) {
  LargeLayer &layer = large(kind);
  if (layer.left && !layer.job->isRunning() && layer.compared == editorMachine_->largeDiagramRevision(kind))
    layer.left = false;
}

void ChangeLoop::compare(const EntityPtr &note) {
  const bool canSync = sync_ && sync_->canSync();
  if (note->title != entityTitle && !(sync_ && sync_->isSyncing())) {
    entityTitle = note->title;
    if (canSync) {
      const QString id = note->id, title = note->title;
      enqueue([this, id, title](SyncClient::Done done) {
        sync_->updateExtra(id, QStringLiteral("title"), title, std::move(done));
      });
    }
  }
  switch (editorMachine_->layers().mode) {
  case EditorLayer::paint: comparePaint(note, canSync); break;
  case EditorLayer::text: textLeft_ = !compareText(note, canSync); break;
  case EditorLayer::flow: compareFlow(note, canSync); break;
  case EditorLayer::mind: compareMind(note, canSync); break;
  }
  if (textLeft_ && editorMachine_->layers().mode != EditorLayer::text) textLeft_ = !compareText(note, canSync);
  // Large layers that left the top before the note held them.
  for (const EditorLayer kind : {EditorLayer::flow, EditorLayer::mind}) {
    if (kind == editorMachine_->layers().mode || !large(kind).left) continue;
    compareDiagram(note, kind, canSync);
    settleLeft(kind);
  }
  waitingCompared_ << note->id;
  pump();
}

void ChangeLoop::comparePaint(const EntityPtr &note, bool canSync) {
  const auto drawing = editorMachine_->note().drawingController;
  // Strokes as loaded stay as stored (empty items and all) until the user draws.
  if (!drawing || !editorMachine_->isPaintEdited()) return;
  // Finished strokes move into the deep layer once drawing has paused three
  // whole seconds; the comparison goes on (a stroke in progress included).
  const qint64 end = drawing->lastDrawTime();
  if (end > 0 && (clock_() - end) / 1000 >= 3 && drawing->historyCenter().size() > 5)
    drawing->updateHistoryFromCenter();
  const QStringList now = drawing->getHistoryData();
  // Equal counts compare only the last record.
  if (now.size() == entityPaint.size() && (now.isEmpty() || now.last() == entityPaint.last())) return;
  const QList<QVariantMap> changes = changesBetween(now, entityPaint);
  if (changes.isEmpty()) return;
  note->update({.paint = now});
  if (!save(note)) return;
  entityPaint = now;
  if (canSync) {
    const QString id = note->id;
    enqueue([this, id, changes](SyncClient::Done done) {
      sync_->updateDockLines(id, QStringLiteral("paints"), changes, std::move(done));
    });
  }
}

bool ChangeLoop::compareText(const EntityPtr &note, bool canSync) {
  // Without a sync, or during a run, the changes wait (not even compared).
  if (!canSync || sync_->isSyncing()) return false;
  if (!note->content) return true;
  const QStringList now = note->content->split(kSep);
  const QList<QVariantMap> changes = changesBetween(now, entityContent);
  if (changes.isEmpty()) return true;
  entityContent = now;
  const QString id = note->id;
  enqueue([this, id, changes](SyncClient::Done done) {
    sync_->updateDockLines(id, QStringLiteral("contents"), changes, std::move(done));
  });
  return true;
}

void ChangeLoop::compareFlow(const EntityPtr &note, bool canSync) {
  compareDiagram(note, EditorLayer::flow, canSync);
}

void ChangeLoop::compareMind(const EntityPtr &note, bool canSync) {
  compareDiagram(note, EditorLayer::mind, canSync);
}

void ChangeLoop::compareDiagram(const EntityPtr &note, EditorLayer kind, bool canSync) {
  // A layer as loaded keeps its stored text.
  if (!editorMachine_->isDiagramEdited(kind)) return;
  std::optional<quint64> &compared = large(kind).compared;
  const std::optional<quint64> revision = editorMachine_->largeDiagramRevision(kind);
  if (revision && revision == compared) return;
  if (revision && !closing_) {
    // Written off the window's thread; stored when the text comes back.
    if (!large(kind).job->isRunning()) startLayerText(note, kind);
    return;
  }
  compared = revision;
  const std::optional<QString> read = editorMachine_->diagramData(kind);
  if (!read) return;  // the layer cannot be written: nothing to save
  storeDiagram(note, kind, *read, canSync, std::nullopt);
}

void ChangeLoop::startLayerText(const EntityPtr &note, EditorLayer kind) {
  LargeLayer &layer = large(kind);
  layer.note = note->id;
  layer.job->start(kind == EditorLayer::flow ? editorMachine_->note().flowLayer : editorMachine_->note().mindLayer,
                   kind == EditorLayer::flow ? entityFlow : entityMind);
}

void ChangeLoop::storeDiagram(const EntityPtr &note, EditorLayer kind, const QString &data, bool canSync,
                              std::optional<quint64> revision) {
  const bool flow = kind == EditorLayer::flow;
  QString &before = flow ? entityFlow : entityMind;
  std::optional<quint64> &compared = large(kind).compared;
  // A text written on a job was compared with the snapshot there.
  const bool same = !revision && data.size() == before.size() && data == before;
  if (flow) {
    if (entityFlow.isEmpty() || !data.isEmpty()) {
      if (data.isEmpty() || EditorMachine::isDiagramDefault(kind, data)) return;
      if (same) return editorMachine_->diagramStored(kind, revision);
    }
  } else {
    // "" is exactly the default map.
    if (same) return editorMachine_->diagramStored(kind, revision);
    if (data.isEmpty() && (entityMind.isEmpty() || EditorMachine::isDiagramDefault(kind, entityMind))) return;
  }
  if (!editorMachine_->mayStoreDiagram(kind, data.isEmpty() ? editorMachine_->defaultDiagramData(kind) : data)) return;
  if (flow) note->update({.flowChartContent = data});
  else note->update({.mindMapContent = data});
  if (!save(note)) {
    compared.reset();
    return;
  }
  editorMachine_->diagramStored(kind, revision);
  before = data;
  editorMachine_->diagramHistoryAdd(kind, data);
  if (canSync && !sync_->isSyncing()) {
    const QString id = note->id;
    const QString key = flow ? QStringLiteral("flowChartContent") : QStringLiteral("mindMapContent");
    enqueue([this, id, key, data](SyncClient::Done done) { sync_->updateExtra(id, key, data, std::move(done)); });
  }
}

void ChangeLoop::layerWritten(EditorLayer kind, const QString &text, quint64 revision, bool unchanged) {
  guarded(lcEditor, "large layer written", [&] {
    LargeLayer &layer = large(kind);
    const QString id = std::exchange(layer.note, QString());
    const EntityPtr note = editorMachine_ ? editorMachine_->note().entity : nullptr;
    const bool held = note && note->id == id && id == entityId && note->isContentLoaded();
    if (held && editorMachine_->largeDiagramRevision(kind) == revision) {
      layer.compared = revision;
      if (unchanged) editorMachine_->diagramStored(kind, revision);
      else {
        const QString data = text == editorMachine_->defaultDiagramData(kind) ? QString() : text;
        storeDiagram(note, kind, data, sync_ && sync_->canSync(), revision);
      }
    } else if (held && layer.left && kind != editorMachine_->layers().mode &&
               editorMachine_->largeDiagramRevision(kind)) {
      // A left layer changed while its text was written: written anew at once.
      startLayerText(note, kind);
    }
    // Otherwise the layer changed again, or the note went: the next tick
    // writes it anew.
    settleLeft(kind);
    if (!waitingCompared_.contains(id)) waitingCompared_ << id;
    pump();
  });
}

void ChangeLoop::layerNotWritten(EditorLayer kind, const QString &why) {
  guarded(lcEditor, "large layer not written", [&] {
    LargeLayer &layer = large(kind);
    const QString id = std::exchange(layer.note, QString());
    qCWarning(lcEditor) << "layer" << layerName(kind) << "cannot be written:" << why;
    // As when it is written at once: a layer that cannot be written leaves nothing to store.
    layer.left = false;
    if (!waitingCompared_.contains(id)) waitingCompared_ << id;
    pump();
  });
}

bool ChangeLoop::save(const EntityPtr &note) {
  return noteMachine_ && noteMachine_->writeNote(note, NoteWrite::layer);
}

bool ChangeLoop::isSending() const { return sending_ || !queue_.empty() || isWritingLayer(); }

void ChangeLoop::enqueue(std::function<void(SyncClient::Done)> send) { queue_.push_back(std::move(send)); }

void ChangeLoop::pump() {
  while (!sending_ && !queue_.empty()) {
    auto send = std::move(queue_.front());
    queue_.pop_front();
    sending_ = true;
    // 0: inside the call; 1: answered inside it; 2: the answer comes later.
    auto state = std::make_shared<int>(0);
    QPointer<ChangeLoop> self(this);
    guarded(lcEditor, "sync send", [&] {
      send([self, state](const QVariantMap &) {
        if (!self) return;
        if (*state == 0) {
          *state = 1;
          return;
        }
        self->sending_ = false;
        self->pump();
      });
    });
    if (*state == 0) {
      *state = 2;
      return;
    }
    sending_ = false;
  }
  if (sending_ || !queue_.empty() || isWritingLayer()) return;
  const QStringList done = std::exchange(waitingCompared_, {});
  for (const QString &id : done) emit compared(id);
}
