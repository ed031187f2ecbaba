// The three undo histories of the open note: text snapshots pushed by the
// autosave, diagram entries pushed by the change loop (kept as the records
// that differ between them, see DiagramHistory). Pushes within the
// merge window of the last stamp overwrite the current entry.
#include "editor/diagram_layers.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/note_read.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <algorithm>
#include <typeinfo>

namespace {
constexpr int kTextCapacity = 50;
constexpr int kDiagramCapacity = 20;

// One push into a history; `same` tells whether a new entry equals the last.
template <typename T, typename Same>
void push(QList<T> &list, int &index, qint64 &stamp, const T &entry, int capacity, qint64 now, int window,
          Same same) {
  if (now - stamp < window) {
    if (list.isEmpty()) list.append(entry);
    else list[qBound(0, index, int(list.size()) - 1)] = entry;
    return;
  }
  if (index < list.size() - 1) list.erase(list.begin() + index + 1, list.end());
  if (list.size() >= capacity) list.removeFirst();
  if (list.isEmpty() || !same(entry, list.last())) {
    list.append(entry);
    stamp = now;
  }
  index = int(list.size()) - 1;
}
// Same kind and content, ids aside. Only paragraphs and list items are
// compared; other kinds always count as different.
bool sameContent(const DocumentNode &a, const DocumentNode &b) {
  const std::type_info &kind = typeid(a);
  if (kind != typeid(b) || (kind != typeid(ParagraphNode) && kind != typeid(ListItemNode))) return false;
  const auto &x = static_cast<const TextNode &>(a);
  const auto &y = static_cast<const TextNode &>(b);
  if (*x.text() != *y.text() || x.metadata() != y.metadata()) return false;
  if (kind != typeid(ListItemNode)) return true;
  const auto &p = static_cast<const ListItemNode &>(a);
  const auto &q = static_cast<const ListItemNode &>(b);
  return p.type() == q.type() && p.indent() == q.indent() && p.index() == q.index() && p.isCheck() == q.isCheck();
}
// A diagram layer's history: its entries, the current one and the last stamp.
struct DiagramTrack {
  DiagramHistory &list;
  int &index;
  qint64 &stamp;
};
DiagramTrack diagramHistory(EditorMachine::Histories &h, EditorLayer layer) {
  if (layer == EditorLayer::flow) return {h.flowHistoryList, h.flowHistoryIndex, h.flowHistoryTime};
  return {h.mindHistoryList, h.mindHistoryIndex, h.mindHistoryTime};
}
// Whether `entry` differs from entry i of the history; a step from entry i
// as held tells without comparing the texts.
bool differsFrom(const DiagramHistory &list, qsizetype i, const QByteArray &entry, const layer_steps::Step &step) {
  if (list.startsAt(i, step))
    return step.records ? !step.records->empty() || step.from.size() != entry.size() : step.from != entry;
  return list.at(i) != entry;
}
// push() for a diagram history, whose entries are held as the records that
// differ between them: the entry the layer shows stays the one held whole.
// `step` leads to the entry from the current one when it starts there.
void pushDiagram(DiagramTrack h, const QByteArray &entry, const layer_steps::Step &step, qint64 now, int window) {
  if (now - h.stamp < window) {
    if (h.list.isEmpty()) h.list.append(entry);
    else h.list.replace(qBound(0, h.index, int(h.list.size()) - 1), entry, step);
    return;
  }
  if (h.index < h.list.size() - 1) h.list.truncateAfter(h.index);
  if (h.list.size() >= kDiagramCapacity) h.list.removeFirst();
  if (h.list.isEmpty() || differsFrom(h.list, h.list.size() - 1, entry, step)) {
    h.list.append(entry, step);
    h.stamp = now;
  }
  h.index = int(h.list.size()) - 1;
}
bool isDiagram(EditorLayer layer) { return isDiagramLayer(layer); }
// One step back (by -1) or forth (+1); false at either end.
bool stepIndex(int &index, qsizetype size, int by) {
  if (by < 0 ? index <= 0 : index >= size - 1) return false;
  index += by;
  return true;
}
}  // namespace

void EditorMachine::textHistoryPush(const TextHistoryEntry &entry) {
  Histories &h = s_.histories;
  push(h.historyList, h.historyIndex, h.historyTime, entry, kTextCapacity, now(), delays().mergeWindow,
       [](const TextHistoryEntry &a, const TextHistoryEntry &b) { return a.cont == b.cont; });
}

void EditorMachine::historyAdd(const QString &cont, const QString &posi) { textHistoryPush({cont, posi}); }

void EditorMachine::endTextStep() {
  emit textStepEnding();
  // As if stamped a whole merge window ago: the next push opens a new entry.
  s_.histories.historyTime = std::min(s_.histories.historyTime, now() - delays().mergeWindow);
}

void EditorMachine::historyUndo(EditorLayer layer) { historyStep(layer, -1); }
void EditorMachine::historyRedo(EditorLayer layer) { historyStep(layer, 1); }

void EditorMachine::historyStep(EditorLayer layer, int by) {
  if (layer == EditorLayer::text) {
    Histories &h = s_.histories;
    if (!stepIndex(h.historyIndex, h.historyList.size(), by)) return;
    h.historyTime = now();
  } else if (isDiagram(layer)) {
    // A merge waiting for its comparison goes first; a read the layer
    // changed since is dropped.
    settleMerge(layer);
    dropStaleReload(layer);
    DiagramTrack h = diagramHistory(s_.histories, layer);
    const int from = h.index;
    const qint64 stampFrom = h.stamp;
    const DiagramHistory listBefore = h.list;
    if (!stepIndex(h.index, h.list.size(), by)) return;
    h.stamp = now();
    if (layer == EditorLayer::flow) {
      if (FlowPolicySet *flow = flowPolicySet()) flow->hideComponentOption();
    } else if (MindPolicySet *mind = mindPolicySet()) {
      mind->hideComponentOption();
    }
    const std::optional<Reload> &before = reloads(layer).pending;
    const quint64 ticket = before ? before->ticket : 0;
    // What the layer shows: the history before the first of a run of steps under way.
    const DiagramHistory listFrom = before && !before->merge ? before->historyBefore : listBefore;
    const int indexFrom = before && !before->merge ? before->indexBefore : from;
    const qint64 stampBefore = before && !before->merge ? before->stampBefore : stampFrom;
    historyChange(layer, s_.note.entity);
    if (std::optional<Reload> &started = reloads(layer).pending; started && started->ticket != ticket) {
      started->historyBefore = listFrom;
      started->indexBefore = indexFrom;
      started->stampBefore = stampBefore;
    }
    return;
  } else {
    return;
  }
  historyChange(layer, s_.note.entity);
}

void EditorMachine::historyChange(EditorLayer layer, const ConstEntityPtr &note) {
  if (isDiagram(layer)) {
    DiagramTrack h = diagramHistory(s_.histories, layer);
    if (h.index < 0 || h.index >= h.list.size()) return;
    // The entry the layer is to show becomes the one held whole; a large
    // one is made on the job that reads it (and held when it is read).
    const auto &shown = layer == EditorLayer::flow ? s_.note.flowLayer : s_.note.mindLayer;
    if (shown && isLargeReload(layer, h.list.textSize(h.index))) {
      settleMerge(layer);
      supersedeReload(layer);
      Reload reload{.note = note, .entry = h.index};
      reload.historyBefore = reload.historyAfter = h.list;
      reload.indexBefore = h.index;
      reload.stampBefore = h.stamp;
      startReload(layer, std::move(reload));
      return;
    }
    h.list.moveAnchor(h.index);
    resetDiagram(layer, note, h.list.at(h.index));
    return;
  }
  if (layer != EditorLayer::text) return;
  if (!note || s_.histories.historyIndex < 0 || s_.histories.historyIndex >= s_.histories.historyList.size()) return;
  const TextHistoryEntry entry = s_.histories.historyList[s_.histories.historyIndex];
  applyTextSnapshot(note, markdown::deserializeMarkdownToDocument(stepText(entry.cont)));
  const MutableDocument &document = s_.note.documentEditor->document();
  // "<node index>-<offset>": a caret only when both parse and the node exists.
  const QStringList parts = entry.posi.split(u'-');
  bool okIndex = false, okOffset = false;
  const int nodeIndex = parts.size() == 2 ? parts[0].toInt(&okIndex) : -1;
  const int offset = parts.size() == 2 ? parts[1].toInt(&okOffset) : -1;
  if (okIndex && okOffset && offset >= 0 && nodeIndex >= 0 && nodeIndex < document.nodeCount()) {
    const DocumentPosition at{document.getNodeAt(nodeIndex)->id(), TextNodePosition(offset, TextAffinity::downstream)};
    s_.requests.historySelection = DocumentSelection::collapsed(at);
  }
  refresh({.what = EditorChange::history});
  saveEntity(note, {.content = entry.cont}, NoteWrite::text);
  textSaved();
}

QString EditorMachine::stepText(const QString &cont) const {
  // The opened text is read as it was opened; a saved one ends with the
  // blank line every block is written with, which is no paragraph of its own.
  if (cont == s_.histories.openedText) return note_read::textToOpen(cont);
  return cont.endsWith(QLatin1String("\n\n")) ? cont.chopped(2) : cont;
}

std::pair<qsizetype, qsizetype> EditorMachine::commonEnds(const QList<DocumentNodePtr> &was,
                                                          const QList<DocumentNodePtr> &is) {
  const qsizetype common = std::min(was.size(), is.size());
  qsizetype front = 0;
  while (front < common && sameContent(*was[front], *is[front])) ++front;
  qsizetype back = 0;
  while (back < common - front && sameContent(*was[was.size() - 1 - back], *is[is.size() - 1 - back])) ++back;
  return {front, back};
}

void EditorMachine::applyTextSnapshot(const ConstEntityPtr &note, const MutableDocumentPtr &snapshot) {
  if (!s_.note.documentEditor || !s_.note.composer) {
    reInitEditor(note, snapshot);
    return;
  }
  s_.note.composer->clearSelection();
  s_.note.composer->composerPreferences().clearStyles();
  MutableDocument &live = s_.note.documentEditor->document();
  const QList<DocumentNodePtr> &was = live.nodes();
  const QList<DocumentNodePtr> &is = snapshot->nodes();
  const auto [front, back] = commonEnds(was, is);
  if (front + back == was.size() && was.size() == is.size()) return;
  live.replaceNodesAt(int(front), int(was.size() - front - back), is.mid(front, is.size() - front - back));
}

void EditorMachine::diagramHistoryAdd(EditorLayer layer, const QByteArray &json, const layer_steps::Step &step) {
  if (json.isEmpty() || !isDiagram(layer)) return;
  dropStaleReload(layer);
  DiagramTrack h = diagramHistory(s_.histories, layer);
  if (h.index >= 0 && h.index < h.list.size() && !differsFrom(h.list, h.index, json, step)) return;
  pushDiagram(h, json, step, now(), delays().mergeWindow);
}

bool EditorMachine::resetDiagram(EditorLayer kind, const ConstEntityPtr &note, const std::optional<QByteArray> &data) {
  if (!isDiagram(kind)) return false;
  const QByteArray json = data.value_or(defaultDiagramData(kind));
  const bool flow = kind == EditorLayer::flow;
  const auto &layer = diagramLayer(kind);
  // The empty flowchart or the default map is read at once, whatever the layer held.
  if (layer && data && isLargeReload(kind, json.size())) {
    // Read on a job; the rest follows when it comes in (reloadRead).
    settleMerge(kind);
    supersedeReload(kind);
    DiagramTrack h = diagramHistory(s_.histories, kind);
    Reload reload{.note = note, .text = json};
    reload.historyBefore = reload.historyAfter = h.list;
    reload.indexBefore = h.index;
    reload.stampBefore = h.stamp;
    startReload(kind, std::move(reload));
    return false;
  }
  if (layer) {
    // The same model is emptied and loaded again: the view follows it.
    DiagramData data;
    try {
      data = diagram_layers::read(kind, json);
    } catch (const std::exception &e) {
      qCWarning(lcEditor) << "layer" << layerName(kind) << "not reloaded:" << e.what();
      return false;
    }
    supersedeReload(kind);
    CanvasWriter &writer = layer->policySet().canvasWriter();
    writer.model->removeAllComponents();
    writer.model->deserializeDiagram(std::move(data));
    writer.state->setEditorType(flow ? QStringLiteral("FlowChart") : QStringLiteral("MindMap"));
    layer->watch().markChanged();
  }
  const bool written = storeDiagramText(kind, note, json);
  notify(EditorChange::history);
  return written;
}
