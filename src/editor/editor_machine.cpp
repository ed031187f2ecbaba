// Fields, the per-note lifecycle and refresh.
#include "editor/editor_machine.h"
#include "dataMachine/note_services.h"
#include "editor/block_source.h"

#include "base/connect_guarded.h"
#include "base/device.h"
#include "base/focus_node.h"
#include "dataMachine/machine.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_log.h"
#include "editor/note_page_interface.h"
#include "editor/note_read.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <QDateTime>

// Defines the category declared in editor_log.h. The threshold leaves debug and info messages off
// by default.
Q_LOGGING_CATEGORY(lcEditor, "editor.machine", QtWarningMsg)

namespace {
}

// One set of delays for the whole process, returned by reference: a change made through it reaches
// every machine the next time it starts a timer.
EditorMachine::Delays &EditorMachine::delays() {
  static Delays d;
  return d;
}

EditorMachine::EditorMachine(QObject *parent)
    : QObject(parent), exports_(std::make_unique<NoteExport>(*this)), defaultMindData_(diagram_texts::defaultMindData),
      emptyDiagramData_(diagram_texts::emptyDiagramData),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connectGuarded(timer_, &QTimer::timeout, this, lcEditor, "timer", [this] {
    // The callback is moved out before it runs, because it may call startSharedTimer and replace
    // timerFn_ while it is still executing. A moved-from function has no defined content, so it is
    // set to null explicitly.
    auto fn = std::move(timerFn_);
    timerFn_ = nullptr;
    if (fn) fn();
  });
  autoMoveTimer_ = new QTimer(this);
  autoMoveTimer_->setSingleShot(true);
  connectGuarded(autoMoveTimer_, &QTimer::timeout, this, lcEditor, "snap-back", [this] { snapBack(); });
  // Starting size taken from the device. reportContentSize replaces it later.
  s_.geometry.contentWidth = Device::info().value(QStringLiteral("width")).toDouble();
  s_.geometry.contentHeight = Device::info().value(QStringLiteral("height")).toDouble();
}

EditorMachine::~EditorMachine() = default;

// Sends one signal per flag in a fixed order, with the note first, so directly connected slots
// have the new note before they hear of its layer and geometry.
void EditorMachine::notify(EditorChanges what) {
  if (what.has(EditorChange::note)) emit noteLoaded();
  if (what.has(EditorChange::layer)) emit layerChanged();
  if (what.has(EditorChange::geometry)) emit geometryChanged();
  if (what.has(EditorChange::history)) emit historyChanged();
  if (what.has(EditorChange::requests)) emit requestsChanged();
}

// Holds a single pending callback. Page growth and the layer tip share it, so a new call drops the
// one still waiting, which then never runs.
void EditorMachine::startSharedTimer(int ms, std::function<void()> fn) {
  timer_->stop();
  timerFn_ = std::move(fn);
  timer_->start(ms);
}

// Null when no page is set or when the object does not implement the interface, so callers must
// test the result.
NotePageInterface *EditorMachine::page() const {
  return dynamic_cast<NotePageInterface *>(s_.note.pageObject.data());
}

void EditorMachine::setStore(NoteMachine *store) {
  // Cuts the link to the previous store first, so an exchange there no longer touches this
  // machine's state.
  disconnect(exchangeWatch_);
  store_ = store;
  if (!store) return;
  // What the open note holds as it goes to the service: a merge is compared with it.
  exchangeWatch_ = connect(&NoteServices::of(*store).sync(), &SyncService::aboutToExchange, this, [this](const QString &id) {
    // Only the open note with its content loaded is of interest. For any other note the machine
    // has nothing to compare.
    if (!s_.note.entity || s_.note.entity->id != id || !s_.note.entity->isContentLoaded()) return;
    // Runs before the loop, which reads the layer texts from stored_.
    rememberStored(*s_.note.entity);
    // A layer the note holds as it stands now reads as the text the service gets.
    for (EditorLayer kind : {EditorLayer::flow, EditorLayer::mind}) {
      const auto &layer = diagramLayer(kind);
      LayerReloads &slot = reloads(kind);
      const std::optional<QString> &damaged = substitute(kind);
      // Skips a layer that cannot be vouched for: absent, waiting to be loaded again, showing a
      // substitute, holding unstored edits, or kept at this very revision.
      if (!layer || slot.pending || damaged || !layer->watch().isStored() || slot.keptAt == layer->watch().revision())
        continue;
      slot.known.emplace(layer->watch().revision(),
                         kind == EditorLayer::flow ? stored_.flow : stored_.mind);
    }
  });
}

NoteMachine *EditorMachine::store() const { return store_.data(); }

// Writes the note as it stands, while the other overload applies an update to it. Both return
// false for a null note, and a missing store also logs a warning. The result tells the caller
// whether it may mark anything as stored.
bool EditorMachine::saveEntity(const ConstEntityPtr &note, NoteWrite what) {
  if (!note) return false;
  if (!store_) {
    qCWarning(lcEditor) << "no store: note" << note->id << "not written";
    return false;
  }
  return store_->writeNote(note, what);
}

bool EditorMachine::saveEntity(const ConstEntityPtr &note, const Entity::Update &update, NoteWrite what) {
  if (!note) return false;
  if (!store_) {
    qCWarning(lcEditor) << "no store: note" << note->id << "not written";
    return false;
  }
  return store_->saveEditedEntity(note, update, what);
}

// Looked up through the key on every call, so a rebuilt layout is found and a missing one gives
// null.
DocumentLayout *EditorMachine::documentLayout() const {
  if (!s_.note.editorGlobalKey) return nullptr;
  return dynamic_cast<DocumentLayout *>(s_.note.editorGlobalKey->target.data());
}

void EditorMachine::setIsInit(bool init) {
  // Emitted before cleanData, while the entity and its layers can still be read. cleanData does
  // not touch isInit, so the value set below survives it.
  if (s_.note.entity) emit aboutToDropNote();
  s_.note.isInit = init;
  cleanData();
  refresh({.what = EditorChange::note});
}

// Takes the machine back to having no note and emits nothing itself. Callers emit aboutToDropNote
// before and a refresh or notify after. A pending shared timer is not stopped here: page growth
// checks its note and the tip checks the mode when they fire.
void EditorMachine::cleanData() {
  s_.requests.isTableInputFocus = false;
  s_.layers.needReset.reset();
  s_.requests.isEditorFocused = false;
  s_.histories.historyTime = s_.histories.mindHistoryTime = s_.histories.flowHistoryTime = 0;
  s_.histories.historyList.clear();
  s_.histories.openedText.clear();
  s_.histories.mindHistoryList.clear();
  s_.histories.flowHistoryList.clear();
  s_.histories.historyIndex = s_.histories.mindHistoryIndex = s_.histories.flowHistoryIndex = 0;
  // Provisional values. updatePaintSize replaces them when the next note is opened.
  s_.geometry.pageColumns = 2;
  s_.geometry.pageRows = 2;
  s_.geometry.paintWidth = 0;
  s_.geometry.paintHeight = 0;
  s_.geometry.rendPageList.clear();
  s_.geometry.renderOffset = QPointF(0, 0);
  s_.geometry.renderWidth = 0;
  s_.geometry.renderHeight = 0;
  resetView();
  exports_->reset();
  s_.note.openingFocus = FocusAsk::title;
  s_.layers.isShowTip = false;
  s_.requests.isSearchBarShow = false;
  s_.requests.lastSelection.reset();
  s_.requests.lastSelectionIndex.reset();
  s_.requests.historySelection.reset();
  // Set directly and not through switchMode, which would emit layerLeaving and save the mode into
  // the note.
  s_.layers.mode = EditorLayer::text;
  s_.note.entity.reset();
  s_.note.titleController.reset();
  s_.note.flowLayer.reset();
  s_.note.mindLayer.reset();
  keptNodes_.clear();
  forgetReloads();
  // The substitutes belong to the note being dropped. Left in place, they would make
  // mayStoreDiagram refuse a default diagram in the next note.
  flowSubstitute_.reset();
  mindSubstitute_.reset();
  s_.note.editorFocusNode.clear();
  s_.note.pageFocusNode.clear();
  // Deleted later, not at once, since an event may still be on its way to the node or be running
  // in it.
  if (s_.note.searchFocusNode) s_.note.searchFocusNode->deleteLater();
  s_.note.searchFocusNode.clear();
  s_.note.drawingController.reset();
  s_.note.drawConfig.clear();
  s_.note.globalKey.reset();
  s_.note.boardGlobalKey.reset();
  s_.geometry.maxWidth.reset();
  s_.geometry.maxHeight.reset();
  s_.geometry.fitted = QSize();
  s_.note.editorGlobalKey.reset();
  s_.note.documentEditor.reset();
  s_.note.editContext.reset();
  s_.note.composer.reset();
  s_.note.pageObject.clear();
}

// Builds composer, editor, operations and edit context around one document. editorGlobalKey must
// exist before the call, because the resolver keeps a copy of the key as it is now.
void EditorMachine::buildTextLayer(const MutableDocumentPtr &document) {
  auto newComposer = std::make_shared<DocumentComposer>();
  auto editor = std::make_shared<DocumentEditor>(document);
  // The document's own address is kept as a plain pointer for comparison only. Holding it shared
  // would make the document own itself through its callback.
  document->setChangeCallback([self = QPointer<EditorMachine>(this), doc = document.get()] {
    // Changes in a document that has since been replaced are not reported as text changes of the
    // open note.
    if (self && self->s_.note.documentEditor && &self->s_.note.documentEditor->document() == doc)
      emit self->textChanged();
  });
  // The layout is looked up through this note's key on every use.
  DocumentLayoutResolver resolver = [key = s_.note.editorGlobalKey]() -> DocumentLayout * {
    return key ? dynamic_cast<DocumentLayout *>(key->target.data()) : nullptr;
  };
  // The operations and the context observe the editor and composer; their
  // deleters keep both alive for as long as either is held.
  std::shared_ptr<CommonEditorOperations> ops(
      new CommonEditorOperations(editor.get(), newComposer.get(), resolver),
      [editor, newComposer](CommonEditorOperations *p) { delete p; });
  s_.note.editContext = std::shared_ptr<EditContext>(new EditContext(editor.get(), resolver, newComposer.get(), ops),
                                             [editor, newComposer](EditContext *p) { delete p; });
  // Moved last, because the constructors above take raw pointers from these two locals.
  s_.note.composer = std::move(newComposer);
  s_.note.documentEditor = std::move(editor);
}

FlowPolicySet *EditorMachine::flowPolicySet() const {
  // The static cast holds because makeDiagramLayer puts a FlowPolicySet into the flow layer and a
  // MindPolicySet into the mind layer.
  return s_.note.flowLayer ? static_cast<FlowPolicySet *>(&s_.note.flowLayer->policySet()) : nullptr;
}

MindPolicySet *EditorMachine::mindPolicySet() const {
  return s_.note.mindLayer ? static_cast<MindPolicySet *>(&s_.note.mindLayer->policySet()) : nullptr;
}

// Unlike diagramLayer, this gives null for the text and paint layers, so any layer may be passed.
DiagramEditorContext *EditorMachine::diagramContext(EditorLayer layer) const {
  const std::shared_ptr<DiagramLayerObjects> *objects = layer == EditorLayer::flow   ? &s_.note.flowLayer
                                                        : layer == EditorLayer::mind ? &s_.note.mindLayer
                                                                                     : nullptr;
  return objects && *objects ? &(*objects)->context() : nullptr;
}

// Hands the page node to the layers that exist already. Layers built later pick it up from
// pageFocusNode in makeDiagramLayer.
void EditorMachine::setFocusNodes(QObject *editorNode, QObject *pageNode) {
  s_.note.editorFocusNode = editorNode;
  s_.note.pageFocusNode = pageNode;
  for (const auto &layer : {s_.note.flowLayer, s_.note.mindLayer})
    if (layer) layer->policySet().setCanvasFocusNode(pageNode);
}

// Builds an empty layer with its policies and callbacks. It is stored in its field by the caller
// and then filled by loadDiagram, which looks it up there.
std::shared_ptr<DiagramLayerObjects> EditorMachine::makeDiagramLayer(EditorLayer kind) {
  const bool flow = kind == EditorLayer::flow;
  std::unique_ptr<LayerPolicySet> policy;
  if (flow) policy = std::make_unique<FlowPolicySet>();
  else policy = std::make_unique<MindPolicySet>();
  policy->setGridShown(flow && s_.layers.isShowBg);
  policy->setCanvasFocusNode(s_.note.pageFocusNode);
  policy->setRefreshCallback([this] { refresh({.what = EditorChange::layer}); });
  policy->setScaleAndPositionCallback([this](double scale, QPointF offset) { setScaleAndPosition(scale, offset); });
  auto layer = std::make_shared<DiagramLayerObjects>(std::move(policy));
  // A body that changes a record without a notification still changes the layer.
  DiagramLayerObjects *raw = layer.get();
  // The lambda holds a raw pointer, since a shared one would keep the layer alive through its own
  // policy set. The policy set is sender and context, so the connection ends with it.
  QObject::connect(&layer->policySet(), &LayerPolicySet::recordChangedQuietly, &layer->policySet(),
                   [raw] { raw->watch().markChanged(); });
  layer->policySet().canvasWriter().state->setEditorType(flow ? QStringLiteral("FlowChart") : QStringLiteral("MindMap"));
  return layer;
}

// Fills a layer from its stored text, or from a result read in advance. If reading fails, it falls
// back to the substitute. Either way exactly one entry is added to the layer's history.
void EditorMachine::loadDiagram(EditorLayer kind, const QByteArray &stored, const QByteArray &substitute,
                                LayerRead *ready) {
  const bool flow = kind == EditorLayer::flow;
  DiagramLayerObjects &layer = *diagramLayer(kind);
  auto &damaged = this->substitute(kind);
  Histories &h = s_.histories;
  auto &history = flow ? h.flowHistoryList : h.mindHistoryList;
  CanvasModelWriter &writer = *layer.policySet().canvasWriter().model;
  writer.removeAllComponents();
  // A result read in advance counts only if its source shares its buffer with the stored text,
  // which proves they are the same without comparing bytes. Otherwise the text is read here.
  if (ready && (ready->source.isEmpty() || !ready->source.isSharedWith(stored))) ready = nullptr;
  try {
    if (ready && ready->data) writer.deserializeDiagram(std::move(*ready->data));
    else if (ready && ready->error) throw *ready->error;
    else writer.deserializeDiagram(diagram_layers::read(kind, stored));
    // Added only after the records went in, so an unreadable text never enters the history.
    history.append(stored);
  } catch (const std::exception &e) {
    // The note still opens: the layer shows the substitute and is not written
    // back while it equals it.
    qCWarning(lcEditor) << "note" << (s_.note.entity ? s_.note.entity->id : QString()) << "layer"
                        << layerName(kind) << "cannot be read:" << e.what();
    // The failed attempt may have left some components behind, so the model is cleared before the
    // substitute goes in.
    writer.removeAllComponents();
    writer.deserializeDiagram(diagram_layers::read(kind, substitute));
    // From here mayStoreDiagram refuses to write this layer until it differs from the substitute.
    damaged = substitute;
    history.append(substitute);
  }
  // Comes after both paths, so the watch starts from the records that were really loaded.
  layer.watch().loaded(layer.context().sharedModel());
}

// Opens the note with nothing read in advance, so each layer is read during the call.
void EditorMachine::reInit(const ConstEntityPtr &note) {
  ReadLayers none;
  reInit(note, std::move(none));
}

// Opens a note: drop the old one, set the fields, build the text, load the strokes, choose the
// layer, load both diagrams, compute the pages and then send one signal. Results in ready are used
// only where they come from the very texts the note holds.
void EditorMachine::reInit(const ConstEntityPtr &note, ReadLayers &&ready) {
  if (s_.note.entity) emit aboutToDropNote();
  cleanData();
  if (!note) return;
  s_.note.searchFocusNode = new FocusNode(this);
  const std::optional<QString> &stored = note->content;
  // Nothing but pairs of line feeds (the scan stops at the first other character).
  s_.requests.isCurEntityEmpty = !stored || (stored->size() % 2 == 0 &&
                                             std::all_of(stored->begin(), stored->end(), [](QChar c) { return c == u'\n'; }));
  // cleanData has set the opening focus to the title. A note that already has one starts at the
  // caret in the text.
  if (!note->title.isEmpty()) s_.note.openingFocus = FocusAsk::caret;
  s_.note.entity = note;
  s_.layers.isShowBg = note->isShowBg;
  const QString content = stored.value_or(QStringLiteral("\n\n"));
  // The opened text becomes the first history entry, so undo has a state to return to.
  historyAdd(content, QStringLiteral("0-0"));
  s_.histories.openedText = content;

  MutableDocumentPtr document = stored && ready.text.document && ready.text.source.isSharedWith(*stored)
                                    ? std::move(ready.text.document)
                                    : markdown::deserializeMarkdownToDocument(note_read::textToOpen(content));

  // The keys are made before buildTextLayer, whose layout resolver captures editorGlobalKey.
  s_.note.editorGlobalKey = std::make_shared<GlobalKey>();
  s_.note.boardGlobalKey = std::make_shared<GlobalKey>();
  s_.note.globalKey = std::make_shared<GlobalKey>();
  s_.note.titleController = std::make_shared<TitleController>(note->title);
  buildTextLayer(document);
  rememberStored(*note);
  textSaved();

  s_.note.drawingController = std::make_shared<DrawingController>(new DrawConfig(QColor(0xFF000000u)));
  s_.note.drawConfig = s_.note.drawingController->drawConfig();
  DrawingController &drawing = *s_.note.drawingController;
  // A missing background picture is fetched by the store's download.
  if (NoteMachine *notes = store())
    drawing.setDownloader([fetch = block_source::storeDownloader(notes)](const QString &url, const QString &target,
                                                                          std::function<void(bool)> done) {
      fetch(url, target, std::move(done), nullptr);
    });
  // The same 4 x 3 tile window that updateRenderList uses, placed at the origin because cleanData
  // has just reset the view.
  const double width = 4 * s_.geometry.pageWidth, height = 3 * pageTileHeight();
  // Strokes read in advance are moved in if they come from this note's paint data. Otherwise a
  // long list goes through loadRenderHistory and a short one is set directly.
  if (!note->paint.isEmpty() && ready.strokes.source.isSharedWith(note->paint))
    drawing.setRenderHistory(QPointF(0, 0), width, height, std::move(ready.strokes));
  else if (DrawingController::isLongList(note->paint))
    drawing.loadRenderHistory(QPointF(0, 0), width, height, note->paint);
  else
    drawing.setRenderHistory(QPointF(0, 0), width, height, note->paint);

  // Another stored mode opens the text layer; the note keeps it until a switch.
  switchMode(layerFromName(note->mode), {.isInit = true});

  s_.note.flowLayer = makeDiagramLayer(EditorLayer::flow);
  // An empty stored text is replaced by the empty diagram, so the reader always gets a complete
  // text.
  loadDiagram(EditorLayer::flow, note->flowChartContent.isEmpty() ? emptyDiagramData_ : note->flowChartContent,
              emptyDiagramData_, &ready.flow);
  s_.note.mindLayer = makeDiagramLayer(EditorLayer::mind);
  const QByteArray &mind = note->mindMapContent;
  // For the mind map even a stored empty diagram opens as the default map. A result read in
  // advance from the replaced text no longer matches and is ignored.
  loadDiagram(EditorLayer::mind, mind.isEmpty() || mind == emptyDiagramData_ ? defaultMindData_ : mind,
              defaultMindData_, &ready.mind);

  // Waits until the entity is set, because getMaxWidth and getMaxHeight include the note's stored
  // size.
  updatePaintSize();
  s_.note.isInit = false;
  // The only notify of the opening, sent when all parts exist, so listeners never see a half-built
  // note.
  notify(EditorChange::note);
  if (note->paintDamaged) {
    qCWarning(lcEditor) << "note" << note->id << "strokes cannot be read; the drawing layer opens empty";
    emit layerUnreadable(QStringLiteral("手绘内容无法读取，已显示为空白画布；在您重新绘制之前，原数据保持不变"));
  }
}

bool EditorMachine::entityToEditor(const ConstEntityPtr &note) {
  // Compares objects, not ids: the same note held by a new object is opened again.
  if (!note || s_.note.entity == note) return false;
  reInit(note);
  return true;
}

// Replaces only the text side. The entity, title, strokes and diagram layers stay, so edits there
// survive.
void EditorMachine::reInitEditor(const ConstEntityPtr &note, MutableDocumentPtr document, bool needAddSelection) {
  Q_UNUSED(note);
  s_.note.composer.reset();
  s_.note.documentEditor.reset();
  s_.note.pageObject.clear();
  s_.note.editContext.reset();
  // An existing key is kept, so whatever already holds it finds the new layout through it.
  if (!s_.note.editorGlobalKey) s_.note.editorGlobalKey = std::make_shared<GlobalKey>();
  buildTextLayer(document);
  textSaved();
  // The page built over the new document places the caret, or leaves the keyboard.
  s_.note.openingFocus = needAddSelection ? std::optional(FocusAsk::caret) : std::nullopt;
  notify(EditorChange::note);
}

void EditorMachine::reInitContent(const ConstEntityPtr &note) {
  // A note without loaded content is left alone, so the text on screen is not replaced by an empty
  // one.
  if (!note || !note->content) return;
  QString text = *note->content;
  text.remove(note_read::kPlaceholderMarker);
  reInitEditor(note, markdown::deserializeMarkdownToDocument(text), true);
}

void EditorMachine::refresh(const RefreshArgs &args) {
  // A switch to the text layer ends here: the old selection is forgotten, the caret is asked for,
  // and the tip and drawing steps below are skipped.
  if (args.isSwitchMode && s_.layers.mode == EditorLayer::text) {
    s_.requests.lastSelection.reset();
    emit focusAsked(FocusAsk::caret);
    notify(args.what);
    return;
  }
  // isEmptyChange takes precedence: when both flags are set, the stroke window is not updated.
  if (args.isEmptyChange) {
    s_.requests.lastSelection.reset();
    s_.layers.isShowTip = true;
  } else if (args.isDrawToolChange && s_.note.drawingController) {
    // Runs before the signal below, so the repaint it causes already finds the updated strokes.
    s_.note.drawingController->updateHistoryFromCenter();
  }
  notify(args.what);
}
