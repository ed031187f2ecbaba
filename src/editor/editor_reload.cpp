// Large diagram layers loaded again off the window's thread: the text of an
// undo, a redo or a merge is read and keyed on a job (as a note's layers are
// before it opens), and the window's thread enters the records in one step
// when they come back. Each layer has at most one request under way; a newer
// request, an edit of the layer or another note drops it.
#include "base/guarded.h"
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "editor/diagram_layers.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/layer_text_job.h"
#include "diagram_editor/policy/layer_policy_set.h"

#include <string>
#include <tuple>

// A layer text read on a job: its records keyed for the model, or why it is
// not a diagram.
struct LayerReadResult {
  QByteArray text;  // an undo entry's, as made on the job
  std::optional<CanvasModel::Keyed> data;
  std::string error;
};

namespace {
// Many records are freed on a job: one by one they would hold the window's thread.
void freeOffThread(std::shared_ptr<LayerReadResult> read) {
  if (!read || !read->data) return;
  jobs::start({.pool = jobs::Pool::noteRead, .runWhenCancelled = true}, [read = std::move(read)](jobs::Job &) mutable {
    read->data.reset();
  });
}

// Texts and histories a large layer's request held, let go on a job: the
// last holder of a large text hands its pages back, which takes a while.
void dropOffThread(QByteArray text, DiagramHistory before, DiagramHistory after, QByteArray known) {
  auto held = std::make_shared<std::tuple<QByteArray, DiagramHistory, DiagramHistory, QByteArray>>(
      std::move(text), std::move(before), std::move(after), std::move(known));
  jobs::start({.pool = jobs::Pool::noteRead, .runWhenCancelled = true},
              [held = std::move(held)](jobs::Job &) mutable { held.reset(); });
}
}  // namespace

bool EditorMachine::isLargeReload(EditorLayer kind, qsizetype textChars) const {
  const DiagramEditorContext *context = diagramContext(kind);
  return textChars >= diagram_layers::kLargeTextChars || (context && context->canvasModel().isLarge());
}

bool EditorMachine::sameDiagram(EditorLayer kind, const QByteArray &a, const QByteArray &b) const {
  const QByteArray &fallback = defaultDiagramData(kind);
  auto plain = [&](const QByteArray &t) { return t == fallback || t == emptyDiagramData_ ? QByteArray() : t; };
  const QByteArray x = plain(a), y = plain(b);
  return x.isSharedWith(y) || (x.size() == y.size() && x == y);
}

void EditorMachine::startReload(EditorLayer kind, Reload reload) {
  const auto &layer = diagramLayer(kind);
  LayerReloads &slot = reloads(kind);
  reload.ticket = ++lastReloadTicket_;
  reload.revision = layer->watch().revision();
  reload.step = Reload::Step::read;
  const quint64 ticket = reload.ticket;
  const QByteArray text = reload.text;
  // An undo entry's text is patched here, off the window's thread.
  const DiagramHistory history = reload.entry >= 0 ? reload.historyAfter : DiagramHistory();
  const int entry = reload.entry;
  QPointer<EditorMachine> self(this);
  reload.token = jobs::start(
      {.pool = jobs::Pool::noteRead, .context = this},
      std::function<std::shared_ptr<LayerReadResult>(jobs::Job &)>([kind, text, history, entry](jobs::Job &job) {
        auto out = std::make_shared<LayerReadResult>();
        try {
          out->text = entry >= 0 ? history.at(entry) : text;
          out->data = CanvasModel::key(diagram_layers::read(kind, out->text));
          CanvasModel::place(*out->data);
        } catch (const std::exception &e) {
          out->error = e.what();
        }
        // A request dropped meanwhile frees its records here.
        if (job.isCancelled()) out->data.reset();
        return out;
      }),
      std::function<void(std::shared_ptr<LayerReadResult>)>([self, kind, ticket](std::shared_ptr<LayerReadResult> read) {
        if (self) self->reloadRead(kind, ticket, read);
        freeOffThread(std::move(read));
      }));
  slot.pending = std::move(reload);
}

void EditorMachine::reloadRead(EditorLayer kind, quint64 ticket, const std::shared_ptr<LayerReadResult> &read) {
  guarded(lcEditor, "large layer read", [&] {
    LayerReloads &slot = reloads(kind);
    if (!slot.pending || slot.pending->ticket != ticket || slot.pending->step != Reload::Step::read) return;
    dropStaleReload(kind);
    if (!slot.pending) return;
    Reload done = std::move(*slot.pending);
    slot.pending.reset();
    Histories &h = s_.histories;
    auto &list = kind == EditorLayer::flow ? h.flowHistoryList : h.mindHistoryList;
    auto &index = kind == EditorLayer::flow ? h.flowHistoryIndex : h.mindHistoryIndex;
    auto &stamp = kind == EditorLayer::flow ? h.flowHistoryTime : h.mindHistoryTime;
    if (done.entry >= 0) {
      done.text = read->text;
      // The entry shown is the one held whole, as made on the job.
      if (read->data && list.isSharedWith(done.historyAfter) && index == done.entry)
        list.moveAnchor(done.entry, done.text);
    }
    if (!read->data) {
      if (done.merge) {
        qCWarning(lcEditor) << "merged layer" << layerName(kind) << "cannot be read; the shown one stays:"
                            << read->error.c_str();
        // The merged text never showed: its history entry goes again.
        if (list.isSharedWith(done.historyAfter)) {
          list = done.historyBefore;
          index = done.indexBefore;
          stamp = done.stampBefore;
        }
      } else {
        qCWarning(lcEditor) << "layer" << layerName(kind) << "not reloaded:" << read->error.c_str();
      }
      return;
    }
    const auto &layer = diagramLayer(kind);
    enterLayer(kind, *read);
    if (done.merge) {
      layer->watch().loaded(layer->context().sharedModel());
      substitute(kind).reset();
      slot.known.emplace(layer->watch().revision(), done.text);
      return;
    }
    layer->policySet().canvasWriter().state->setEditorType(kind == EditorLayer::flow ? QStringLiteral("FlowChart")
                                                                                    : QStringLiteral("MindMap"));
    layer->watch().markChanged();
    QByteArray knownBefore = slot.known ? std::move(slot.known->second) : QByteArray();
    slot.known.emplace(layer->watch().revision(), done.text);
    // The note the undo was asked for, as the controller holds it now.
    const ConstEntityPtr note = s_.note.entity && done.note && s_.note.entity->id == done.note->id ? s_.note.entity : done.note;
    storeDiagramText(kind, note, done.text);
    notify(EditorChange::history);
    dropOffThread(std::move(done.text), std::move(done.historyBefore), std::move(done.historyAfter),
                  std::move(knownBefore));
  });
}

void EditorMachine::enterLayer(EditorLayer kind, LayerReadResult &read) {
  const auto &layer = diagramLayer(kind);
  CanvasModelWriter &writer = *layer->policySet().canvasWriter().model;
  writer.removeAllComponents();
  writer.deserializeDiagram(std::move(*read.data));
  read.data.reset();
}

void EditorMachine::supersedeReload(EditorLayer kind) {
  LayerReloads &slot = reloads(kind);
  settleMerge(kind);
  if (!slot.pending) return;
  slot.pending->token.cancel();
  // A merge read under way counts as entered: the undo after it steps from its entry.
  if (slot.pending->merge) substitute(kind).reset();
  slot.pending.reset();
}

void EditorMachine::dropStaleReload(EditorLayer kind) {
  LayerReloads &slot = reloads(kind);
  const auto &layer = diagramLayer(kind);
  if (!slot.pending || !layer || layer->watch().revision() == slot.pending->revision) return;
  Reload stale = std::move(*slot.pending);
  slot.pending.reset();
  stale.token.cancel();
  if (stale.step == Reload::Step::compare) {
    if (slot.compareJob) slot.compareJob->cancel();
    keepLocal(kind);
    return;
  }
  // The layer still shows what it showed before the request: so does the history.
  Histories &h = s_.histories;
  auto &list = kind == EditorLayer::flow ? h.flowHistoryList : h.mindHistoryList;
  if (!list.isSharedWith(stale.historyAfter)) return;
  list = stale.historyBefore;
  (kind == EditorLayer::flow ? h.flowHistoryIndex : h.mindHistoryIndex) = stale.indexBefore;
  (kind == EditorLayer::flow ? h.flowHistoryTime : h.mindHistoryTime) = stale.stampBefore;
}

void EditorMachine::forgetReloads() {
  for (LayerReloads *slot : {&flowReloads_, &mindReloads_}) {
    if (slot->pending) slot->pending->token.cancel();
    if (slot->compareJob) slot->compareJob->cancel();
    slot->pending.reset();
    slot->known.reset();
    slot->keptAt.reset();
  }
}

void EditorMachine::settleMerge(EditorLayer kind) {
  LayerReloads &slot = reloads(kind);
  if (!slot.pending || slot.pending->step != Reload::Step::compare) return;
  const Reload waiting = std::move(*slot.pending);
  slot.pending.reset();
  if (slot.compareJob) slot.compareJob->cancel();
  const std::optional<QByteArray> live = layerData(kind);
  if (live && sameDiagram(kind, *live, waiting.was)) applyMerge(kind, waiting.text);
  else keepLocal(kind);
}

void EditorMachine::keepLocal(EditorLayer kind) {
  const auto &layer = diagramLayer(kind);
  if (layer) reloads(kind).keptAt = layer->watch().revision();
}

void EditorMachine::decideMerge(EditorLayer kind, const QByteArray &text, const QByteArray &was) {
  const auto &layer = diagramLayer(kind);
  LayerReloads &slot = reloads(kind);
  // The layer as the request under way leaves it: an undo's text, changed;
  // a merged text, as loaded.
  const bool undoing = slot.pending && !slot.pending->merge;
  const bool edited = undoing || (!slot.pending && layer->watch().isChanged());
  if (edited) {
    // A change the change loop has not stored yet stays.
    std::optional<bool> same;
    const bool large = layer->context().canvasModel().isLarge();
    if (undoing)
      same = sameDiagram(kind,
                         slot.pending->entry >= 0 ? slot.pending->historyAfter.at(slot.pending->entry)
                                                  : slot.pending->text,
                         was);
    else if (large && slot.known && slot.known->first == layer->watch().revision())
      same = sameDiagram(kind, slot.known->second, was);
    else if (large) {
      // A large layer holds no default: it is the same only as a text of its own.
      if (sameDiagram(kind, QByteArray(), was)) return keepLocal(kind);
      // Its text is written and compared on a job.
      if (!slot.compareJob) {
        slot.compareJob = new LayerTextJob(this);
        connect(slot.compareJob, &LayerTextJob::written, this,
                [this, kind](const QByteArray &t, quint64 r, bool u) { compared(kind, t, r, u); });
        connect(slot.compareJob, &LayerTextJob::failed, this, [this, kind](const QString &why) { notCompared(kind, why); });
      }
      Reload waiting{.step = Reload::Step::compare, .merge = true, .text = text, .was = was,
                     .onTop = s_.layers.mode == kind, .revision = layer->watch().revision()};
      waiting.ticket = ++lastReloadTicket_;
      slot.pending = std::move(waiting);
      slot.compareJob->start(layer, was);
      return;
    } else {
      const std::optional<QByteArray> live = layerData(kind);
      same = live && sameDiagram(kind, *live, was);
    }
    if (!*same) return keepLocal(kind);
  }
  applyMerge(kind, text);
}

void EditorMachine::compared(EditorLayer kind, const QByteArray &text, quint64 revision, bool unchanged) {
  guarded(lcEditor, "merged layer compared", [&] {
    LayerReloads &slot = reloads(kind);
    if (!slot.pending || slot.pending->step != Reload::Step::compare) return;
    const Reload waiting = std::move(*slot.pending);
    slot.pending.reset();
    if (revision != waiting.revision) return keepLocal(kind);
    if (unchanged) return applyMerge(kind, waiting.text);
    keepLocal(kind);
    // A layer that left the top meanwhile was not stored as it left: it is now.
    const auto &layer = diagramLayer(kind);
    const ConstEntityPtr &note = s_.note.entity;
    if (!waiting.onTop || s_.layers.mode == kind || !note || layer->watch().isStored()) return;
    storeDiagramText(kind, note, text, revision);
  });
}

void EditorMachine::notCompared(EditorLayer kind, const QString &why) {
  guarded(lcEditor, "merged layer not compared", [&] {
    LayerReloads &slot = reloads(kind);
    if (!slot.pending || slot.pending->step != Reload::Step::compare) return;
    slot.pending.reset();
    qCWarning(lcEditor) << "layer" << layerName(kind) << "cannot be written:" << why;
    keepLocal(kind);
  });
}

void EditorMachine::applyMerge(EditorLayer kind, const QByteArray &text) {
  const bool flow = kind == EditorLayer::flow;
  const auto &layer = diagramLayer(kind);
  const QByteArray &fallback = flow ? emptyDiagramData_ : defaultMindData_;
  const QByteArray shown = sameDiagram(kind, text, QByteArray()) ? fallback : text;
  if (isLargeReload(kind, shown.size())) {
    supersedeReload(kind);
    Histories &h = s_.histories;
    Reload reload{.merge = true, .text = shown};
    reload.historyBefore = flow ? h.flowHistoryList : h.mindHistoryList;
    reload.indexBefore = flow ? h.flowHistoryIndex : h.mindHistoryIndex;
    reload.stampBefore = flow ? h.flowHistoryTime : h.mindHistoryTime;
    // The entry goes in now, as it would with the text entered: an undo
    // meanwhile steps from it.
    diagramHistoryAdd(kind, shown);
    reload.historyAfter = flow ? h.flowHistoryList : h.mindHistoryList;
    startReload(kind, std::move(reload));
    return;
  }
  DiagramData data;
  try {
    data = diagram_layers::read(kind, shown);
  } catch (const std::exception &e) {
    qCWarning(lcEditor) << "merged layer" << layerName(kind) << "cannot be read; the shown one stays:" << e.what();
    return;
  }
  supersedeReload(kind);
  // The same model is emptied and loaded again: the view follows it.
  CanvasModelWriter &writer = *layer->policySet().canvasWriter().model;
  writer.removeAllComponents();
  writer.deserializeDiagram(std::move(data));
  layer->watch().loaded(layer->context().sharedModel());
  substitute(kind).reset();
  diagramHistoryAdd(kind, shown);
}
