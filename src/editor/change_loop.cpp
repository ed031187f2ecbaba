#include "editor/change_loop.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/layer_text_job.h"
#include "editor/text_autosave.h"

#include <algorithm>

namespace {
using Part = LayerLedger::Part;

const QByteArray &heldText(const Entity &note, EditorLayer layer) {
  return layer == EditorLayer::mind ? note.mindMapContent : note.flowChartContent;
}

bool same(const QStringList &a, const QStringList &b) {
  if (a.isSharedWith(b)) return true;
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!a[i].isSharedWith(b[i]) && a[i] != b[i]) return false;
  return true;
}
}  // namespace

ChangeLoop::ChangeLoop(NoteMachine *noteMachine, EditorMachine *editorMachine, SyncClient *sync, QObject *parent)
    : QObject(parent), noteMachine_(noteMachine), editorMachine_(editorMachine), sync_(sync),
      ledger_(noteMachine, this) {
  connect(&ledger_, &LayerLedger::compared, this, &ChangeLoop::compared);
  connect(&ledger_, &LayerLedger::layerWritten, this, &ChangeLoop::layerWritten);
  connect(&ledger_, &LayerLedger::layerNotWritten, this, &ChangeLoop::layerNotWritten);
  if (!editorMachine_) return;
  // The note goes once more before the controller drops its objects.
  connect(editorMachine_, &EditorMachine::aboutToDropNote, this, &ChangeLoop::finalCheck, Qt::DirectConnection);
  connect(editorMachine_, &EditorMachine::layerLeaving, this, &ChangeLoop::storeLayer, Qt::DirectConnection);
  // A merge in place: the service holds the merged note, so only later changes go up.
  connect(editorMachine_, &EditorMachine::noteMerged, this, [this] {
    if (const ConstEntityPtr note = editorMachine_->note().entity; note && note->isContentLoaded()) takeNote(*note);
    ledger_.pump();
  });
}

void ChangeLoop::setTextAutosave(TextAutosave *autosave) { textAutosave_ = autosave; }

void ChangeLoop::setPeriod(int ms) {
  if (!checkTimer_) {
    checkTimer_ = new QTimer(this);
    connect(checkTimer_, &QTimer::timeout, this, &ChangeLoop::tick);
  }
  checkTimer_->setInterval(std::max(1, ms));
}

void ChangeLoop::initCurrentEntityUpdateCheck() {
  if (isStarted()) return;
  if (!checkTimer_) setPeriod(kPeriodMs);
  checkTimer_->start();
}

void ChangeLoop::tick() {
  guarded(lcEditor, "change loop tick", [this] {
    if (isSending() || !noteMachine_ || !editorMachine_) return;
    ConstEntityPtr note = noteMachine_->state().currentEntity;
    if (!note) return;
    if (!note->isContentLoaded()) {
      note = noteMachine_->getEntityDetailById(note->id);
      if (!note || !note->isContentLoaded()) return;
    }
    if (noteMachine_->state().deletedList.contains(note->id) || noteMachine_->state().recycleList.contains(note->id)) return;
    if (note->id != ledger_.noteId()) {
      takeNote(*note);
      return;
    }
    // The layers compared are the controller's: only while it holds this note.
    const ConstEntityPtr &held = editorMachine_->note().entity;
    if (editorMachine_->note().isInit || !held || held->id != note->id) return;
    compare(held, false);
  });
}

ConstEntityPtr ChangeLoop::heldNote() {
  if (!editorMachine_) return nullptr;
  const ConstEntityPtr note = editorMachine_->note().entity;
  if (!note || !note->isContentLoaded()) return nullptr;
  if (noteMachine_ &&
      (noteMachine_->state().deletedList.contains(note->id) || noteMachine_->state().recycleList.contains(note->id)))
    return nullptr;
  if (note->id != ledger_.noteId()) takeNote(*note);
  return note;
}

void ChangeLoop::takeNote(const Entity &note) {
  ledger_.take(note);
  // The note file holds the strokes as they stand.
  if (const auto &drawing = editorMachine_->note().drawingController)
    ledger_.entry(Part::paint).revision = drawing->editCount();
}

void ChangeLoop::finalCheck() {
  guarded(lcEditor, "closing comparison", [this] {
    const ConstEntityPtr note = heldNote();
    if (!note) return ledger_.pump();
    compare(note, true);
    // Sends still out, or changes waiting for a sync run: kept with the note.
    if (sync_ && sync_->canSync()) ledger_.recordUnsent(*note);
  });
}

void ChangeLoop::storeLayer(EditorLayer layer) {
  guarded(lcEditor, "layer leaving the top", [&] {
    const ConstEntityPtr note = heldNote();
    if (!note) return;
    store(note, layer, false);
    queueChanges(note, LayerLedger::partOf(layer));
    ledger_.waitFor(note->id);
    ledger_.pump();
  });
}

void ChangeLoop::compare(const ConstEntityPtr &note, bool closing) {
  for (const EditorLayer layer : {EditorLayer::text, EditorLayer::paint, EditorLayer::flow, EditorLayer::mind})
    store(note, layer, closing);
  bool waiting = false;
  for (const Part part : ledger_.inOrder()) waiting = !queueChanges(note, part) || waiting;
  if (waiting) ledger_.recordUnsent(*note);
  ledger_.waitFor(note->id);
  ledger_.pump();
}

void ChangeLoop::store(const ConstEntityPtr &note, EditorLayer layer, bool closing) {
  switch (layer) {
  case EditorLayer::text:
    // The autosave writes the text it holds for the note now.
    if (textAutosave_ && textAutosave_->hasPending(note->id)) textAutosave_->flush();
    break;
  case EditorLayer::paint: storePaint(note); break;
  case EditorLayer::flow:
  case EditorLayer::mind: storeDiagram(note, layer, closing); break;
  }
}

void ChangeLoop::storePaint(const ConstEntityPtr &note) {
  const auto drawing = editorMachine_->note().drawingController;
  // Strokes as loaded stay as stored (empty items and all) until the user draws.
  if (!drawing || !editorMachine_->isPaintEdited()) return;
  // Finished strokes move into the deep layer once drawing has paused three
  // whole seconds; the comparison goes on (a stroke in progress included).
  const qint64 end = drawing->lastDrawTime();
  if (end > 0 && (editorMachine_->now() - end) / 1000 >= 3 && drawing->historyCenter().size() > 5)
    drawing->updateHistoryFromCenter();
  const QStringList now = drawing->getHistoryData();
  // Equal counts compare only the last record.
  LayerLedger::Entry &entry = ledger_.entry(Part::paint);
  const QStringList &before = note->paint;
  if (entry.revision == drawing->editCount() && now.size() == before.size() &&
      (now.isEmpty() || now.last() == before.last()))
    return;
  // A failed write keeps the file's revision: the next tick stores again.
  if (noteMachine_->saveEditedEntity(note, {.paint = now}, NoteWrite::layer)) entry.revision = drawing->editCount();
}

void ChangeLoop::storeDiagram(const ConstEntityPtr &note, EditorLayer layer, bool closing) {
  // A layer as loaded keeps its stored text.
  if (!editorMachine_->isDiagramEdited(layer)) return;
  LayerLedger::Entry &entry = ledger_.entry(LayerLedger::partOf(layer));
  const std::optional<quint64> revision = editorMachine_->diagramRevision(layer);
  if (!revision || revision == entry.revision) return;
  if (closing) {
    // Written here, at once: a write under way is dropped.
    entry.job->cancel();
    const std::optional<QByteArray> text = editorMachine_->diagramData(layer);
    if (text) diagramWritten(note, layer, *text, *revision, std::nullopt);
    return;
  }
  // A write under way finishes (a stale one starts over when it comes back).
  if (!entry.job->isRunning()) entry.job->start(editorMachine_->diagramLayer(layer), heldText(*note, layer));
}

void ChangeLoop::diagramWritten(const ConstEntityPtr &note, EditorLayer layer, const QByteArray &text, quint64 revision,
                                std::optional<bool> unchanged, const layer_steps::Step &step) {
  LayerLedger::Entry &entry = ledger_.entry(LayerLedger::partOf(layer));
  const QByteArray &stored = heldText(*note, layer);
  // "" and the default are one; a map that only looks like the default stays the user's.
  const QByteArray plain = text == editorMachine_->defaultDiagramData(layer) ? QByteArray() : text;
  // A job compared the text already; one written here is compared now.
  const bool holds = unchanged.value_or(plain.size() == stored.size() && plain == stored) ||
                     (plain.isEmpty() && diagram_layers::isDefault(layer, stored));
  if (holds) {
    // Held in memory after a failed write: written again.
    if (!editorMachine_->diagramLayer(layer)->watch().isStored() && !noteMachine_->writeNote(note, NoteWrite::layer))
      return;
    entry.revision = revision;
    editorMachine_->diagramStored(layer, revision);
    return;
  }
  if (!editorMachine_->storeDiagramText(layer, note, plain, revision)) return;
  entry.revision = revision;
  editorMachine_->diagramHistoryAdd(layer, heldText(*note, layer), step);
}

void ChangeLoop::layerWritten(EditorLayer layer, const QByteArray &text, quint64 revision, bool unchanged,
                              const layer_steps::Step &step) {
  guarded(lcEditor, "layer written", [&] {
    const ConstEntityPtr note = editorMachine_ ? editorMachine_->note().entity : nullptr;
    const bool held = note && note->id == ledger_.noteId() && note->isContentLoaded();
    if (held && editorMachine_->isDiagramEdited(layer) && editorMachine_->diagramRevision(layer) == revision) {
      diagramWritten(note, layer, text, revision, unchanged, step);
      queueChanges(note, LayerLedger::partOf(layer));
    } else if (held && layer != editorMachine_->layers().mode && editorMachine_->isDiagramEdited(layer)) {
      // A layer off the top changed while its text was written: written anew
      // at once (one on top waits for the next tick).
      storeDiagram(note, layer, false);
    }
    ledger_.pump();
  });
}

void ChangeLoop::layerNotWritten(EditorLayer layer, const QString &why) {
  guarded(lcEditor, "layer not written", [&] {
    qCWarning(lcEditor) << "layer" << layerName(layer) << "cannot be written:" << why;
    // As a layer that cannot be written at once: nothing to store at this revision.
    if (const std::optional<quint64> revision = editorMachine_ ? editorMachine_->diagramRevision(layer) : std::nullopt)
      ledger_.entry(LayerLedger::partOf(layer)).revision = revision;
    ledger_.pump();
  });
}

bool ChangeLoop::queueChanges(const ConstEntityPtr &note, Part part) {
  LayerLedger::Entry &entry = ledger_.entry(part);
  // The text the paragraphs were last taken from: not split again while the note holds it.
  if (part == Part::text && note->content) {
    if (note->content->isSharedWith(entry.from)) return true;
    if (*note->content == entry.from) {
      entry.from = *note->content;
      return true;
    }
    // A change waits while no sync is possible: the text is not split into paragraphs.
    if (!sync_ || !sync_->canSync()) {
      ledger_.noticed(part);
      return true;
    }
  }
  const QStringList now = LayerLedger::heldBy(*note, part);
  const QByteArray &layerNow = LayerLedger::layerHeldBy(*note, part);
  if (part == Part::text && same(now, entry.sent)) entry.from = note->content.value_or(QString());
  if (same(now, entry.sent) &&
      (layerNow.isSharedWith(entry.layerSent) || (layerNow.size() == entry.layerSent.size() && layerNow == entry.layerSent)))
    return true;
  // What the note file does not hold yet waits for its store.
  if (part == Part::paint && editorMachine_->note().drawingController &&
      entry.revision != editorMachine_->note().drawingController->editCount())
    return true;
  if (const EditorLayer layer = EditorLayer(int(part)); part != Part::title && isDiagramLayer(layer) &&
      editorMachine_->isDiagramEdited(layer) && !editorMachine_->diagramLayer(layer)->watch().isStored())
    return true;
  // Changes wait for a sync that is possible, and for a sync run's end.
  ledger_.noticed(part);
  if (!sync_ || !sync_->canSync()) return true;
  if (sync_->isSyncing()) return false;
  const QString id = note->id;
  switch (part) {
  case Part::text:
  case Part::paint: {
    const QList<QVariantMap> changes = LayerLedger::changesBetween(now, entry.sent);
    OJson record = LayerLedger::lineRecords(changes, entry.sent);
    const QString kind = part == Part::text ? QStringLiteral("contents") : QStringLiteral("paints");
    ledger_.send(id, part, now, std::move(record), [this, id, kind, changes](SyncClient::Done done) {
      sync_->updateDockLines(id, kind, changes, std::move(done));
    });
    if (part == Part::text) entry.from = note->content.value_or(QString());
    break;
  }
  case Part::title: {
    const QString value = now.value(0);
    ledger_.send(id, part, now, OJson(), [this, id, value](SyncClient::Done done) {
      sync_->updateExtra(id, QStringLiteral("title"), value, std::move(done));
    });
    break;
  }
  case Part::flow:
  case Part::mind: {
    const QString key = part == Part::flow ? QStringLiteral("flowChartContent") : QStringLiteral("mindMapContent");
    ledger_.sendLayer(id, part, layerNow, [this, id, key, layerNow](SyncClient::Done done) {
      sync_->updateExtra(id, key, layerNow, std::move(done));
    });
    break;
  }
  }
  return true;
}
