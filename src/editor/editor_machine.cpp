// Fields, the per-note lifecycle and refresh.
#include "editor/editor_machine.h"

#include "base/device.h"
#include "base/focus_node.h"
#include "dataMachine/machine.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_log.h"
#include "editor/note_read.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <QDateTime>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcEditor, "editor.machine", QtWarningMsg)

namespace {
const QString kPlaceholderMarker = QStringLiteral("![placeholder::::l]()");
}

EditorMachine::Delays &EditorMachine::delays() {
  static Delays d;
  return d;
}

EditorMachine::EditorMachine(QObject *parent)
    : QObject(parent), defaultMindData(diagram_texts::defaultMindData),
      emptyDiagramData(diagram_texts::emptyDiagramData),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  timer = new QTimer(this);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, this, [this] {
    auto fn = std::move(timerFn_);
    timerFn_ = nullptr;
    if (fn) guarded(lcEditor, "timer", fn);
  });
  autoMoveTimer = new QTimer(this);
  autoMoveTimer->setSingleShot(true);
  connect(autoMoveTimer, &QTimer::timeout, this, [this] { guarded(lcEditor, "snap-back", [this] { snapBack(); }); });
  contentWidth = Device::info().value(QStringLiteral("width")).toDouble();
  contentHeight = Device::info().value(QStringLiteral("height")).toDouble();
  toolList = tools::toolList();
}

EditorMachine::~EditorMachine() = default;

void EditorMachine::notify() { emit changed(); }

void EditorMachine::startSharedTimer(int ms, std::function<void()> fn) {
  timer->stop();
  timerFn_ = std::move(fn);
  timer->start(ms);
}

void EditorMachine::setStore(NoteMachine *store) { store_ = store; }

NoteMachine *EditorMachine::store() const { return store_.data(); }

bool EditorMachine::saveEntity(const EntityPtr &note, NoteWrite what) {
  if (!note) return false;
  if (!store_) {
    qCWarning(lcEditor) << "no store: note" << note->id << "not written";
    return false;
  }
  return store_->writeNote(note, what);
}

DocumentLayout *EditorMachine::documentLayout() const {
  if (!editorGlobalKey) return nullptr;
  return dynamic_cast<DocumentLayout *>(editorGlobalKey->target.data());
}

void EditorMachine::setIsInit(bool init) {
  if (entity) emit aboutToDropNote();
  isInit = init;
  cleanData();
  refresh();
}

void EditorMachine::cleanData() {
  bgColor.reset();
  needExport = false;
  needExportFile = false;
  needExportType = QStringLiteral("ALL");
  isTableInputFocus = false;
  needReset.reset();
  isEditorFocused = false;
  handleToolType.clear();
  needRecord = needOpenAi = needShowInfo = false;
  historyTime = mindHistoryTime = flowHistoryTime = 0;
  historyList.clear();
  mindHistoryList.clear();
  flowHistoryList.clear();
  pdfExportTitle.clear();
  pdfExport.clear();
  historyIndex = mindHistoryIndex = flowHistoryIndex = 0;
  pageColumns = 2;
  pageRows = 2;
  paintWidth = 0;
  paintHeight = 0;
  rendPageList.clear();
  renderOffset = QPointF(0, 0);
  renderWidth = 0;
  renderHeight = 0;
  resetView();
  pdfPageHeight = 0;
  pdfImages.reset();
  titleFocusNeeded = true;
  initSelectionNeed = false;
  isShowTip = false;
  isSearchBarShow = false;
  isNeedSearchBarShow = false;
  lastSelection.reset();
  lastSelectionIndex.reset();
  historySelection.reset();
  mode = QStringLiteral("TEXT");
  entity.reset();
  titleController.reset();
  flowContext.reset();
  mindContext.reset();
  flowSubstitute_.reset();
  mindSubstitute_.reset();
  editorFocusNode.clear();
  pageFocusNode.clear();
  if (searchFocusNode) searchFocusNode->deleteLater();
  searchFocusNode.clear();
  drawingController.reset();
  drawConfig.clear();
  globalKey.reset();
  boardGlobalKey.reset();
  maxWidth.reset();
  maxHeight.reset();
  editorGlobalKey.reset();
  documentEditor.reset();
  editContext.reset();
  composer.reset();
  sEditor.clear();
}

void EditorMachine::buildTextLayer(const MutableDocumentPtr &document) {
  auto newComposer = std::make_shared<DocumentComposer>();
  auto editor = std::make_shared<DocumentEditor>(document);
  document->setChangeCallback([self = QPointer<EditorMachine>(this), doc = document.get()] {
    if (self && self->documentEditor && &self->documentEditor->document() == doc) emit self->textChanged();
  });
  // The layout is looked up through this note's key on every use.
  DocumentLayoutResolver resolver = [key = editorGlobalKey]() -> DocumentLayout * {
    return key ? dynamic_cast<DocumentLayout *>(key->target.data()) : nullptr;
  };
  // The operations and the context observe the editor and composer; their
  // deleters keep both alive for as long as either is held.
  std::shared_ptr<CommonEditorOperations> ops(
      new CommonEditorOperations(editor.get(), newComposer.get(), resolver),
      [editor, newComposer](CommonEditorOperations *p) { delete p; });
  editContext = std::shared_ptr<EditContext>(new EditContext(editor.get(), resolver, newComposer.get(), ops),
                                             [editor, newComposer](EditContext *p) { delete p; });
  composer = std::move(newComposer);
  documentEditor = std::move(editor);
}

void EditorMachine::loadDiagram(DiagramLayer &layer, const QString &stored, const QString &substitute,
                                LayerRead *ready) {
  auto &damaged = layer.kind() == DiagramLayer::Kind::flow ? flowSubstitute_ : mindSubstitute_;
  auto &history = layer.kind() == DiagramLayer::Kind::flow ? flowHistoryList : mindHistoryList;
  layer.removeAll();
  if (ready && (ready->source.isEmpty() || !ready->source.isSharedWith(stored))) ready = nullptr;
  try {
    if (ready && ready->data) layer.add(std::move(*ready->data));
    else if (ready && ready->error) throw *ready->error;
    else layer.load(stored);
    history.append(stored);
  } catch (const std::exception &e) {
    // The note still opens: the layer shows the substitute and is not written
    // back while it equals it.
    qCWarning(lcEditor) << "note" << (entity ? entity->id : QString()) << "layer"
                        << (layer.kind() == DiagramLayer::Kind::flow ? "FLOW" : "MIND")
                        << "cannot be read:" << e.what();
    layer.removeAll();
    layer.load(substitute);
    damaged = substitute;
    history.append(substitute);
  }
  (layer.kind() == DiagramLayer::Kind::flow ? flowLoadedAt_ : mindLoadedAt_) = layer.revision();
}

void EditorMachine::reInit(const EntityPtr &note) {
  ReadLayers none;
  reInit(note, std::move(none));
}

void EditorMachine::reInit(const EntityPtr &note, ReadLayers &&ready) {
  if (entity) emit aboutToDropNote();
  cleanData();
  if (!note) return;
  searchFocusNode = new FocusNode(this);
  const std::optional<QString> &stored = note->content;
  isCurEntityEmpty = !stored || QString(*stored).remove(QStringLiteral("\n\n")).isEmpty();
  if (!note->title.isEmpty()) {
    titleFocusNeeded = false;
    initSelectionNeed = true;
  }
  entity = note;
  isShowBg = note->isShowBg;
  const QString content = stored.value_or(QStringLiteral("\n\n"));
  historyAdd(content, QStringLiteral("0-0"));

  // Pattern "(\n){3,}$" anchored at the very end.
  static const QRegularExpression trailingBreaks(QStringLiteral("\\n{3,}\\z"));
  QString text = content;
  text.remove(kPlaceholderMarker);
  text.replace(trailingBreaks, QStringLiteral("\n\n"));
  MutableDocumentPtr document = markdown::deserializeMarkdownToDocument(text);

  editorGlobalKey = std::make_shared<GlobalKey>();
  boardGlobalKey = std::make_shared<GlobalKey>();
  globalKey = std::make_shared<GlobalKey>();
  titleController = std::make_shared<TitleController>(note->title);
  buildTextLayer(document);

  drawingController = std::make_shared<DrawingController>(new DrawConfig(QColor(0xFF000000u)));
  drawConfig = drawingController->drawConfig();
  if (!note->paint.isEmpty() && ready.strokes.source.isSharedWith(note->paint))
    drawingController->setRenderHistory(QPointF(0, 0), 4 * pageWidth, 3 * pageTileHeight(), std::move(ready.strokes));
  else
    drawingController->setRenderHistory(QPointF(0, 0), 4 * pageWidth, 3 * pageTileHeight(), note->paint);

  static const QStringList kModes{QStringLiteral("TEXT"), QStringLiteral("PAINT"), QStringLiteral("MIND"),
                                  QStringLiteral("FLOW")};
  // Another stored mode opens the text layer; the note keeps it until a switch.
  switchMode(kModes.contains(note->mode) ? note->mode : QStringLiteral("TEXT"), {.isInit = true});

  auto refreshFn = [this] { refresh(); };
  flowContext = std::make_shared<DiagramLayer>(DiagramLayer::Kind::flow, refreshFn);
  flowContext->setIsShowBg(isShowBg);
  loadDiagram(*flowContext, note->flowChartContent.isEmpty() ? emptyDiagramData : note->flowChartContent,
              emptyDiagramData, &ready.flow);

  mindContext = std::make_shared<DiagramLayer>(DiagramLayer::Kind::mind, refreshFn);
  mindContext->setIsShowBg(false);
  const QString &mind = note->mindMapContent;
  loadDiagram(*mindContext, mind.isEmpty() || mind == emptyDiagramData ? defaultMindData : mind, defaultMindData,
              &ready.mind);

  culPaintSize();
  isInit = false;
  if (note->paintDamaged) {
    qCWarning(lcEditor) << "note" << note->id << "strokes cannot be read; the drawing layer opens empty";
    emit layerUnreadable(QStringLiteral("手绘内容无法读取，已显示为空白画布；在您重新绘制之前，原数据保持不变"));
  }
}

bool EditorMachine::entityToEditor(const EntityPtr &note) {
  if (!note || entity == note) return false;
  reInit(note);
  return true;
}

void EditorMachine::reInitEditor(const EntityPtr &note, MutableDocumentPtr document, bool needAddSelection) {
  Q_UNUSED(note);
  composer.reset();
  documentEditor.reset();
  sEditor.clear();
  editContext.reset();
  if (!editorGlobalKey) editorGlobalKey = std::make_shared<GlobalKey>();
  buildTextLayer(document);
  if (needAddSelection) initSelectionNeed = true;
}

void EditorMachine::reInitContent(const EntityPtr &note) {
  if (!note || !note->content) return;
  QString text = *note->content;
  text.remove(kPlaceholderMarker);
  reInitEditor(note, markdown::deserializeMarkdownToDocument(text), true);
}

void EditorMachine::refresh(const RefreshArgs &args) {
  if (args.isSwitchMode && mode == QLatin1String("TEXT")) {
    initSelectionNeed = true;
    lastSelection.reset();
    notify();
    return;
  }
  if (args.isEmptyChange) {
    lastSelection.reset();
    isShowTip = true;
  } else if (args.isDrawToolChange && drawingController) {
    drawingController->updateHistoryFromCenter();
  }
  notify();
}
