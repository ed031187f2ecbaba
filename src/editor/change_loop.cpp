#include "editor/change_loop.h"

#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"

#include <QDateTime>
#include <QPointer>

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
  // The note is compared once more before the controller drops its objects.
  if (editorMachine_)
    connect(editorMachine_, &EditorMachine::aboutToDropNote, this, &ChangeLoop::finalCheck, Qt::DirectConnection);
  if (editorMachine_)
    connect(editorMachine_, &EditorMachine::aboutToLeavePaint, this, &ChangeLoop::storePaint, Qt::DirectConnection);
  // A merge in place: the service holds the merged note, so only later changes go up.
  if (editorMachine_)
    connect(editorMachine_, &EditorMachine::noteMerged, this, [this] {
      if (const EntityPtr note = editorMachine_->note().entity; note && note->isContentLoaded()) takeSnapshot(*note);
    });
}

void ChangeLoop::initCurrentEntityUpdateCheck() {
  if (checkTimer_) return;
  checkTimer_ = new QTimer(this);
  checkTimer_->setInterval(kPeriodMs);
  connect(checkTimer_, &QTimer::timeout, this, &ChangeLoop::tick);
  checkTimer_->start();
}

void ChangeLoop::takeSnapshot(const Entity &note) {
  entityId = note.id;
  if (!note.isContentLoaded()) return;
  entityContent = note.content->split(kSep);
  entityFlow = note.flowChartContent;
  entityMind = note.mindMapContent;
  flowCompared_.reset();
  mindCompared_.reset();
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
    if (const EntityPtr note = heldNote()) compare(note);
  });
}

void ChangeLoop::storePaint() {
  guarded(lcEditor, "strokes before a layer switch", [this] {
    const EntityPtr note = heldNote();
    if (!note) return;
    comparePaint(note, sync_ && sync_->canSync());
    waitingCompared_ << note->id;
    pump();
  });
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
  case EditorLayer::text: compareText(note, canSync); break;
  case EditorLayer::flow: compareFlow(note, canSync); break;
  case EditorLayer::mind: compareMind(note, canSync); break;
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

void ChangeLoop::compareText(const EntityPtr &note, bool canSync) {
  if (!canSync || !note->content) return;
  const QStringList now = note->content->split(kSep);
  const QList<QVariantMap> changes = changesBetween(now, entityContent);
  if (changes.isEmpty() || sync_->isSyncing()) return;
  entityContent = now;
  const QString id = note->id;
  enqueue([this, id, changes](SyncClient::Done done) {
    sync_->updateDockLines(id, QStringLiteral("contents"), changes, std::move(done));
  });
}

void ChangeLoop::compareFlow(const EntityPtr &note, bool canSync) {
  // A layer as loaded keeps its stored text.
  if (!editorMachine_->isDiagramEdited(EditorLayer::flow)) return;
  const std::optional<quint64> revision = editorMachine_->largeDiagramRevision(EditorLayer::flow);
  if (revision && revision == flowCompared_) return;
  flowCompared_ = revision;
  const std::optional<QString> read = editorMachine_->diagramData(EditorLayer::flow);
  if (!read) return;  // the layer cannot be written: nothing to save
  const QString &data = *read;
  if (entityFlow.isEmpty() || !data.isEmpty()) {
    if (data.isEmpty() || EditorMachine::isDiagramDefault(EditorLayer::flow, data)) return;
    if (data.size() == entityFlow.size() && data == entityFlow) return;
  }
  if (!editorMachine_->mayStoreDiagram(EditorLayer::flow, data.isEmpty() ? editorMachine_->defaultDiagramData(EditorLayer::flow) : data)) return;
  note->update({.flowChartContent = data});
  if (!save(note)) {
    flowCompared_.reset();
    return;
  }
  entityFlow = data;
  editorMachine_->diagramHistoryAdd(EditorLayer::flow, data);
  if (canSync && !sync_->isSyncing()) {
    const QString id = note->id;
    enqueue([this, id, data](SyncClient::Done done) {
      sync_->updateExtra(id, QStringLiteral("flowChartContent"), data, std::move(done));
    });
  }
}

void ChangeLoop::compareMind(const EntityPtr &note, bool canSync) {
  if (!editorMachine_->isDiagramEdited(EditorLayer::mind)) return;
  const std::optional<quint64> revision = editorMachine_->largeDiagramRevision(EditorLayer::mind);
  if (revision && revision == mindCompared_) return;
  mindCompared_ = revision;
  const std::optional<QString> read = editorMachine_->diagramData(EditorLayer::mind);
  if (!read) return;
  const QString &data = *read;  // "" is exactly the default map
  if (data.size() == entityMind.size() && data == entityMind) return;
  if (data.isEmpty() && (entityMind.isEmpty() || EditorMachine::isDiagramDefault(EditorLayer::mind, entityMind))) return;
  if (!editorMachine_->mayStoreDiagram(EditorLayer::mind, data.isEmpty() ? editorMachine_->defaultDiagramData(EditorLayer::mind) : data)) return;
  note->update({.mindMapContent = data});
  if (!save(note)) {
    mindCompared_.reset();
    return;
  }
  entityMind = data;
  editorMachine_->diagramHistoryAdd(EditorLayer::mind, data);
  if (canSync && !sync_->isSyncing()) {
    const QString id = note->id;
    enqueue([this, id, data](SyncClient::Done done) {
      sync_->updateExtra(id, QStringLiteral("mindMapContent"), data, std::move(done));
    });
  }
}

bool ChangeLoop::save(const EntityPtr &note) {
  return noteMachine_ && noteMachine_->writeNote(note, NoteWrite::layer);
}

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
  if (sending_ || !queue_.empty()) return;
  const QStringList done = std::exchange(waitingCompared_, {});
  for (const QString &id : done) emit compared(id);
}
