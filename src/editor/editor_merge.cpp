// Merges from the web service into the open note: each layer takes the merged
// text in place, through its own model, unless the user changed it and the
// change is not stored yet. Text is compared by node: a node stamped after the
// last text save (or kept by an earlier merge) holds the user's unsaved typing.
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/text_autosave.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"

#include <algorithm>

namespace {
// How alike two nodes' texts are: the length of their common start and end.
qsizetype likeness(const DocumentNode &a, const DocumentNode &b) {
  const auto *x = dynamic_cast<const TextNode *>(&a);
  const auto *y = dynamic_cast<const TextNode *>(&b);
  if (!x || !y) return 0;
  const QString &p = x->text()->text(), &q = y->text()->text();
  const qsizetype n = std::min(p.size(), q.size());
  qsizetype start = 0;
  while (start < n && p[start] == q[start]) ++start;
  qsizetype end = 0;
  while (end < n - start && p[p.size() - 1 - end] == q[q.size() - 1 - end]) ++end;
  return start + end;
}

}  // namespace

void EditorMachine::rememberStored(const Entity &note) {
  stored_ = {.title = note.title,
             .flow = note.flowChartContent,
             .mind = note.mindMapContent,
             .paint = note.paint,
             .width = note.width,
             .height = note.height};
}

void EditorMachine::textSaved() {
  textMark_ = MutableDocument::latestStamp();
  keptNodes_.clear();
  if (s_.note.entity) stored_.title = s_.note.entity->title;
}

bool EditorMachine::isNodeUnsaved(const MutableDocument &document, const DocumentNode &node) const {
  return document.nodeStamp(node) > textMark_ || keptNodes_.contains(node.id());
}

bool EditorMachine::mergeOpenNote(const EntityPtr &note) {
  if (!note || !note->isContentLoaded() || s_.note.isInit || !s_.note.entity || s_.note.entity->id != note->id ||
      !s_.note.documentEditor || !s_.note.composer)
    return false;
  s_.note.entity = note;
  const QString content = note->content.value_or(QStringLiteral("\n\n"));
  const bool kept = mergeText(content);
  mergeTitle(note->title);
  mergePaint(note->paint);
  mergeDiagram(EditorLayer::flow, note->flowChartContent);
  mergeDiagram(EditorLayer::mind, note->mindMapContent);
  const bool resized = note->width != stored_.width || note->height != stored_.height;
  rememberStored(*note);

  // The merge is a step of its own: an undo goes back to what the user had,
  // and the next typing opens a step after it. With a paragraph of the
  // user's kept, the save that follows is that step.
  Histories &h = s_.histories;
  const qint64 longAgo = now() - delays().mergeWindow;
  h.historyTime = std::min(h.historyTime, longAgo);
  if (!kept) {
    const std::optional<DocumentSelection> &caret = s_.note.composer->selection();
    textHistoryPush({content, caret ? TextAutosave::caretText(s_.note.documentEditor->document(), *caret)
                                    : QStringLiteral("0-0")});
    h.historyTime = std::min(h.historyTime, longAgo);
  }
  setIsCurEntityEmpty(TextAutosave::isDocumentEmpty(s_.note.documentEditor->document()));
  if (resized) {
    culPaintSize();
    notify(EditorChange::geometry);
  }
  emit noteMerged();
  return true;
}

bool EditorMachine::mergeText(const QString &content) {
  MutableDocument &live = s_.note.documentEditor->document();
  const MutableDocumentPtr merged = readStoredText(content);
  const QList<DocumentNodePtr> was = live.nodes();
  const QList<DocumentNodePtr> &is = merged->nodes();
  const auto [front, back] = commonEnds(was, is);
  const qsizetype m = was.size() - front - back, k = is.size() - front - back;
  QList<qsizetype> unsaved;
  for (qsizetype i = 0; i < m; ++i)
    if (isNodeUnsaved(live, *was[front + i])) unsaved << i;

  // Puts `with` in the place of `count` nodes from `at`, equal nodes at both ends left alone.
  auto replaceRun = [&live](qsizetype at, qsizetype count, const QList<DocumentNodePtr> &with) {
    const QList<DocumentNodePtr> run = live.nodes().mid(at, count);
    const auto [same, sameBack] = commonEnds(run, with);
    if (same + sameBack == run.size() && run.size() == with.size()) return;
    live.replaceNodesAt(int(at + same), int(count - same - sameBack), with.mid(same, with.size() - same - sameBack));
  };
  if (unsaved.isEmpty()) {
    if (m || k) live.replaceNodesAt(int(front), int(m), is.mid(front, k));
  } else {
    // Each kept node stands for one merged node, counted from the front or
    // from the back of the changed run, whichever pairs likelier texts.
    const qsizetype shift = k - m;
    qsizetype fromFront = 0, fromBack = 0;
    for (const qsizetype i : std::as_const(unsaved)) {
      if (i < k) fromFront += likeness(*was[front + i], *is[front + i]);
      if (i + shift >= 0 && i + shift < k) fromBack += likeness(*was[front + i], *is[front + i + shift]);
    }
    const qsizetype offset = fromBack > fromFront ? shift : 0;
    // The runs between kept nodes take the merged nodes between their
    // partners, the last run first so that earlier places stay.
    qsizetype liveEnd = m, mergedEnd = k;
    for (qsizetype j = unsaved.size() - 1; j >= 0; --j) {
      const qsizetype at = unsaved[j], partner = at + offset;
      const qsizetype after = std::clamp<qsizetype>(partner + 1, 0, mergedEnd);
      replaceRun(front + at + 1, liveEnd - at - 1, is.mid(front + after, mergedEnd - after));
      liveEnd = at;
      mergedEnd = std::clamp<qsizetype>(partner, 0, after);
    }
    replaceRun(front, liveEnd, is.mid(front, mergedEnd));
  }

  // The caret stays while its paragraph does.
  DocumentComposer &composer = *s_.note.composer;
  if (const std::optional<DocumentSelection> caret = composer.selection();
      caret && (!live.getNodeById(caret->base.nodeId) || !live.getNodeById(caret->extent.nodeId)))
    composer.clearSelection();

  QSet<QString> kept;
  for (const qsizetype i : std::as_const(unsaved)) kept.insert(was[front + i]->id());
  textMark_ = MutableDocument::latestStamp();
  keptNodes_ = std::move(kept);
  return !keptNodes_.isEmpty();
}

void EditorMachine::mergeTitle(const QString &title) {
  // A title typed and not saved yet stays.
  if (const auto &field = s_.note.titleController; field && field->text() == stored_.title) field->setText(title);
}

void EditorMachine::mergePaint(const QStringList &paint) {
  DrawingController *drawing = s_.note.drawingController.get();
  if (!drawing || paint == stored_.paint) return;
  // Strokes not stored yet (or one being drawn) stay; the change loop stores and sends them.
  if (drawing->isDrawing() || (isPaintEdited() && drawing->getHistoryData() != stored_.paint)) return;
  drawing->setRenderHistory(drawing->renderOffset(), drawing->renderWidth(), drawing->renderHeight(), paint);
}

void EditorMachine::mergeDiagram(EditorLayer kind, const QString &text) {
  const bool flow = kind == EditorLayer::flow;
  const auto &layer = flow ? s_.note.flowLayer : s_.note.mindLayer;
  const QString &was = flow ? stored_.flow : stored_.mind;
  if (!layer || text == was) return;
  const QString &fallback = flow ? emptyDiagramData_ : defaultMindData_;
  // "" and the layer's default text are the same diagram.
  auto plain = [&](const QString &t) { return t == fallback || t == emptyDiagramData_ ? QString() : t; };
  if (isDiagramEdited(kind)) {
    // A change the change loop has not stored yet stays.
    const std::optional<QString> live = layerData(kind);
    if (!live || plain(*live) != plain(was)) return;
  }
  const QString shown = plain(text).isEmpty() ? fallback : text;
  DiagramData data;
  try {
    data = diagram_layers::read(kind, shown);
  } catch (const std::exception &e) {
    qCWarning(lcEditor) << "merged layer" << layerName(kind) << "cannot be read; the shown one stays:" << e.what();
    return;
  }
  // The same model is emptied and loaded again: the view follows it.
  CanvasModelWriter &writer = *layer->policySet().canvasWriter().model;
  writer.removeAllComponents();
  writer.deserializeDiagram(std::move(data));
  layer->watch().loaded(layer->context().sharedModel());
  (flow ? flowSubstitute_ : mindSubstitute_).reset();
  if (flow) flowHistoryAdd(shown);
  else mindHistoryAdd(shown);
}
