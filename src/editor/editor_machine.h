// EditorMachine: the controller of the open note page. The shell makes exactly
// one at start-up and hands it to the pages that show or export the note; it
// lives as long as the process. Its state is private, in groups (the note,
// layers, geometry, histories, requests, export) read through const
// accessors; each group has a signal of its own, so that a view refreshes only
// on what it shows.
//
// For the open note it holds the editing objects of the four layers (text
// document, editor, composer and edit context; the drawing controller; the
// flowchart and mind-map layers), shared so that work still pending for a
// closed note keeps them alive. reInit builds them, cleanData drops them; a
// merge from the web service updates them in place (mergeOpenNote). Beside
// them: the layer switch, three undo histories, the canvas geometry and where
// a new page puts the keyboard first. Commands for the
// page are calls on it (NotePageInterface), the panels over the text are the
// page's (TextPanelState). It never builds widgets: the page attaches its
// views to the focus nodes and global keys below.
//
// Implementation by concern: editor_machine.cpp (fields, lifecycle, refresh),
// editor_layers.cpp (layer switch, diagram data, tips, pickers),
// editor_undo.cpp (histories), editor_merge.cpp (merges into the open note),
// editor_reload.cpp (large diagram layers an undo or a merge loads, read on a job),
// editor_geometry.cpp (canvas size, render window, scrolling, zoom, growth),
// editor_requests.cpp (page requests, the outline column, the lock). The
// exports are NoteExport's (note_export.h), the two-second change loop is
// ChangeLoop (change_loop.h).
#pragma once
#include "dataMachine/entity_map.h"
#include "dataMachine/note_write.h"
#include "base/job.h"
#include "diagram_editor/canvas_context/diagram_history.h"
#include "editor/editor_layer.h"
#include "editor/note_export.h"
#include "rich_editor/core/document.h"
#include "rich_editor/core/document_selection.h"
#include "rich_editor/core/value_notifier.h"

#include <QColor>
#include <QHash>
#include <QSet>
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
class DiagramEditorContext;
class DiagramLayerObjects;
class MindPolicySet;
class FlowPolicySet;
class DrawConfig;
class DrawingController;
class FocusNode;
struct LayerRead;
struct ReadLayers;
class NoteMachine;
class NotePageInterface;
class PdfPages;
class EditContext;
class LayerTextJob;
struct LayerReadResult;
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

// What a notification of the controller is about: one per narrow signal.
enum class EditorChange : unsigned { note = 1, layer = 2, geometry = 4, history = 8, requests = 16 };
// A set of them; all by default.
struct EditorChanges {
  unsigned bits = 31;
  constexpr EditorChanges() = default;
  constexpr EditorChanges(EditorChange c) : bits(unsigned(c)) {}
  constexpr bool has(EditorChange c) const { return bits & unsigned(c); }
};
constexpr EditorChanges operator|(EditorChanges a, EditorChanges b) {
  EditorChanges out;
  out.bits = a.bits | b.bits;
  return out;
}
constexpr EditorChanges operator|(EditorChange a, EditorChange b) { return EditorChanges(a) | EditorChanges(b); }

// Named arguments of refresh().
struct RefreshArgs {
  bool isSwitchMode = false;
  bool isEmptyChange = false;
  bool isDrawToolChange = false;
  std::optional<DocumentSelection> selection;
  // The views told to refresh.
  EditorChanges what;
};

// Named arguments of switchMode().
// Where the keyboard goes next on the note page: the title field, or the
// caret in the text (the one remembered, else the start).
enum class FocusAsk { title, caret };

struct SwitchModeArgs {
  ConstEntityPtr entity;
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
  // Enters the loading state: isInit, cleanData, noteLoaded.
  void setIsInit(bool init = true);
  // Loads the note into every layer, then noteLoaded. A stored diagram text
  // that cannot be read opens as the empty flowchart or the default map, a
  // stroke list that cannot be read as no strokes (layerUnreadable); such
  // layers are listed in damagedLayers().
  void reInit(const ConstEntityPtr &note);
  // The same with layers read ahead (note_read.h); each is used only when it
  // was read from the text the note holds now.
  void reInit(const ConstEntityPtr &note, ReadLayers &&ready);
  // Runs reInit when no note page is attached; true when it loaded.
  bool entityToEditor(const ConstEntityPtr &note);
  // Rebuilds only the text layer's objects over a new document (noteLoaded:
  // the page is built again).
  void reInitEditor(const ConstEntityPtr &note, MutableDocumentPtr document, bool needAddSelection = false);
  // The markdown that reads back as the text a history step holds.
  QString stepText(const QString &cont) const;
  // Re-reads the note's stored content into the text layer.
  void reInitContent(const ConstEntityPtr &note);
  // Drops the note's objects and resets the per-note state (no notify).
  void cleanData();
  // Tells the views of `what` to refresh (all of them by default), after
  // the flags' steps.
  void refresh(const RefreshArgs &args = {});

  // ---- merges from the web service (editor_merge.cpp) -----------------------
  // The store merged the open note (same id, loaded): its layers take the new
  // texts in place; the page, the caret (while its paragraph stays) and the
  // histories stay. What the user changed and has not saved yet wins: a
  // paragraph edited since the last text save keeps the user's text (it is
  // saved and sent as usual), so do a title being typed, strokes or a diagram
  // not yet stored. The background PDF and the grid follow the note. The
  // undo history keeps the user's steps with the merged text in them (an
  // undo never takes the service's change back); a step whose paragraphs the
  // service changed too, and those before it, go. noteMerged() at the end;
  // false (nothing done) when the controller does not hold that note.
  bool mergeOpenNote(const ConstEntityPtr &note);
  // The open document and the title were just written (the text autosave):
  // nothing typed so far is unsaved any more.
  void textSaved();
  // The same for a text written on a job: nothing typed up to the document's
  // stamp and revision it was taken at (MutableDocument::latestStamp).
  void textSavedAt(quint64 stamp, quint64 revision);

  // ---- layers, diagram data, tips, pickers (editor_layers.cpp) -------------
  void switchMode(EditorLayer layer, const SwitchModeArgs &args = {});
  void switchBg();
  // The diagram layer (flow or mind) as stored text: "" for no diagram, none
  // when it cannot be written (nothing is saved then; the failure is logged).
  std::optional<QByteArray> diagramData(EditorLayer layer);
  // Store the diagram layer's text in the note and write its file; false when
  // nothing was written (no text, a damaged layer still shown as its
  // substitute, or a failed write, which is reported).
  bool saveDiagram(EditorLayer layer, const ConstEntityPtr &note);
  // What a diagram layer holds with nothing drawn: the empty flowchart, the
  // default map.
  const QByteArray &defaultDiagramData(EditorLayer layer) const;
  QString getPlaceholderText();
  // The layer tip goes (a stroke was drawn).
  void hideLayerTip();
  void pickPen();
  void pickWeight();
  void paintInit();
  // The width slider's value, kept for the whole run apart from the pen's
  // width: penWidthChanged alone tells of a change (only the slider shows it).
  void setPenWidth(double width);
  // Layers shown as a substitute for a stored text that could not be read:
  // paint (no strokes), flow and/or mind.
  QList<EditorLayer> damagedLayers() const;
  // Whether the diagram layer changed since the note was loaded. A layer that
  // did not keeps its stored text: it is never written back. False while a
  // large text is read to load the layer again (an undo, a redo, a merge).
  bool isDiagramEdited(EditorLayer layer) const;
  // The revision of a diagram layer (its change watch): every state of the
  // layer has its own. None without the layer.
  std::optional<quint64> diagramRevision(EditorLayer layer) const;
  // The note's stored text now holds the layer at that revision (none: the
  // layer as it stands); saveDiagram skips a layer already stored.
  void diagramStored(EditorLayer layer, std::optional<quint64> revision);
  // Stores a diagram layer's text in the note and writes its file: the one
  // place a diagram's text goes into a note. A damaged layer's substitute is
  // not stored. With a revision (the open note only) the layer counts as
  // stored at it. False when nothing was written (a failed write keeps the
  // text in the note's record, as the store does).
  bool storeDiagramText(EditorLayer layer, const ConstEntityPtr &note, const QByteArray &text,
                        std::optional<quint64> revision = std::nullopt);
  // The open note's objects of a diagram layer (flow or mind); null without them.
  const std::shared_ptr<DiagramLayerObjects> &diagramLayer(EditorLayer layer) const;
  // Whether the drawing layer's strokes changed since the note was loaded.
  bool isPaintEdited() const;
  // Whether writing `json` as that layer's stored text is allowed: not while
  // the layer is damaged and json equals its substitute. A different text
  // ends the damaged state.
  bool mayStoreDiagram(EditorLayer layer, const QByteArray &json);

  // ---- undo histories (editor_undo.cpp) -------------------------------------
  // The text history takes the whole text and the caret.
  void historyAdd(const QString &cont, const QString &posi);
  // Ends the text history's current step: the pending text save is pushed
  // first (textStepEnding), then the next push opens a new entry whatever the
  // merge window. A paste is its own step this way.
  void endTextStep();
  // A diagram layer's history (flow or mind) takes its stored text; `step`
  // (found on a job) leads to it from the text it was compared with.
  void diagramHistoryAdd(EditorLayer layer, const QByteArray &json, const layer_steps::Step &step = {});
  // A step back or forth in the history of the text, flow or mind layer (the
  // drawing keeps its own).
  void historyUndo(EditorLayer layer);
  void historyRedo(EditorLayer layer);
  // Applies the history's current entry of that layer to the note.
  void historyChange(EditorLayer layer, const ConstEntityPtr &note);
  // Reload a diagram layer from a text (none: the empty flowchart / default
  // map) and store it in the note. False when the text is not a diagram
  // (the layer is unchanged) or the note file could not be written. A text
  // given for a large layer, or a large text, is read on a job: false, and
  // the layer and the note take the text when it comes in (historyChanged),
  // unless another undo, redo or merge of the layer, an edit of it or
  // another note came first.
  bool resetDiagram(EditorLayer layer, const ConstEntityPtr &note, const std::optional<QByteArray> &data = std::nullopt);

  // ---- canvas geometry (editor_geometry.cpp) --------------------------------
  double getMaxWidth() const;
  double getMaxHeight() const;
  // The page tile height: the PDF page height when set, else pageHeight.
  double pageTileHeight() const {
    const double pdf = exports_->state().pdfPageHeight;
    return pdf != 0 ? pdf : s_.geometry.pageHeight;
  }
  void updatePaintSize(bool needRefresh = true);
  void updateRenderList(bool needRefresh = true);
  // Scrolling: clamped to the canvas (120 px past its far edges); notifies
  // when the page row or column changed, or when asked. Non-finite values
  // are ignored.
  void setPositionY(double y, bool needRefresh = false);
  void setPositionX(double x, bool needRefresh);
  // Zoom, clamped to 0.4 .. 2.5.
  void setScale(double s, bool needRefresh = false);
  // A finished two-finger gesture on a diagram layer: changes matrix only.
  void setScaleAndPosition(double factor, QPointF offset);
  // A transform outside the zoom 0.2 .. 4 is ignored; a new one is pulled
  // back to the canvas origin 100 ms later (autoFit).
  void setMatrix(const QTransform &m);
  // Grow the note's stored height or width 1600 ms after the last request
  // (shares `timer` with the layer tip); the grown note is written
  // (geometry), then cb gets the new size.
  // Nothing is grown while the canvas shown (stored or fitted) holds the target.
  void updatePageY(std::optional<int> newHeight = std::nullopt, std::function<void(int)> cb = {});
  void updatePageX(std::optional<int> newWidth = std::nullopt, std::function<void(int)> cb = {});
  // The canvas shows at least this size for the open note until another
  // opens; notifies the geometry when that changed what is shown.
  void setFittedSize(QSize size);
  void reLocate();
  // The note area's size; a new width tells the views 100 ms later.
  void reportContentSize(QSizeF size);
  // Where the scroll thumb of that direction was taken.
  void setScrollOffset(Qt::Orientation orientation, double offset);
  // The window's height, at least 200.
  static double getWindowHeight(const QWindow *window);

  // ---- page requests (editor_requests.cpp) ------------------------------------
  // The title field or the caret is asked for the keyboard (focusAsked): the
  // page gives it after its next frame with the text on top.
  void askFocus(FocusAsk ask);
  // The caret to put back, with its node's index when the node may be built
  // again by then.
  void rememberCaret(const std::optional<DocumentSelection> &selection, std::optional<int> index = std::nullopt);
  void forgetCaret();
  // The caret an undo or redo of the text left (none: none), dropped.
  std::optional<DocumentSelection> takeHistoryCaret();
  void setIsSearchBarShow(bool flag, const std::optional<QList<QVariantMap>> &outlineView = std::nullopt);
  void setIsCurEntityEmpty(bool flag);
  // Where the page says the focus is: in a table cell's input (not
  // notified), in the text (notified).
  void reportTableFocus(bool focused);
  void reportTextFocus(bool focused);
  // The flowchart's menu shows or hides (not notified).
  void showFlowMenu(bool shown);
  void switchSecreting();

  // The page's document layout, found through editorGlobalKey (null while
  // no text view is attached).
  DocumentLayout *documentLayout() const;

  // ---- state ----------------------------------------------------------------
  // What the controller holds, by concern. Views read a group through its
  // const accessor below and follow the narrow signal of the group they
  // show; every change goes through an operation of this class.

  // The open note and the editing objects of its layers (noteLoaded).
  struct Note {
    bool isInit = false;
    ConstEntityPtr entity;
    std::shared_ptr<TitleController> titleController;
    std::shared_ptr<DocumentEditor> documentEditor;
    std::shared_ptr<DocumentComposer> composer;
    std::shared_ptr<EditContext> editContext;
    std::shared_ptr<DrawingController> drawingController;
    QPointer<DrawConfig> drawConfig;  // owned by the drawing controller
    // The flowchart's and the mind map's policy sets with their contexts.
    std::shared_ptr<DiagramLayerObjects> flowLayer, mindLayer;
    std::shared_ptr<GlobalKey> editorGlobalKey, boardGlobalKey, globalKey;
    // The note page attached for the open note (set by the page's host).
    QPointer<QObject> pageObject;
    // Focus nodes of the text layer and the page: observers set by the page.
    QPointer<QObject> editorFocusNode, pageFocusNode;
    // The note-list search box's focus node: made by reInit, dropped with the note.
    QPointer<FocusNode> searchFocusNode;
    // Where a page built for this note puts the keyboard first (none: it
    // leaves it): the title of an untitled note, else the caret.
    std::optional<FocusAsk> openingFocus = FocusAsk::title;
  };
  // The layer on top, the grid, the layer tips and the drawing pickers (layerChanged).
  struct Layers {
    EditorLayer mode = EditorLayer::text;
    bool isShowBg = false;
    bool isShowTip = false;
    QString placeholderText;
    bool isFlowMenuVisible = false;
    bool isPickPen = false, isPickWeight = false;
    // The layer to go back to after an export.
    std::optional<EditorLayer> needReset;
  };
  // The canvas: page tiles, render window, scrolling, zoom (geometryChanged).
  struct Geometry {
    double pageWidth = 900, pageHeight = 1286;
    double contentWidth = 0, contentHeight = 0;
    int pageColumns = 2, pageRows = 2;
    double paintWidth = 0, paintHeight = 0;
    double position = 0, positionX = 0;
    double scale = 1;
    double scrollY = 0, scrollX = 0;
    int currentPage = 1, currentPageX = 1;
    QStringList rendPageList;
    QPointF renderOffset;
    double renderWidth = 0, renderHeight = 0;
    std::optional<double> maxWidth, maxHeight;
    // The least canvas shown for the open note (its content's fit); the
    // note's stored size is not changed by it.
    QSize fitted;
    QTransform matrix;
  };
  // The three undo histories (historyChanged).
  struct Histories {
    QList<TextHistoryEntry> historyList;
    QString openedText;  // the text the open note was read from
    int historyIndex = 0;
    qint64 historyTime = 0;
    DiagramHistory mindHistoryList;
    int mindHistoryIndex = 0;
    qint64 mindHistoryTime = 0;
    DiagramHistory flowHistoryList;
    int flowHistoryIndex = 0;
    qint64 flowHistoryTime = 0;
  };
  // The caret to put back, the focus the page reports, the outline column
  // and the lock (requestsChanged).
  struct Requests {
    bool isSearchBarShow = false;
    QList<QVariantMap> outlineList;
    bool isCurEntityEmpty = false;
    std::optional<DocumentSelection> lastSelection;
    std::optional<int> lastSelectionIndex;
    std::optional<DocumentSelection> historySelection;
    bool isTableInputFocus = false;
    bool isEditorFocused = false;
    bool isSecreting = true;
  };
  struct State {
    Note note;
    Layers layers;
    Geometry geometry;
    Histories histories;
    Requests requests;
  };

  const ValueNotifier<double> &penWidth() const { return penWidth_; }
  const QTransform &baseMatrix() const { return baseMatrix_; }

  // The state by group, each read whole: note().entity, layers().mode,
  // geometry().position, requests().lastSelection, exported().pdfImages.
  const Note &note() const { return s_.note; }
  const Layers &layers() const { return s_.layers; }
  const Geometry &geometry() const { return s_.geometry; }
  const Histories &histories() const { return s_.histories; }
  const Requests &requests() const { return s_.requests; }
  const ExportState &exported() const { return exports_->state(); }
  // The picture export's steps, the background PDF's pages, the PDF export.
  NoteExport &exports() const { return *exports_; }

  // The diagram layers' policy sets and contexts (none without a note).
  FlowPolicySet *flowPolicySet() const;
  MindPolicySet *mindPolicySet() const;
  DiagramEditorContext *diagramContext(EditorLayer layer) const;
  // The attached page as the key dispatch and the autosave use it (none when
  // no page is attached or it is not a note page).
  NotePageInterface *page() const;
  // The page that shows the open note; the focus nodes of its text and of itself.
  void setPageObject(QObject *page) { s_.note.pageObject = page; }
  // The page's node is also the diagram layers' focus node.
  void setFocusNodes(QObject *editorNode, QObject *pageNode);

  // The user gave the note this background: the page that opens it next
  // stores the canvas height its pages need (opening alone stores nothing).
  // Kept across the reload that shows it; taken once.
  void backgroundInserted(const QString &noteId, const QString &bgFilePath);
  bool takeInsertedBackground(const QString &noteId, const QString &bgFilePath);

  // Whether the diagram layer holds more than its default: the note's stored
  // text says so, or the layer changed and the note does not hold it yet
  // (present until the change loop stored it).
  bool isDiagramPresent(EditorLayer layer) const;

signals:
  // A note was loaded or dropped, or the loading state changed (isInit).
  void noteLoaded();
  // The layer on top, the grid, a tip, a picker, a diagram layer's content
  // or the drawing tool changed.
  void layerChanged();
  // Scrolling, zoom, the canvas size or the note area's size changed.
  void geometryChanged();
  // An undo or redo step was applied (text or diagram).
  void historyChanged();
  // A page request, a panel, the outline bar or the lock changed.
  void requestsChanged();
  // The title or the caret is asked for the keyboard on the page shown
  // (askFocus, a switch to the text layer); a page built later starts with
  // note().openingFocus instead.
  void focusAsked(FocusAsk ask);
  // The width slider's value changed (setPenWidth).
  void penWidthChanged(double width);
  // A stored layer of the note just loaded could not be read: it opens empty
  // and its stored text stays until the user changes the layer. Text for the user.
  void layerUnreadable(const QString &message);
  // The open note's text layer changed through its document's change
  // callback (a node's edit, a moved block); the text autosave listens.
  void textChanged();
  // The loaded note's objects are about to be dropped (setIsInit, reInit):
  // the change loop compares the note once more.
  void aboutToDropNote();
  // endTextStep: the text autosave writes what it holds now, so it lands in
  // the step that ends.
  void textStepEnding();
  // mergeOpenNote updated the open note in place: the change loop's snapshot
  // is the merged note.
  void noteMerged();
  // A layer is about to leave the top (switchMode): the change loop stores
  // it now, so that its changes are sent before the next layer's; the text
  // autosave writes what it holds.
  void layerLeaving(EditorLayer layer);

private:
  friend struct EditorMachineTesting;
  friend class NoteExport;
  // The diagram layers show the grid when it is on and their layer is on top.
  void controlBg();
  // Gives the text layer the content of a document read from a snapshot:
  // nodes equal in content at both ends of the live document stay, the rest
  // is replaced in one change; no caret and no typing styles are left, as
  // with a new text layer. Without a text layer, reInitEditor.
  void applyTextSnapshot(const ConstEntityPtr &note, const MutableDocumentPtr &snapshot);
  // The page row and column of the scroll position; true when one changed.
  bool positionToPageNum();
  bool positionToXNum();
  // Pulls a new transform back to the canvas origin after a while.
  void autoFit();
  // Restarts the snap-back timer (offsets within 50 px of the origin return to it).
  void autoMove();
  // Emits the narrow signals of `what`.
  void notify(EditorChanges what);
  // Writes the note through the store; a failure is reported there, never thrown.
  bool saveEntity(const ConstEntityPtr &note, NoteWrite what = NoteWrite::layer);
  // The update made to the note by the store, then written as what.
  bool saveEntity(const ConstEntityPtr &note, const Entity::Update &update, NoteWrite what = NoteWrite::layer);
  // The text layer's objects over a document, whose change callback emits
  // textChanged() while it is the open one.
  void buildTextLayer(const MutableDocumentPtr &document);
  // Makes a diagram layer's policy set and context as the note loads.
  std::shared_ptr<DiagramLayerObjects> makeDiagramLayer(EditorLayer layer);
  void loadDiagram(EditorLayer layer, const QByteArray &stored, const QByteArray &substitute, LayerRead *ready = nullptr);
  void initTipTimer();
  // Starts `timer` for the tip or the growth, cancelling the other.
  void startSharedTimer(int ms, std::function<void()> fn);
  // historyUndo (by -1) and historyRedo (+1).
  void historyStep(EditorLayer layer, int by);
  std::optional<QByteArray> layerData(EditorLayer layer);
  void textHistoryPush(const TextHistoryEntry &entry);
  // How many nodes at the front and at the back of two node lists are equal in
  // content (paragraphs and list items; ids aside), never overlapping.
  static std::pair<qsizetype, qsizetype> commonEnds(const QList<DocumentNodePtr> &was, const QList<DocumentNodePtr> &is);
  // What the note held when last loaded, merged or exchanged: what the user's
  // layers are compared with to find changes not stored yet.
  void rememberStored(const Entity &note);
  bool isNodeUnsaved(const MutableDocument &document, const DocumentNode &node) const;
  // mergeText returns whether a paragraph of the user's was kept.
  bool mergeText(const QString &content);
  // The text history's steps with the change from was to now in them.
  void rebaseTextHistory(const QString &was, const QString &now);
  // The nodes of the merged text that replace `count` live nodes from `at`:
  // parsed for the changed paragraphs alone when the document still equals
  // the stored text, else for the whole text.
  QList<DocumentNodePtr> mergedNodes(const QString &content, qsizetype &at, qsizetype &count);
  void mergeTitle(const QString &title);
  void mergePaint(const QStringList &paint);
  void mergeDiagram(EditorLayer layer, const QByteArray &stored);
  // Scroll, zoom and page back to the origin (no notify).
  void resetView();
  void rebuildMatrix();
  void snapBack();

  State s_;
  const std::unique_ptr<NoteExport> exports_;
  const QByteArray defaultMindData_;
  const QByteArray emptyDiagramData_;
  const QTransform baseMatrix_;
  ValueNotifier<double> penWidth_{2.0};
  // Shared by the layer tip and the canvas growth: starting either cancels the other.
  QTimer *timer_ = nullptr;
  QTimer *autoMoveTimer_ = nullptr;
  Clock clock_;
  QPointer<NoteMachine> store_;
  std::function<void()> timerFn_;
  // Substitute texts of layers whose stored text could not be read.
  std::optional<QByteArray> flowSubstitute_, mindSubstitute_;
  // backgroundInserted(): the note id and its new background.
  std::optional<std::pair<QString, QString>> insertedBackground_;
  struct Stored {
    QString text, title;
    QByteArray flow, mind;
    QString bgFilePath;
    QStringList paint;
    int width = 0, height = 0;
  };
  Stored stored_;
  // Nodes stamped after it, and those kept in a merge, hold text not saved yet.
  quint64 textMark_ = 0;
  // The document's revision when it last equalled stored_.text.
  quint64 textRevision_ = 0;
  QSet<QString> keptNodes_;
  QMetaObject::Connection exchangeWatch_;

  // Substitute text of a damaged diagram layer (flow or mind).
  std::optional<QByteArray> &substitute(EditorLayer layer) { return layer == EditorLayer::mind ? mindSubstitute_ : flowSubstitute_; }

  // ---- large diagram layers read on a job (editor_reload.cpp) ---------------
  // A large layer text an undo, a redo or a merge loads is read on a job and
  // entered when it comes back, only while it is the layer's newest request
  // and the layer did not change since; a merge into an edited large layer
  // compares the layer's text on a job first (unless the change watch tells).
  // While one is under way the layer counts as not edited, so that neither
  // the change loop nor a layer switch stores what is about to be replaced.
  struct Reload {
    enum class Step { read, compare } step = Step::read;
    bool merge = false;
    quint64 ticket = 0;
    jobs::CancelToken token;
    ConstEntityPtr note;  // an undo's: the note the text is stored in
    QByteArray text;  // the text read (a merge's: as shown)
    // An undo's entry of historyAfter whose text the job makes (text is
    // then set when it comes back), or -1.
    int entry = -1;
    QByteArray was;   // a merge's: what the note held before it
    bool onTop = false;  // a comparison's: the layer was on top as it began
    quint64 revision = 0;  // the layer's when asked
    // The history before the request (put back when the layer changed
    // before it came in, or a merged text cannot be read) and after it.
    DiagramHistory historyBefore, historyAfter;
    int indexBefore = 0;
    qint64 stampBefore = 0;
  };
  struct LayerReloads {
    std::optional<Reload> pending;
    // A text the layer reads as, and the revision it had then.
    std::optional<std::pair<quint64, QByteArray>> known;
    // A merge kept the user's layer at this revision: the note's text is
    // not what the watch calls stored.
    std::optional<quint64> keptAt;
    LayerTextJob *compareJob = nullptr;  // made at the first comparison
  };
  LayerReloads flowReloads_, mindReloads_;
  quint64 lastReloadTicket_ = 0;
  LayerReloads &reloads(EditorLayer layer) { return layer == EditorLayer::flow ? flowReloads_ : mindReloads_; }
  const LayerReloads &reloads(EditorLayer layer) const {
    return layer == EditorLayer::flow ? flowReloads_ : mindReloads_;
  }
  // Whether loading `text` into the layer goes through a job: the layer or
  // the text is large.
  bool isLargeReload(EditorLayer layer, qsizetype textChars) const;
  // Starts reading reload.text for the layer (the request under way gives way).
  void startReload(EditorLayer layer, Reload reload);
  // A read came back.
  void reloadRead(EditorLayer layer, quint64 ticket, const std::shared_ptr<LayerReadResult> &read);
  // The request under way gives way to a newer one: an undo's is dropped, a
  // merge's counts as entered (its history entry stays).
  void supersedeReload(EditorLayer layer);
  // Drops the request under way when the layer changed since it was asked
  // (the history as before it); a comparison under way ends the merge.
  void dropStaleReload(EditorLayer layer);
  // Decides at once a merge waiting for its comparison (the layer's text
  // written here, as before).
  void settleMerge(EditorLayer layer);
  void forgetReloads();
  // A merge of `text` into the layer, `was` being what the note held.
  void decideMerge(EditorLayer layer, const QByteArray &text, const QByteArray &was);
  void applyMerge(EditorLayer layer, const QByteArray &text);
  void keepLocal(EditorLayer layer);
  // The comparison came back: the layer's text at that revision.
  void compared(EditorLayer layer, const QByteArray &text, quint64 revision, bool unchanged);
  void notCompared(EditorLayer layer, const QString &why);
  // The layer emptied and given the records read, its old ones freed off
  // the window's thread when many.
  void enterLayer(EditorLayer layer, LayerReadResult &read);
  // The text layer and `was` are the same diagram ("" and the default being one).
  bool sameDiagram(EditorLayer layer, const QByteArray &a, const QByteArray &b) const;
};
