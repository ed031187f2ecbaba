// Merges from the web service into the open note: each layer takes the merged
// text in place, through its own model, unless the user changed it and the
// change is not stored yet. Text is compared by node: a node stamped after the
// last text save (or kept by an earlier merge) holds the user's unsaved typing.
#include "base/release_in_slices.h"
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/note_read.h"
#include "editor/text_autosave.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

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

// The chunks ("\n\n" apart, as the markdown reader splits a text) around the
// change from one stored text to another, with two unchanged chunks on each
// side: their place and number in the first text, and both texts of them.
// None where a table or a code fence could make one node of several chunks.
struct ChangedChunks {
  qsizetype first = 0, count = 0, total = 0;
  QString was, now;
};

std::optional<ChangedChunks> changedChunks(const QString &was, const QString &now) {
  const QLatin1String separator("\n\n");
  for (const QString *text : {&was, &now})
    if (text->startsWith(u'|') || text->contains(QLatin1String("\n\n|")) || text->contains(QLatin1String("```")))
      return std::nullopt;
  const qsizetype shortest = std::min(was.size(), now.size());
  const qsizetype head = std::mismatch(was.begin(), was.begin() + shortest, now.begin()).first - was.begin();
  qsizetype tail = 0;
  while (tail < shortest - head && was[was.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
  // Where the chunks of the first text start, the separators found left to right.
  QList<qsizetype> starts{0};
  for (qsizetype at = was.indexOf(separator); at >= 0; at = was.indexOf(separator, at + 2)) starts << at + 2;
  auto chunkOf = [&](qsizetype position) { return std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1; };
  ChangedChunks out;
  out.total = starts.size();
  out.first = std::max<qsizetype>(0, chunkOf(head) - 2);
  const qsizetype last = std::min(out.total - 1, chunkOf(std::max(head, was.size() - tail - 1)) + 2);
  out.count = last - out.first + 1;
  const qsizetype from = starts[out.first];
  const qsizetype wasEnd = last + 1 < out.total ? starts[last + 1] - 2 : was.size();
  const qsizetype nowEnd = wasEnd + now.size() - was.size();
  // The second text must split at the same separator after the change.
  if (wasEnd < was.size()) {
    qsizetype at = now.indexOf(separator, from);
    while (at >= 0 && at < nowEnd) at = now.indexOf(separator, at + 2);
    if (at != nowEnd) return std::nullopt;
  }
  out.was = was.mid(from, wasEnd - from);
  out.now = now.mid(from, nowEnd - from);
  return out;
}

// A stored text as its chunks ("\n\n" apart), the empty ones at its end
// (the blank lines the autosave closes with) apart.
struct Chunks {
  QStringList body;
  qsizetype trailing = 0;
  explicit Chunks(const QString &text) : body(text.split(QStringLiteral("\n\n"))) {
    while (body.size() > 1 && body.last().isEmpty()) {
      body.removeLast();
      ++trailing;
    }
  }
  QString text() const {
    QStringList all = body;
    for (qsizetype i = 0; i < trailing; ++i) all << QString();
    return all.join(QStringLiteral("\n\n"));
  }
};

// A step of the user's undo history with the service's change from `was`
// to `now` in it, or none when the two changed the same chunks. The caret's
// node index moves with the chunks the change added or removed before it.
std::optional<TextHistoryEntry> rebased(const TextHistoryEntry &step, const Chunks &was, const Chunks &now) {
  if (step.cont == was.text()) return TextHistoryEntry{now.text(), step.posi};
  Chunks mine(step.cont);
  const QStringList &o = was.body, &n = now.body, &s = mine.body;
  // The service's change: o[p, o.size() - q) became n[p, n.size() - q).
  qsizetype p = 0, q = 0;
  while (p < std::min(o.size(), n.size()) && o[p] == n[p]) ++p;
  while (q < std::min(o.size(), n.size()) - p && o[o.size() - 1 - q] == n[n.size() - 1 - q]) ++q;
  // The user's since that step: o[a, o.size() - b) is s[a, s.size() - b).
  qsizetype a = 0, b = 0;
  while (a < std::min(o.size(), s.size()) && o[a] == s[a]) ++a;
  while (b < std::min(o.size(), s.size()) - a && o[o.size() - 1 - b] == s[s.size() - 1 - b]) ++b;
  qsizetype at = 0;
  if (o.size() - b <= p) at = p + s.size() - o.size();  // the user's change lies before the service's
  else if (a >= o.size() - q) at = p;                   // or after it
  else return std::nullopt;
  const qsizetype removed = o.size() - q - p, added = n.size() - q - p;
  mine.body = s.mid(0, at) + n.mid(p, added) + s.mid(at + removed);
  TextHistoryEntry out{mine.text(), step.posi};
  const QStringList caret = step.posi.split(u'-');
  bool ok = false;
  if (const int node = caret.size() == 2 ? caret[0].toInt(&ok) : -1; ok && node >= at + removed)
    out.posi = QString::number(node + added - removed) + u'-' + caret[1];
  return out;
}
}  // namespace

void EditorMachine::rememberStored(const Entity &note) {
  Stored before = std::exchange(stored_, {.text = note.content.value_or(QString()),
                                          .title = note.title,
                                          .flow = note.flowChartContent,
                                          .mind = note.mindMapContent,
                                          .bgFilePath = note.bgFilePath,
                                          .paint = note.paint,
                                          .width = note.width,
                                          .height = note.height});
  // The last copy of a large text: the system takes its pages back on a job
  // (tens of milliseconds for a hundred megabytes).
  constexpr qsizetype large = diagram_layers::kLargeTextChars;
  if (before.text.size() >= large || before.flow.size() >= large || before.mind.size() >= large)
    release_in_slices::releaseOnJob(jobs::Pool::noteRead, std::make_unique<Stored>(std::move(before)));
}

void EditorMachine::textSaved() {
  textSavedAt(MutableDocument::latestStamp(),
              s_.note.documentEditor ? s_.note.documentEditor->document().revision() : 0);
}

void EditorMachine::textSavedAt(quint64 stamp, quint64 revision) {
  textMark_ = stamp;
  keptNodes_.clear();
  if (s_.note.entity) {
    stored_.text = s_.note.entity->content.value_or(QString());
    stored_.title = s_.note.entity->title;
  }
  textRevision_ = revision;
}

bool EditorMachine::isNodeUnsaved(const MutableDocument &document, const DocumentNode &node) const {
  return document.nodeStamp(node) > textMark_ || keptNodes_.contains(node.id());
}

bool EditorMachine::mergeOpenNote(const ConstEntityPtr &note) {
  if (!note || !note->isContentLoaded() || s_.note.isInit || !s_.note.entity || s_.note.entity->id != note->id ||
      !s_.note.documentEditor || !s_.note.composer)
    return false;
  s_.note.entity = note;
  const QString content = note->content.value_or(QStringLiteral("\n\n"));
  const QString wasText = stored_.text;
  const bool kept = mergeText(content);
  mergeTitle(note->title);
  mergePaint(note->paint);
  mergeDiagram(EditorLayer::flow, note->flowChartContent);
  mergeDiagram(EditorLayer::mind, note->mindMapContent);
  const bool resized = note->width != stored_.width || note->height != stored_.height;
  // The page's PDF background follows the layer signal to the new file.
  const bool background = note->bgFilePath != stored_.bgFilePath;
  const bool grid = note->isShowBg != s_.layers.isShowBg;
  if (grid) {
    s_.layers.isShowBg = note->isShowBg;
    controlBg();
  }
  rememberStored(*note);

  // The user's steps take the service's change, so that no undo takes it
  // back; the merged text is the step the user is at, and the next typing
  // opens a step after it. With a paragraph of the user's kept, the save
  // that follows is that step.
  Histories &h = s_.histories;
  if (wasText != content) rebaseTextHistory(wasText, content);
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
    updatePaintSize();
    notify(EditorChange::geometry);
  }
  if (background || grid) notify(EditorChange::layer);
  emit noteMerged();
  return true;
}

void EditorMachine::rebaseTextHistory(const QString &was, const QString &now) {
  Histories &h = s_.histories;
  QList<TextHistoryEntry> &list = h.historyList;
  // Steps undone before the merge are gone, as after any new step.
  if (h.historyIndex + 1 < list.size()) list.erase(list.begin() + std::max(0, h.historyIndex + 1), list.end());
  const Chunks from(was), to(now);
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    if (std::optional<TextHistoryEntry> step = rebased(list[i], from, to)) {
      list[i] = std::move(*step);
      continue;
    }
    // The user's undo stops short of a step the service's change overlaps.
    list.erase(list.begin(), list.begin() + i + 1);
    break;
  }
  h.historyIndex = int(list.size()) - 1;
}

bool EditorMachine::mergeText(const QString &content) {
  MutableDocument &live = s_.note.documentEditor->document();
  qsizetype at = 0, count = live.nodeCount();
  const QList<DocumentNodePtr> is = mergedNodes(content, at, count);
  const QList<DocumentNodePtr> was = live.nodes().mid(at, count);
  // Puts `with` in the place of `n` nodes from `from` of the run, equal nodes at both ends left alone.
  auto replaceRun = [&](qsizetype from, qsizetype n, const QList<DocumentNodePtr> &with) {
    const QList<DocumentNodePtr> run = live.nodes().mid(at + from, n);
    const auto [same, sameBack] = commonEnds(run, with);
    if (same + sameBack == run.size() && run.size() == with.size()) return;
    live.replaceNodesAt(int(at + from + same), int(n - same - sameBack), with.mid(same, with.size() - same - sameBack));
  };
  const auto [front, back] = commonEnds(was, is);
  const qsizetype m = was.size() - front - back, k = is.size() - front - back;
  QList<qsizetype> unsaved;
  for (qsizetype i = 0; i < m; ++i)
    if (isNodeUnsaved(live, *was[front + i])) unsaved << i;

  if (unsaved.isEmpty()) {
    if (m || k) live.replaceNodesAt(int(at + front), int(m), is.mid(front, k));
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
      const qsizetype kept = unsaved[j], partner = kept + offset;
      const qsizetype after = std::clamp<qsizetype>(partner + 1, 0, mergedEnd);
      replaceRun(front + kept + 1, liveEnd - kept - 1, is.mid(front + after, mergedEnd - after));
      liveEnd = kept;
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
  textRevision_ = kept.isEmpty() ? live.revision() : 0;
  keptNodes_ = std::move(kept);
  return !keptNodes_.isEmpty();
}

QList<DocumentNodePtr> EditorMachine::mergedNodes(const QString &content, qsizetype &at, qsizetype &count) {
  const MutableDocument &live = s_.note.documentEditor->document();
  const QString now = note_read::textToOpen(content);
  auto whole = [&] {
    at = 0;
    count = live.nodeCount();
    return markdown::deserializeMarkdownToDocument(now)->nodes();
  };
  if (live.revision() != textRevision_ || !keptNodes_.isEmpty()) return whole();
  const std::optional<ChangedChunks> slice = changedChunks(note_read::textToOpen(stored_.text), now);
  if (!slice || slice->total != live.nodeCount()) return whole();
  const QList<DocumentNodePtr> was = markdown::deserializeMarkdownToDocument(slice->was)->nodes();
  const QList<DocumentNodePtr> is = markdown::deserializeMarkdownToDocument(slice->now)->nodes();
  auto paragraphs = [](const QList<DocumentNodePtr> &nodes) {
    return std::all_of(nodes.begin(), nodes.end(), [](const DocumentNodePtr &n) { return typeid(*n) == typeid(ParagraphNode); });
  };
  // Read alone, the stored paragraphs must be those the document shows.
  const QList<DocumentNodePtr> shown = live.nodes().mid(slice->first, slice->count);
  if (was.size() != slice->count || shown.size() != was.size() || !paragraphs(was) || !paragraphs(is) ||
      commonEnds(shown, was).first != was.size())
    return whole();
  at = slice->first;
  count = slice->count;
  return is;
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

void EditorMachine::mergeDiagram(EditorLayer kind, const QByteArray &text) {
  const bool flow = kind == EditorLayer::flow;
  const auto &layer = diagramLayer(kind);
  const QByteArray &was = flow ? stored_.flow : stored_.mind;
  if (!layer || text == was) return;
  // An earlier merge waiting for its comparison is decided first; a read the
  // layer changed since is dropped.
  settleMerge(kind);
  dropStaleReload(kind);
  decideMerge(kind, text, was);
}
