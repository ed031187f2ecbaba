// EditorMachine: the controller of the open note page. The shell makes exactly
// one at start-up and hands it to the pages that show or export the note; it
// lives as long as the process. Views connect to changed() and refresh.
//
// For the open note it holds the editing objects of the four layers (text
// document, editor, composer and edit context; the drawing controller; the
// flowchart and mind-map layers), shared so that work still pending for a
// closed note keeps them alive. reInit builds them, cleanData drops them.
// Beside them: the layer switch, three undo histories, the canvas geometry
// and the requests that toolbars leave for the page. It never builds widgets:
// the page attaches its views to the focus nodes and global keys below.
//
// Implementation by concern: editor_machine.cpp (fields, lifecycle, refresh),
// editor_layers.cpp (layer switch, diagram data, tips, pickers),
// editor_undo.cpp (histories), editor_geometry.cpp (canvas size, render
// window, scrolling, zoom, growth), editor_requests.cpp (page requests and
// panels). The two-second change loop is ChangeLoop (change_loop.h).
#pragma once
#include "dataMachine/entity_map.h"
#include "dataMachine/note_write.h"
#include "editor/diagram_layer.h"
#include "rich_editor/core/document.h"
#include "rich_editor/core/document_selection.h"
#include "rich_editor/core/value_notifier.h"
#include "utils/tool_list.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class CommonEditorOperations;
class DocumentComposer;
class DocumentEditor;
class DocumentLayout;
class DrawConfig;
class DrawingController;
class FocusNode;
struct LayerRead;
struct ReadLayers;
class NoteMachine;
class EditContext;
class QWindow;

// A handle through which the controller finds a view the page built for the
// open note (the document layout, the board, the export boundary). Made new
// for every note; the page points it at its widget.
struct GlobalKey {
  QPointer<QObject> target;
};

// The title field's text. The page binds its line edit to it.
class TitleController : public Notifier {
public:
  explicit TitleController(QString text = {}) : text_(std::move(text)) {}
  const QString &text() const { return text_; }
  void setText(const QString &t) {
    if (t == text_) return;
    text_ = t;
    notifyListeners();
  }

private:
  QString text_;
};

// One entry of the text undo history.
struct TextHistoryEntry {
  QString cont;  // markdown of the whole text layer
  QString posi;  // "<node index>-<offset>" of the caret
  bool operator==(const TextHistoryEntry &) const = default;
};

// Named arguments of refresh().
struct RefreshArgs {
  bool isSwitchMode = false;
  bool isEmptyChange = false;
  bool isDrawToolChange = false;
  std::optional<DocumentSelection> selection;
};

// Named arguments of switchMode().
struct SwitchModeArgs {
  EntityPtr entity;
  bool isInit = false;
};

class EditorMachine : public QObject {
  Q_OBJECT
public:
  // Delays of the controller's timers and the undo merge window, in ms;
  // tests shorten them.
  struct Delays {
    int tip = 6000;          // a layer tip hides
    int emptyChange = 100;   // refresh after the empty-text flag changed
    int pickers = 10;        // refresh after the drawing pickers closed
    int snapBack = 600;      // canvas back to the origin after a scroll
    int growth = 1600;       // the note's canvas grows
    int autoFit = 100;       // a transform pulled back to the origin
    int contentWidth = 100;  // refresh after the note area's width changed
    int mergeWindow = 3000;  // undo pushes within it overwrite the entry
  };
  static Delays &delays();
  using Clock = std::function<qint64()>;

  // Defaults of every field; the note area from Device.info.
  explicit EditorMachine(QObject *parent = nullptr);
  ~EditorMachine() override;

  // The clock of the undo merge window (wall time in ms by default).
  void setClock(Clock clock) { clock_ = std::move(clock); }
  qint64 now() const { return clock_(); }
  // The store that writes the note's file (NoteMachine::writeNote). Without
  // one nothing is written.
  void setStore(NoteMachine *store);
  NoteMachine *store() const;

  // ---- lifecycle (editor_machine.cpp) -------------------------------------
  // Enters the loading state: isInit, cleanData, notify.
  void setIsInit(bool init = true);
  // Loads the note into every layer; does not notify. A stored diagram text
  // that cannot be read opens as the empty flowchart or the default map, a
  // stroke list that cannot be read as no strokes (layerUnreadable); such
  // layers are listed in damagedLayers().
  void reInit(const EntityPtr &note);
  // The same with layers read ahead (note_read.h); each is used only when it
  // was read from the text the note holds now.
  void reInit(const EntityPtr &note, ReadLayers &&ready);
  // Runs reInit when no note page is attached; true when it loaded.
  bool entityToEditor(const EntityPtr &note);
  // Rebuilds only the text layer's objects over a new document.
  void reInitEditor(const EntityPtr &note, MutableDocumentPtr document, bool needAddSelection = false);
  // Gives the text layer the content of a document read from a snapshot:
  // nodes equal in content at both ends of the live document stay, the rest
  // is replaced in one change; no caret and no typing styles are left, as
  // with a new text layer. Without a text layer, reInitEditor.
  void applyTextSnapshot(const EntityPtr &note, const MutableDocumentPtr &snapshot);
  // Re-reads the note's stored content into the text layer.
  void reInitContent(const EntityPtr &note);
  // Drops the note's objects and resets the per-note state (no notify).
  void cleanData();
  void refresh(const RefreshArgs &args = {});
  // Tells the listeners that something visible changed.
  void notify();

  // ---- layers, diagram data, tips, pickers (editor_layers.cpp) -------------
  void switchMode(const QString &layer, const SwitchModeArgs &args = {});
  void controlBg();
  void switchBg();
  // The layer as stored text: "" for no diagram, none when it cannot be
  // written (nothing is saved then; the failure is logged).
  std::optional<QString> getFlowChartData();
  std::optional<QString> getMindData();
  // Store the layer text in the note and write its file; false when nothing
  // was written (no text, a damaged layer still shown as its substitute, or a
  // failed write, which is reported).
  bool saveFlowData(const EntityPtr &note);
  bool saveMindData(const EntityPtr &note);
  static bool isFlowDataDefault(const QString &text);
  static bool isMindDataDefault(const QString &text);
  QString getPlaceholderText();
  void setIsShowTip();
  void pickPen();
  void pickWeight();
  void paintInit();
  void setNeedReset(const std::optional<QString> &layer);
  // Layers shown as a substitute for a stored text that could not be read:
  // "PAINT" (no strokes), "FLOW" and/or "MIND".
  QStringList damagedLayers() const;
  // Whether the diagram layer changed since the note was loaded. A layer that
  // did not keeps its stored text: it is never written back.
  bool isDiagramEdited(DiagramLayer::Kind kind) const;
  // Whether the drawing layer's strokes changed since the note was loaded.
  bool isPaintEdited() const;
  // Whether writing `json` as that layer's stored text is allowed: not while
  // the layer is damaged and json equals its substitute. A different text
  // ends the damaged state.
  bool mayStoreFlow(const QString &json);
  bool mayStoreMind(const QString &json);

  // ---- undo histories (editor_undo.cpp) -------------------------------------
  void historyAdd(const QString &cont, const QString &posi);
  void historyUndo();
  void historyRedo();
  void historyChange(const EntityPtr &note);
  void flowHistoryAdd(const QString &json);
  void mindHistoryAdd(const QString &json);
  void flowHistoryUndo();
  void flowHistoryRedo();
  void mindHistoryUndo();
  void mindHistoryRedo();
  void flowHistoryChange(const EntityPtr &note);
  void mindHistoryChange(const EntityPtr &note);
  // Reload a diagram layer from a text (none: the empty flowchart / default
  // map) and store it in the note. False when the text is not a diagram
  // (the layer is unchanged) or the note file could not be written.
  bool reSetFlowChat(const EntityPtr &note, const std::optional<QString> &flowData = std::nullopt);
  bool reSetMindMap(const EntityPtr &note, const std::optional<QString> &mindData = std::nullopt);

  // ---- canvas geometry (editor_geometry.cpp) --------------------------------
  double getMaxWidth() const;
  double getMaxHeight() const;
  // The page tile height: the PDF page height when set, else pageHeight.
  double pageTileHeight() const { return pdfPageHeight != 0 ? pdfPageHeight : pageHeight; }
  void culPaintSize(bool needRefresh = true);
  void updateRenderList(bool needRefresh = true);
  // Scrolling: clamped to the canvas (120 px past its far edges); notifies
  // when the page row or column changed, or when asked. Non-finite values
  // are ignored.
  void setPositionY(double y, bool needRefresh = false);
  void setPositionX(double x, bool needRefresh);
  bool positionToPageNum();
  bool positionToXNum();
  // Zoom, clamped to 0.4 .. 2.5.
  void setScale(double s, bool needRefresh = false);
  // A finished two-finger gesture on a diagram layer: changes matrix only.
  void setScaleAndPosition(double factor, QPointF offset);
  // A transform outside the zoom 0.2 .. 4 is ignored; a new one is pulled
  // back to the canvas origin 100 ms later (autoFit).
  void setMatrix(const QTransform &m);
  void autoFit();
  // Restarts the snap-back timer (offsets within 50 px of the origin return to it).
  void autoMove();
  // Grow the note's stored height or width 1600 ms after the last request
  // (shares `timer` with the layer tip); the grown note is written
  // (geometry), then cb gets the new size.
  void updatePageY(std::optional<int> newHeight = std::nullopt, std::function<void(int)> cb = {});
  void updatePageX(std::optional<int> newWidth = std::nullopt, std::function<void(int)> cb = {});
  void reLocate();
  void setContentWidth(double w);
  void setContentHeight(double h);
  void setScrollX(double x);
  void setScrollY(double y);
  // The window's height, at least 200.
  static double getWindowHeight(const QWindow *window);

  // ---- page requests and panels (editor_requests.cpp) -----------------------
  void setTitleFocusNeeded(bool flag);
  void setInitSelectionNeed(bool flag);
  void setLastSelection(const std::optional<DocumentSelection> &selection, std::optional<int> index = std::nullopt);
  void removeLastSelection();
  void removeHistorySelection();
  void setIsNeedSearchBarShow(bool flag);
  void setIsSearchBarShow(bool flag, const std::optional<QList<QVariantMap>> &outlineView = std::nullopt);
  void setIsCurEntityEmpty(bool flag);
  void setHandleToolType(const QString &type);
  void setTableInputFocus(bool flag);
  void setIsEditorFocused(bool flag);
  void setNeedRecord(bool flag);
  void setNeedOpenAi(bool flag);
  void setNeedShowInfo(bool flag);
  void setNeedExport(bool flag);
  // "ALL", "TEXT" or "PRINT".
  void setNeedExportType(const QString &type);
  void setNeedExportFile(bool flag);
  void setCtrlPress(bool flag);
  void setShiftPress(bool flag);
  void setFlowMenuVisible(bool flag);
  void show(const QRectF &rect);
  void hide();
  void switchItem(int delta);
  QString getCurrentKey(const QString &type) const;
  void showSelect(const QRectF &rect);
  void hideSelect();
  void showEmoji(const QRectF &rect);
  void hideEmoji();
  // Without start and end the link offsets are cleared.
  void showLink(const QRectF &rect, const QString &text, std::optional<int> start = std::nullopt,
                std::optional<int> end = std::nullopt);
  void hideLink();
  void switchSecreting();

  // The page's document layout, found through editorGlobalKey (null while
  // no text view is attached).
  DocumentLayout *documentLayout() const;

  // ---- fields ---------------------------------------------------------------
  bool isInit = false;
  const QString defaultMindData;
  const QString emptyDiagramData;
  // Shared by the layer tip and the canvas growth: starting either cancels the other.
  QTimer *timer = nullptr;
  QTimer *autoMoveTimer = nullptr;
  QList<QVariantMap> outlineList;
  QString mode = QStringLiteral("TEXT");
  bool isShowBg = false;
  bool isSecreting = true;
  double pageWidth = 900;
  double pageHeight = 1286;
  double contentWidth = 0;
  double contentHeight = 0;
  int pageColumns = 2, pageRows = 2;
  double paintWidth = 0, paintHeight = 0;
  double position = 0;
  double positionX = 0;
  double scale = 1;
  double scrollY = 0, scrollX = 0;
  int currentPage = 1;
  int currentPageX = 1;
  QStringList rendPageList;
  QPointF renderOffset;
  double renderWidth = 0, renderHeight = 0;
  std::shared_ptr<EditContext> editContext;
  std::shared_ptr<DocumentComposer> composer;
  double pdfPageHeight = 0;
  std::optional<QHash<int, QImage>> pdfImages;
  QList<QList<DocumentNodePtr>> pdfExport;
  QString pdfExportTitle;
  QList<TextHistoryEntry> historyList;
  int historyIndex = 0;
  qint64 historyTime = 0;
  QStringList mindHistoryList;
  int mindHistoryIndex = 0;
  qint64 mindHistoryTime = 0;
  QStringList flowHistoryList;
  int flowHistoryIndex = 0;
  qint64 flowHistoryTime = 0;
  bool titleFocusNeeded = false;
  bool initSelectionNeed = false;
  QString placeholderText;
  bool isShowTip = false;
  bool isSearchBarShow = false;
  bool isNeedSearchBarShow = false;
  bool isCurEntityEmpty = false;
  std::optional<DocumentSelection> lastSelection;
  std::optional<int> lastSelectionIndex;
  std::optional<DocumentSelection> historySelection;
  std::shared_ptr<GlobalKey> editorGlobalKey;
  std::shared_ptr<GlobalKey> boardGlobalKey;
  std::shared_ptr<GlobalKey> globalKey;
  std::optional<double> maxWidth, maxHeight;
  std::optional<QColor> bgColor;
  bool needExport = false, needExportFile = false;
  QString needExportType = QStringLiteral("ALL");
  QString handleToolType;
  bool isTableInputFocus = false;
  std::optional<QString> needReset;
  bool isEditorFocused = false;
  bool needRecord = false, needOpenAi = false, needShowInfo = false;
  // The note page attached for the open note (set by the page view).
  QPointer<QObject> sEditor;
  // Focus nodes of the text layer and the page: observers set by the page.
  QPointer<QObject> editorFocusNode, pageFocusNode;
  // The note-list search box's focus node: made by reInit, dropped with the note.
  QPointer<FocusNode> searchFocusNode;
  std::shared_ptr<DocumentEditor> documentEditor;
  EntityPtr entity;
  std::shared_ptr<TitleController> titleController;
  std::shared_ptr<DrawingController> drawingController;
  // Owned by the drawing controller.
  QPointer<DrawConfig> drawConfig;
  std::shared_ptr<DiagramLayer> flowContext, mindContext;
  bool isFlowMenuVisible = false;
  bool isShiftPress = false, isCtrlPress = false;
  bool isShowToolPanel = false, isShowSelect = false, isShowEmoji = false, isShowLink = false;
  std::optional<QRectF> toolPanelRect, selectRect, emojiRect, linkRect;
  std::optional<int> linkStart, linkEnd;
  QString toolPanelType = QStringLiteral("image");
  double toolPanelOffset = 0.0;
  QString linkText;
  QList<tools::ToolEntry> toolList;
  bool isPickPen = false, isPickWeight = false;
  const QTransform baseMatrix;
  QTransform matrix;
  ValueNotifier<double> penWidth{2.0};

signals:
  void changed();
  // A stored layer of the note just loaded could not be read: it opens empty
  // and its stored text stays until the user changes the layer. Text for the user.
  void layerUnreadable(const QString &message);
  // The open note's text layer changed through its document's change
  // callback (a node's edit, a moved block); the text autosave listens.
  void textChanged();
  // The loaded note's objects are about to be dropped (setIsInit, reInit):
  // the change loop compares the note once more.
  void aboutToDropNote();
  // The drawing layer is about to leave the top (switchMode): the change loop
  // stores the strokes it has not saved yet, since it compares only the layer
  // on top.
  void aboutToLeavePaint();

private:
  // Writes the note through the store; a failure is reported there, never thrown.
  bool saveEntity(const EntityPtr &note, NoteWrite what = NoteWrite::layer);
  // The text layer's objects over a document, whose change callback emits
  // textChanged() while it is the open one.
  void buildTextLayer(const MutableDocumentPtr &document);
  void loadDiagram(DiagramLayer &layer, const QString &stored, const QString &substitute,
                   LayerRead *ready = nullptr);
  void initTipTimer();
  // Starts `timer` for the tip or the growth, cancelling the other.
  void startSharedTimer(int ms, std::function<void()> fn);
  bool reSetDiagram(DiagramLayer::Kind kind, const EntityPtr &note, const QString &json);
  std::optional<QString> layerData(DiagramLayer::Kind kind);
  void textHistoryPush(const TextHistoryEntry &entry);
  // Scroll, zoom and page back to the origin (no notify).
  void resetView();
  void rebuildMatrix();
  void snapBack();

  Clock clock_;
  QPointer<NoteMachine> store_;
  std::function<void()> timerFn_;
  // Substitute texts of layers whose stored text could not be read.
  std::optional<QString> flowSubstitute_, mindSubstitute_;
  // The diagram layers' revisions right after the note was loaded.
  quint64 flowLoadedAt_ = 0, mindLoadedAt_ = 0;
};
