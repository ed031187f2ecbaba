// NotePage: the note page of the open note (the page state of the note
// editor screen). A page area G x H holds the PageView with the layers of the
// canvas; beside it, while the outline is asked for, a side column 233 wide.
// The controller's signals bring the page up to date in place, each its part:
// layers and history the canvas and its stack, requests the side column and
// the overlays, the panel state the panels over the text, geometry the canvas
// alone (no focus or caret steps); the host refreshes the whole page for the
// store and the theme (refresh). Layers are made once per page, never
// re-created, and the text is never laid out again for a notify.
//
// Order, pointers and focus of the layers follow the layer on top
// (note_page::layerStack); only the top layer's proxy takes buttons and focus.
// After each refresh, once the paint it asked for is done, the page runs its
// request steps (the title or the caret, as the controller asked last with
// focusAsked, with the text layer on top; the page keeps the focus), then the
// top bar's commands called meanwhile. The
// page moves the focus only while it is where the user works: never while a
// dialog, menu or modal window is open, and never away from a text field
// outside the page (the search box, a dialog's field).
//
// The key dispatch and the text autosave reach the page through
// NotePageInterface (focus, panels, the board's height). Hooks for the key
// dispatch and the title: setKeyHandler (keys that no layer consumed, and key
// releases), the text editor's keyboard actions
// (textEditor()->setKeyboardActions), the title field (board()->titleField())
// and setTitleHandler (each edit of the title). The text layer's changes go
// from its document to the controller (EditorMachine::textChanged), not
// through the page.
#pragma once
#include "editor/note_page_interface.h"
#include "note_page/layer_order.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AiAssistant;
class AiPanel;
class DialogService;
class EditorMachine;
enum class FocusAsk;
class FileDragTarget;
class LockPanel;
class PageLinks;
class PagePanels;
class PageGestures;
class ScrollThumb;
class ToastService;
class FocusNode;
class InsertCommands;
class PageTaps;
class NoteMachine;
class OutlineViewNote;
class LinePicker;
class PageView;
class PdfBackground;
class Painter;
class PaintPanelTool;
class PaintBoard;
class PaintBoardBg;
class PaletteColumn;
class FlowComponentTool;
class MindComponentTool;
class FlowLinkTool;
class QGraphicsProxyWidget;
class QKeyEvent;
class RenderListPanel;
class RichEditor;
class AppBarSearch;
class SearchBarNote;
class TextPanels;
class QVBoxLayout;
class ShapeTool;
class TextController;
class TextPanelState;
class ThemeHolder;
class TextLayoutKey;
class PageTables;
class PageMedia;
class PageExport;
class Router;

namespace note_page {
class EditorBoard;
class LayerHosts;
}
namespace apptheme {
struct AppTheme;
}

class NotePage : public QWidget, public NotePageInterface {
  Q_OBJECT
public:
  static constexpr int kSideColumnWidth = 233;

  // The layers' hosts come from `hosts` (the note area's) and go back to it.
  NotePage(NoteMachine *noteMachine, EditorMachine *editorMachine, ThemeHolder *theme, note_page::LayerHosts &hosts,
           QWidget *parent = nullptr);
  ~NotePage() override;

  // Brings the page up to date with the controller and the note.
  void refresh();
  // ---- what the key dispatch and the autosave ask (NotePageInterface) -----------
  bool hasEditorView() const override { return editor_ != nullptr; }
  TextPanelState *panelState() override { return panelState_; }
  // The AI question box (setAiAssistant); without an assistant the request
  // flag is left on the controller.
  bool isAiOpen() const override;
  void openAi(bool open) override;
  // The insert commands, the dialogs and the paste (inserts()).
  void handleTool(const QString &type) override;
  void insertImg() override;
  void insertFile() override;
  void insertTable() override;
  // The insert popup's list scrolls to `offset`.
  void animateToolList(double offset) override;
  void showLinkDialog() override;
  void showTagDialog() override;
  void handlePaste(const std::optional<DocumentSelection> &selection) override;
  void setTitleEmoji(bool forTitle) override;
  // Focuses the text layer; without a caret, the caret goes to the end of
  // the first node.
  void editorFocus() override;
  // The find bar's search field takes the focus.
  void focusSearch() override;
  void flowCtrl() override {}
  std::optional<int> boardHeight() const override;
  // The top bar's commands, after the page's next refresh and its frame (the
  // bar switches the layer after the call).
  void insertRecord() override;
  void askAi() override;
  void showInfo() override;
  void exportPicture(bool textOnly) override;
  void exportFile(bool print) override;
  void toggleOutline() override;

  // ---- hooks ------------------------------------------------------------------
  // Page key listener: key presses no layer consumed and key releases; true
  // when handled. Not called while the note is locked.
  using KeyHandler = std::function<bool(QKeyEvent *)>;
  void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
  // The dialogs of the canvas panel's confirmations (none: it asks nothing).
  void setDialogs(DialogService *dialogs);
  PageMedia *media() const { return media_.get(); }
  // Called after each edit of the title field with its text.
  void setTitleHandler(std::function<void(const QString &)> onTitle) { onTitle_ = std::move(onTitle); }
  // Where the page's toasts go: the lock panel's, the media blocks' and the
  // commands' (none: not shown).
  void setToastService(ToastService *toasts);
  // The assistant behind the AI question box (none: the box is never shown).
  void setAiAssistant(AiAssistant *ai);
  AiPanel *aiPanel() const { return aiPanel_; }
  // What the empty-note hint's window links ask of the shell (none: nothing).
  void setLinks(PageLinks *links);
  // The text layer's commands (insert, paste, link and tag dialogs, emoji
  // panel) and its tap, selection, link and emoji callbacks: the entry points
  // of the panels over the text.
  InsertCommands *inserts() const { return inserts_; }
  PageTaps *taps() const { return taps_; }
  // The title was edited to `text` (typed, or an emoji put in front): saved.
  void titleEdited(const QString &text);
  // Where the print request opens the PDF page (none: it is not opened).
  void setRouter(Router *router);
  // The picture, file, print and information requests.
  PageExport *exporter() const { return export_; }

  // ---- what the page shows (tools and tests) ------------------------------------
  EditorMachine *editorMachine() const { return em_; }
  PageView *view() const { return view_; }
  QWidget *pageArea() const { return area_; }
  note_page::EditorBoard *board() const { return board_; }
  RichEditor *textEditor() const { return editor_; }
  Painter *painter() const;
  RenderListPanel *tiles() const { return tiles_; }
  // The loading of the note's background PDF and the canvas fit.
  PdfBackground *pdfBackground() const { return pdf_; }
  QGraphicsProxyWidget *proxy(note_page::PageLayer layer) const { return proxies_.value(layer); }
  QWidget *layerWidget(note_page::PageLayer layer) const;
  // The layers shown, bottom to top, as of the last refresh.
  QList<note_page::PageLayer> stack() const { return stack_; }
  int oldNoteOffset() const { return offsetP_; }
  int visibleWidth() const { return visibleWidth_; }
  int textWidth() const { return textWidth_; }
  FocusNode *editorFocusNode() const { return editorFocusNode_; }
  FocusNode *pageFocusNode() const { return pageFocusNode_; }
  FocusNode *titleFocusNode() const { return titleFocusNode_; }
  QWidget *lockCover() const;
  LockPanel *lockPanel() const { return lockCover_; }
  PageGestures *gestures() const { return gestures_; }
  ScrollThumb *thumb(Qt::Orientation o) const { return o == Qt::Vertical ? vThumb_ : hThumb_; }
  // The overlays shown over the canvas, bottom to top, by name
  // ("placeholder", "hint", "tip", "canvasTitle", "pdfButtons", "vThumb",
  // "hThumb", "lock", "tags", "flowToggle", "shapeMenu").
  QStringList shownOverlays() const;
  // Placeholder, hint, tip box, canvas title and the panels over the page area.
  PagePanels *panels() const { return panels_; }
  QWidget *sideColumn() const { return side_; }
  // The drop target of desktop files over the page and the side column.
  FileDragTarget *fileDragTarget() const { return dragTarget_; }
  // The find-and-replace bar at the top of the side column; none while it is closed.
  SearchBarNote *findBar() const { return findBar_; }
  // The outline under the find bar (shown with the side column).
  OutlineViewNote *outlineView() const { return outline_; }
  // The insert popup, the selection bar and the link bar.
  TextPanels *textPanels() const { return textPanels_; }
  // Over the page area: the drawing layer's two pickers, the canvas panel.
  ShapeTool *shapeTool() const { return shapeTool_; }
  LinePicker *linePicker() const { return linePicker_; }
  PaintPanelTool *paintPanel() const { return paintPanel_; }
  // The flowchart's shape palettes; none without a flowchart layer.
  PaletteColumn *paletteColumn() const { return palettes_; }
  // The style bars of the flowchart's selected component and link; none
  // without a flowchart layer.
  FlowComponentTool *flowComponentTool() const { return componentTool_; }
  FlowLinkTool *flowLinkTool() const { return linkTool_; }
  // The style bar of the mind map's selected node; none without a mind-map layer.
  MindComponentTool *mindComponentTool() const { return mindTool_; }
  bool isLocked() const;

signals:
  // A refresh finished.
  void refreshed();
  // The request steps of a refresh ran.
  void requestsDone();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool event(QEvent *event) override;

private:
  // What a refresh brings up to date, by the signal that asked for it.
  // A geometry change joins a refresh already queued as geometryPart.
  enum Part : unsigned { themePart = 1, layersPart = 2, requestsPart = 4, panelsPart = 8, geometryPart = 16, allParts = 31 };
  // The page's commands waiting for the frame.
  struct Command {
    const char *what;
    bool textOnTop;
    std::function<void()> run;
  };
  void buildLayers(note_page::LayerHosts &hosts);
  void buildSideColumn();
  void placeLayers(bool textOnTop);
  void applyStack();
  void layoutPage();
  // Each layer's host over the part of its layer the view shows.
  void showLayersInView();
  void scheduleRefresh(unsigned parts);
  void scheduleGeometryRefresh();
  void refreshParts(unsigned parts);
  // The text layer's input method and focus, the drawing layer's pen.
  void refreshTextLayer(const apptheme::AppTheme &theme);
  void refreshColours(const apptheme::AppTheme &theme);
  // The panels over the canvas, the lock panel, the tools and the AI box.
  void refreshOverlays(const apptheme::AppTheme &theme, bool locked);
  // Whether this is the controller's page (or none is set yet).
  bool isCurrent() const;
  // The visible and text widths, the old-note offset.
  void measure();
  void placeCanvas(const apptheme::AppTheme &theme, bool textOnTop);
  void refreshGeometry();
  // The drawing pickers and the canvas panel over the page area.
  void refreshTools(const apptheme::AppTheme &theme);
  void startRequestSteps(bool textOnTop);
  // The title or the caret asked for: given by the text step after the
  // frame; an ask for the title is not replaced by one for the caret.
  void askFocus(FocusAsk ask);
  void textRequestStep();
  // The caret of the remembered selection in the node at `index` (a re-read
  // document); none when that node holds no text.
  void restoreSelectionAt(int index);
  void generalRequestStep();
  // Runs a command after the frame of the page's next refresh, on the home or
  // note route; with textOnTop only while the text of an unlocked note is on top.
  void afterFrame(const char *what, bool textOnTop, std::function<void()> command);
  void postAfterFrame();
  void runAfterFrame();
  // The AI request: the assistant opens the box (without a signed-in user a
  // warning toast and nothing else).
  void openAi();
  // The AI box over the page area: shown while open with the text on top
  // (note_page_ai.cpp).
  void refreshAi(const apptheme::AppTheme &theme);
  void placeAi();
  void showAiReport();
  bool routeAllowsRequests() const;
  bool mayTakeFocus() const;
  void focusInLayer(note_page::PageLayer layer, QWidget *widget);
  void focusInProxy(QGraphicsProxyWidget *proxy, QWidget *widget);
  void focusTitle();
  void onTitleFocusChange(bool focused);
  void keepCaretVisible(const QRectF &editorRect);
  void refreshSideColumn(const apptheme::AppTheme &theme);
  void refreshFindBar(const apptheme::AppTheme &theme);
  // "插入图标": opens or closes the emoji panel for the title.
  void toggleTitleEmoji();

  NoteMachine *nm_;
  EditorMachine *em_;
  TextPanelState *panelState_ = nullptr;
  QPointer<ThemeHolder> theme_;
  // The note's objects this page was built for.
  std::shared_ptr<void> keepAlive_;
  std::function<void(const QString &)> onTitle_;
  KeyHandler keyHandler_;

  QWidget *area_ = nullptr;
  PageView *view_ = nullptr;
  note_page::EditorBoard *board_ = nullptr;
  RichEditor *editor_ = nullptr;
  RenderListPanel *tiles_ = nullptr;
  PdfBackground *pdf_ = nullptr;
  PaintBoardBg *paintBg_ = nullptr;
  PaintBoard *paintBoard_ = nullptr;
  QWidget *flow_ = nullptr;
  QWidget *mind_ = nullptr;
  QHash<note_page::PageLayer, QGraphicsProxyWidget *> proxies_;
  QList<note_page::PageLayer> stack_;
  std::unique_ptr<TextLayoutKey> layoutKey_;
  std::unique_ptr<PageTables> tables_;
  std::unique_ptr<PageMedia> media_;
  InsertCommands *inserts_ = nullptr;
  PageTaps *taps_ = nullptr;
  PageExport *export_ = nullptr;
  LockPanel *lockCover_ = nullptr;
  PaintPanelTool *paintPanel_ = nullptr;
  ShapeTool *shapeTool_ = nullptr;
  LinePicker *linePicker_ = nullptr;
  PaletteColumn *palettes_ = nullptr;
  FlowComponentTool *componentTool_ = nullptr;
  FlowLinkTool *linkTool_ = nullptr;
  MindComponentTool *mindTool_ = nullptr;
  PageGestures *gestures_ = nullptr;
  PagePanels *panels_ = nullptr;
  ScrollThumb *vThumb_ = nullptr;
  ScrollThumb *hThumb_ = nullptr;
  ToastService *toasts_ = nullptr;
  DialogService *dialogs_ = nullptr;
  QPointer<AiAssistant> ai_;
  AiPanel *aiPanel_ = nullptr;
  QWidget *side_ = nullptr;
  QVBoxLayout *sideColumn_ = nullptr;
  SearchBarNote *findBar_ = nullptr;
  OutlineViewNote *outline_ = nullptr;
  TextPanels *textPanels_ = nullptr;
  FileDragTarget *dragTarget_ = nullptr;

  FocusNode *editorFocusNode_ = nullptr;
  FocusNode *pageFocusNode_ = nullptr;
  FocusNode *titleFocusNode_ = nullptr;
  bool isTitleFocused_ = false;
  int offsetP_ = 0;
  int visibleWidth_ = 0, visibleHeight_ = 0, textWidth_ = 0;
  unsigned queuedParts_ = 0;
  bool geometryQueued_ = false;
  bool afterFramePosted_ = false;
  bool textStepDue_ = false, pageStepDue_ = false;
  // What the text step gives the keyboard to, until it can.
  std::optional<FocusAsk> focusAsk_;
  std::vector<Command> commands_;
  bool inRefresh_ = false;
  // The layer and note the last refresh showed: a switch ends a composition.
  std::pair<int, QString> shown_{-1, QString()};
};
