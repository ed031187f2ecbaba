#include "note_page/note_page.h"

#include "base/connect_guarded.h"
#include "base/device.h"
#include "base/focus_node.h"
#include "base/guarded.h"
#include "base/text_controller.h"
#include "dataMachine/machine.h"
#include "drawing_board/draw_config.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "editor/outline.h"
#include "editor/pdf_background.h"
#include "editor/text_panel_state.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/flow_component_tool.h"
#include "flow_editor/widget/flow_link_tool.h"
#include "flow_editor/widget/palette_column.h"
#include "note_page/diagram_views.h"
#include "note_page/editor_board.h"
#include "note_page/file_drag_target.h"
#include "note_page/insert_commands.h"
#include "note_page/layer_host.h"
#include "note_page/layer_proxy.h"
#include "note_page/line_picker.h"
#include "note_page/lock_panel.h"
#include "note_page/ai_panel.h"
#include "note_page/outline_view_note.h"
#include "note_page/page_gestures.h"
#include "note_page/page_keys.h"
#include "note_page/page_export.h"
#include "note_page/page_media.h"
#include "note_page/page_panels.h"
#include "note_page/page_taps.h"
#include "note_page/page_tables.h"
#include "note_page/page_tiles.h"
#include "note_page/page_view.h"
#include "note_page/paint_panel_tool.h"
#include "mind_editor/widget/mind_component_tool.h"
#include "note_page/painter.h"
#include "note_page/shape_tool.h"
#include "note_page/scroll_thumb.h"
#include "note_page/search_bar_note.h"
#include "note_page/text_panels.h"
#include "note_page/title_field.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/components.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/text_style.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

Q_LOGGING_CATEGORY(lcNotePage, "note_page.page", QtWarningMsg)

using note_page::PageLayer;

// The text view as the controller finds it through editorGlobalKey: a QObject
// that answers the document layout's questions from the page's editor.
class TextLayoutKey : public QObject, public DocumentLayout {
public:
  explicit TextLayoutKey(RichEditor *editor) : editor_(editor) {}
  DocumentLayout &l() const { return editor_->documentLayout(); }
  std::optional<DocumentPosition> getDocumentPositionAtOffset(QPointF o) const override {
    return l().getDocumentPositionAtOffset(o);
  }
  std::optional<DocumentPosition> getDocumentPositionNearestToOffset(QPointF o) const override {
    return l().getDocumentPositionNearestToOffset(o);
  }
  std::optional<DocumentSelection> getDocumentSelectionInRegion(QPointF b, QPointF e) const override {
    return l().getDocumentSelectionInRegion(b, e);
  }
  std::optional<QRectF> getRectForPosition(const DocumentPosition &p) const override {
    return l().getRectForPosition(p);
  }
  DocumentComponent *getComponentByNodeId(const QString &id) const override { return l().getComponentByNodeId(id); }
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF o) const override {
    return l().getDesiredCursorAtOffset(o);
  }
  QPointF getDocumentOffsetFromAncestorOffset(QPointF o, const QObject *a) const override {
    return l().getDocumentOffsetFromAncestorOffset(o, a);
  }
  QPointF getGlobalOffsetFromDocumentOffset(QPointF o) const override {
    return l().getGlobalOffsetFromDocumentOffset(o);
  }

private:
  RichEditor *editor_;
};

NotePage::NotePage(NoteMachine *noteMachine, EditorMachine *editorMachine, ThemeHolder *theme,
                   note_page::LayerHosts &hosts, QWidget *parent)
    : QWidget(parent), nm_(noteMachine), em_(editorMachine), theme_(theme) {
  setObjectName(QStringLiteral("notePage"));
  setFocusPolicy(Qt::StrongFocus);
  // The panels over the text: the page's own; a change rebuilds the page as
  // a request of the controller does.
  panelState_ = new TextPanelState(tools::toolList(), this);
  connect(panelState_, &TextPanelState::changed, this, [this] { scheduleRefresh(panelsPart); });

  editorFocusNode_ = new FocusNode(this);
  pageFocusNode_ = new FocusNode(this);
  titleFocusNode_ = new FocusNode(this);
  em_->setFocusNodes(editorFocusNode_, pageFocusNode_);
  connectGuarded(editorFocusNode_, &FocusNode::focusChanged, this, lcNotePage, "editor focus",
                 [this](bool has) { em_->reportTextFocus(has); });
  connectGuarded(editorFocusNode_, &FocusNode::focusRequested, this, [this] {
    if (editor_) focusInLayer(PageLayer::textBoard, editor_);
  });
  connectGuarded(titleFocusNode_, &FocusNode::focusChanged, this, [this](bool f) { onTitleFocusChange(f); });
  connectGuarded(titleFocusNode_, &FocusNode::focusRequested, this, [this] { focusTitle(); });
  connectGuarded(pageFocusNode_, &FocusNode::focusRequested, this, [this] { setFocus(Qt::OtherFocusReason); });
  // A Ctrl released while the focus is outside the page (or the window) never
  // reaches the page's key handler: the flowchart's Ctrl flag goes with the focus.
  // The page's node holds the focus while anything in the page does (the
  // diagram editors hand the focus back to it only when nothing does).
  connectGuarded(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
    const bool inPage = now && (now == this || isAncestorOf(now) || now->window()->graphicsProxyWidget());
    pageFocusNode_->setHasFocus(inPage);
    if (FlowPolicySet *flow = em_->flowPolicySet(); flow && !inPage) flow->releaseCtrl();
  });

  area_ = new QWidget(this);
  area_->setObjectName(QStringLiteral("pageArea"));
  view_ = new PageView(area_);
  // The layers' hosts cover what the view shows at its real size.
  connectGuarded(view_, &PageView::viewportResized, this, lcNotePage, "view size", [this] { showLayersInView(); });
  gestures_ = new PageGestures(em_, nm_, view_->viewport(), this);
  // Made in stacking order over the canvas: the scroll thumbs, the canvas
  // panel, the password panel of a locked note, the drawing pickers.
  vThumb_ = new ScrollThumb(Qt::Vertical, em_, gestures_, area_);
  hThumb_ = new ScrollThumb(Qt::Horizontal, em_, gestures_, area_);
  paintPanel_ = new PaintPanelTool(noteMachine, em_, area_);
  lockCover_ = new LockPanel(nm_, em_, area_);
  lockCover_->hide();
  shapeTool_ = new ShapeTool(em_, area_);
  linePicker_ = new LinePicker(em_, area_);
  // The flowchart's shape palettes, over the canvas and the lock panel.
  if (FlowPolicySet *flow = em_->flowPolicySet()) {
    // In the theme's colours at once: the palettes are built once.
    const apptheme::ColorScheme &c = themeOf(theme_).colorScheme;
    palettes_ = new PaletteColumn(*flow, area_, {c.secondary.rgba(), c.surface.rgba()});
    palettes_->hide();
    // The style bars of the selected component and link, above the palettes.
    componentTool_ = new FlowComponentTool(*flow, area_);
    linkTool_ = new FlowLinkTool(*flow, area_);
  }
  // The mind map's node style bar, across the top likewise.
  if (MindPolicySet *mind = em_->mindPolicySet()) mindTool_ = new MindComponentTool(*mind, area_);

  buildLayers(hosts);
  // Placeholder, hint, tip and canvas title on the canvas; the PDF buttons
  // under the thumbs; the tags row and the flowchart's menu on top.
  panels_ = new PagePanels(nm_, em_, panelState_, view_, area_, gestures_,
                           [this](const QString &t) {
                             guarded(lcNotePage, "title change", [&] {
                               if (onTitle_) onTitle_(t);
                             });
                           },
                           this);
  // A title typed or pasted past the bound is cut by the field: the user is told.
  for (QLineEdit *field : {board_->titleField(), panels_->canvasTitle()})
    connectGuarded(field, &QLineEdit::inputRejected, this, lcNotePage, "title cut", [this] {
      if (toasts_) toasts_->warning(note_page::titleCutText());
    });
  // The text's placeholder steps aside for a pre-edit in the text.
  connectGuarded(view_, &PageView::compositionChanged, this, lcNotePage, "composition", [this](bool on) {
    if (QGraphicsProxyWidget *p = panels_->placeholder()->graphicsProxyWidget())
      p->setOpacity(on && editor_ && editor_->hasFocus() ? 0.0 : 1.0);
  });
  panels_->setShapeMenu(palettes_);
  panels_->stack(vThumb_);
  panels_->canvasTitle()->installEventFilter(this);
  connectGuarded(panels_, &PagePanels::aiRequested, this, [this] { openAi(); });
  // The insert popup, the selection bar and the link bar over everything else.
  textPanels_ = new TextPanels(em_, panelState_, inserts_, taps_, area_,
                               {view_, proxies_.value(PageLayer::textBoard), editor_}, this);
  textPanels_->raise();
  buildSideColumn();
  // Files dragged from the desktop onto the page or the side column.
  dragTarget_ = new FileDragTarget(this, em_, inserts_);
  // What the controller's groups change: a layer or history change brings the
  // canvas up to date, a request change the side column and the overlays; each
  // runs the request steps. A geometry change moves the canvas only. A new
  // note is the host's (a new page).
  connect(em_, &EditorMachine::layerChanged, this, [this] { scheduleRefresh(layersPart); });
  connect(em_, &EditorMachine::requestsChanged, this, [this] { scheduleRefresh(requestsPart); });
  connect(em_, &EditorMachine::historyChanged, this, [this] { scheduleRefresh(layersPart); });
  connect(em_, &EditorMachine::geometryChanged, this, &NotePage::scheduleGeometryRefresh);
  // The keyboard for the title or the caret: first where the note opens, then as asked.
  focusAsk_ = em_->note().openingFocus;
  connect(em_, &EditorMachine::focusAsked, this, &NotePage::askFocus);
  // The canvas panel's stored switch: the panel shows or hides its row at once.
  if (nm_) connect(nm_, &NoteMachine::settingsChanged, this, &NotePage::scheduleGeometryRefresh);
  // After the first frame: the background PDF's loading, else the canvas fit.
  pdf_ = new PdfBackground(nm_, em_, &media_->blocks().fetcher(), this);
  tiles_->setPdfBackground(pdf_);
  connect(tiles_, &RenderListPanel::pdfPagePainted, pdf_, &PdfBackground::pagePainted);
  QTimer::singleShot(0, this, [this] { guarded(lcNotePage, "pdf background", [this] { pdf_->start(); }); });
  // A long text's height is an estimate until it is laid out to its end; a fit
  // taken before then is taken again from the measured height.
  connect(editor_, &RichEditor::laidOutToEnd, pdf_, &PdfBackground::contentMeasured);
  refresh();
}

NotePage::~NotePage() {
  // The child widgets go first, while what they use is still here: the text
  // view works on the editor and composer that keepAlive_ may hold last.
  // Their focus changes while they go no longer reach this page.
  if (editor_) editor_->removeEventFilter(this);
  if (board_) board_->titleField()->removeEventFilter(this);
  if (panels_) panels_->canvasTitle()->removeEventFilter(this);
  while (QWidget *child = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  if (em_ && em_->note().editorGlobalKey && em_->note().editorGlobalKey->target == layoutKey_.get())
    em_->note().editorGlobalKey->target.clear();
}

void NotePage::setDialogs(DialogService *dialogs) {
  dialogs_ = dialogs;
  paintPanel_->setDialogs(dialogs);
  for (StyleBarTool *tool : {static_cast<StyleBarTool *>(componentTool_), static_cast<StyleBarTool *>(linkTool_),
                             static_cast<StyleBarTool *>(mindTool_)})
    if (tool) tool->setDialogs(dialogs);
  media_->setDialogs(dialogs);
  inserts_->setDialogs(dialogs);
  export_->setDialogs(dialogs);
}

Painter *NotePage::painter() const { return paintBoard_ ? paintBoard_->painter() : nullptr; }

QWidget *NotePage::lockCover() const { return lockCover_; }

void NotePage::setLinks(PageLinks *links) { panels_->setLinks(links); }

void NotePage::setToastService(ToastService *toasts) {
  toasts_ = toasts;
  lockCover_->setToastService(toasts);
  if (mindTool_) mindTool_->setToasts(toasts);
  media_->setToasts(toasts);
  inserts_->setToasts(toasts);
  taps_->setToasts(toasts);
  export_->setToasts(toasts);
  dragTarget_->setToasts(toasts);
}

void NotePage::setRouter(Router *router) { export_->setRouter(router); }

QStringList NotePage::shownOverlays() const {
  // Bottom to top, as they stack over the canvas.
  QStringList out = panels_->canvasShown() + panels_->underThumbsShown();
  const std::pair<QWidget *, const char *> overlays[] = {
      {vThumb_, "vThumb"}, {hThumb_, "hThumb"}, {lockCover_, "lock"}};
  for (const auto &[w, name] : overlays)
    if (w && w->isVisibleTo(area_)) out << QLatin1String(name);
  return out + panels_->topShown();
}

QWidget *NotePage::layerWidget(PageLayer layer) const {
  QGraphicsProxyWidget *p = proxies_.value(layer);
  return p ? note_page::LayerHost::layerOf(*p) : nullptr;
}

bool NotePage::isLocked() const { return em_->note().entity && em_->note().entity->isSecret && em_->requests().isSecreting; }

void NotePage::buildLayers(note_page::LayerHosts &hosts) {
  auto embed = [&](PageLayer layer, QWidget *w) {
    auto *proxy = new note_page::LayerHostProxy(w, hosts, view_->root());
    note_page::configureLayerProxy(*proxy, false);
    proxies_.insert(layer, proxy);
  };
  tiles_ = new RenderListPanel(em_);
  embed(PageLayer::tiles, tiles_);
  flow_ = note_page::createFlowChartView(*em_, nullptr);
  embed(PageLayer::flow, flow_);
  mind_ = note_page::createMindMapView(*em_, nullptr);
  embed(PageLayer::mind, mind_);
  paintBg_ = new PaintBoardBg(em_->note().drawingController);
  embed(PageLayer::paintBg, paintBg_);
  // A background picture may arrive later (read or downloaded).
  if (em_->note().drawConfig.data()) connect(em_->note().drawConfig.data(), &DrawConfig::changed, paintBg_, &PaintBoardBg::refresh);
  paintBoard_ = new PaintBoard(em_, em_->note().drawingController);
  embed(PageLayer::paintBoard, paintBoard_);

  // The text layer: one editor view for the page, over the controller's
  // editor and composer.
  if (em_->note().documentEditor) {
    keepAlive_ = std::make_shared<std::pair<std::shared_ptr<DocumentEditor>, std::shared_ptr<DocumentComposer>>>(
        em_->note().documentEditor, em_->note().composer);
    editor_ = new RichEditor(em_->note().documentEditor.get(), em_->note().composer.get());
  } else {
    // No note: an empty editor keeps the page's shape.
    auto doc = std::make_shared<MutableDocument>();
    auto editor = std::make_shared<DocumentEditor>(doc);
    keepAlive_ = editor;
    editor_ = new RichEditor(editor.get());
  }
  editor_->setObjectName(QStringLiteral("textEditor"));
  tables_ = std::make_unique<PageTables>(em_);
  media_ = std::make_unique<PageMedia>(nm_, em_);
  export_ = new PageExport(this, nm_, em_, theme_);
  editor_->setComponentBuilders(media_->withBuilders(tables_->builders()));
  editor_->installEventFilter(this);
  layoutKey_ = std::make_unique<TextLayoutKey>(editor_);
  if (em_->note().editorGlobalKey) em_->note().editorGlobalKey->target = layoutKey_.get();
  inserts_ = new InsertCommands(nm_, em_, panelState_, this);
  inserts_->setEditorView(editor_);
  taps_ = new PageTaps(this, nm_, em_);
  taps_->attach(editor_);
  board_ = new note_page::EditorBoard(editor_, em_->note().titleController, [this](const QString &t) {
    guarded(lcNotePage, "title change", [&] { titleEdited(t); });
  });
  board_->setEmojiHandler([this] { toggleTitleEmoji(); });
  board_->titleField()->installEventFilter(this);
  if (em_->note().boardGlobalKey) em_->note().boardGlobalKey->target = board_;
  if (em_->note().globalKey) em_->note().globalKey->target = view_;
  embed(PageLayer::textBoard, board_);

  // The editor's scroll host: the canvas under the view.
  editor_->setScrollHost(this, EditorScrollHost{
                                   .visibleRect =
                                       [this]() -> QRectF {
                                         QGraphicsProxyWidget *p = proxies_.value(PageLayer::textBoard);
                                         const QRectF scene =
                                             view_->viewportTransform().inverted().mapRect(QRectF(view_->viewport()->rect()));
                                         return p->mapFromScene(scene).boundingRect().translated(-editor_->mapTo(p->widget(), QPoint()));
                                       },
                                   .scrollBy =
                                       [this](qreal dy) -> qreal {
                                         const double before = em_->geometry().position;
                                         em_->setPositionY(before + dy, true);
                                         return em_->geometry().position - before;
                                       },
                               });
  connectGuarded(editor_, &EditorView::caretRectChanged, this, lcNotePage, "caret",
                 [this](const QRectF &r) { keepCaretVisible(r); });
}

void NotePage::buildSideColumn() {
  side_ = new QWidget(this);
  side_->setObjectName(QStringLiteral("sideColumn"));
  side_->setAutoFillBackground(true);
  // The find bar goes at the top (made afresh at each opening), the outline below.
  sideColumn_ = new QVBoxLayout(side_);
  sideColumn_->setContentsMargins(0, 0, 0, 0);
  sideColumn_->setSpacing(0);
  outline_ = new OutlineViewNote(em_, side_);
  // A tap on a heading leaves the text the focus (and so its new caret).
  outline_->setFocusProxy(view_);
  sideColumn_->addWidget(outline_, 1);
  side_->hide();
}

void NotePage::insertRecord() {
  afterFrame("record", true, [this] {
    if (em_->note().editContext) inserts_->insertRecord(*em_->note().editContext);
  });
}

void NotePage::askAi() {
  afterFrame("ai", true, [this] { openAi(); });
}

void NotePage::showInfo() {
  afterFrame("info", false, [this] { export_->showInfoDialog(); });
}

void NotePage::exportPicture(bool textOnly) {
  // Until its dialog opens no layer tip shows (the bar switches the layer next).
  em_->exports().askPictureExport(textOnly);
  afterFrame("picture", false, [this, textOnly] { export_->showExportDialog(textOnly); });
}

void NotePage::exportFile(bool print) {
  afterFrame("file", false, [this, print] {
    if (print) export_->showPrintDialog();
    else export_->showExportFileDialog();
  });
}

void NotePage::toggleOutline() {
  afterFrame("outline", false, [this] {
    outline::openOutlineView(*em_, !em_->requests().isSearchBarShow, [page = QPointer<NotePage>(this)] {
      if (page) page->focusSearch();
    });
  });
}

bool NotePage::mayTakeFocus() const {
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  if (DialogOverlay::isOpenOver(this)) return false;
  QWidget *focus = QApplication::focusWidget();
  // The AI box's question field keeps the focus.
  if (focus && aiPanel_ && aiPanel_->isAncestorOf(focus)) return false;
  if (!focus || focus == this || isAncestorOf(focus)) return true;
  // Another window's widget, or a field the user types into, keeps the focus.
  if (focus->window() != window()) return false;
  return !focus->testAttribute(Qt::WA_InputMethodEnabled);
}

// ---- focus ------------------------------------------------------------------------

void NotePage::focusInLayer(PageLayer layer, QWidget *widget) { focusInProxy(proxies_.value(layer), widget); }

void NotePage::focusInProxy(QGraphicsProxyWidget *proxy, QWidget *widget) {
  if (!proxy || !widget || !view_->isEnabled()) return;
  view_->activateScene();
  if (!view_->hasFocus()) view_->setFocus(Qt::OtherFocusReason);
  if (view_->scene()->focusItem() != proxy) proxy->setFocus(Qt::OtherFocusReason);
  widget->setFocus(Qt::OtherFocusReason);
}

void NotePage::focusTitle() {
  // The title row with the text on top, else the title on the canvas.
  if (board_->titleRowShown()) focusInLayer(PageLayer::textBoard, board_->titleField());
  else if (panels_->canvasTitleProxy()->isVisible()) focusInProxy(panels_->canvasTitleProxy(), panels_->canvasTitle());
}

void NotePage::editorFocus() {
  // Under a canvas layer the text takes no focus.
  if (editorFocusNode_->hasFocus() || em_->layers().mode != EditorLayer::text) return;
  focusInLayer(PageLayer::textBoard, editor_);
  if (em_->note().editContext && em_->note().documentEditor && em_->note().documentEditor->document().nodeCount() > 0)
    em_->note().editContext->operations().selectStart();
}

void NotePage::handleTool(const QString &type) { inserts_->handleTool(type); }
void NotePage::insertImg() { inserts_->insertImg(); }
void NotePage::insertFile() { inserts_->insertFile(); }
void NotePage::insertTable() { inserts_->insertTable(); }
void NotePage::handlePaste(const std::optional<DocumentSelection> &selection) { inserts_->handlePaste(selection); }
void NotePage::setTitleEmoji(bool forTitle) { taps_->setIsTitleEmoji(forTitle); }

void NotePage::showLinkDialog() {
  if (em_->note().editContext) inserts_->showLinkDialog(*em_->note().editContext);
}

void NotePage::showTagDialog() { inserts_->showTagDialog(); }

void NotePage::titleEdited(const QString &text) {
  if (onTitle_) onTitle_(text);
}

void NotePage::restoreSelectionAt(int index) {
  // The remembered caret in the node now at that index, within its text.
  const DocumentSelection &s = *em_->requests().lastSelection;
  const DocumentNodePtr node = em_->note().documentEditor ? em_->note().documentEditor->document().getNodeAt(index) : nullptr;
  const auto *text = dynamic_cast<const TextNode *>(node.get());
  if (!text || !em_->note().composer) return;
  const int offset = s.base.nodePosition.isText() ? s.base.nodePosition.offset() : 0;
  const int at = std::clamp(offset, 0, int(text->text()->text().size()));
  em_->note().composer->setSelection(DocumentSelection::collapsed({node->id(), TextNodePosition(at)}));
}

void NotePage::focusSearch() {
  if (!findBar_) return;
  QLineEdit *field = findBar_->searchField()->lineEdit();
  if (!field->hasFocus()) field->setFocus(Qt::OtherFocusReason);
}

void NotePage::animateToolList(double offset) { textPanels_->scrollInsertList(offset); }

void NotePage::toggleTitleEmoji() {
  // The emoji panel opens under the title; a second tap closes it.
  if (panelState_->isShowEmoji()) {
    setTitleEmoji(false);
    panelState_->hideEmoji();
  } else {
    setTitleEmoji(true);
    panelState_->showEmoji(QRectF(QPointF(66, 0), QPointF(0, 0)));
  }
}

std::optional<int> NotePage::boardHeight() const {
  if (!board_ || board_->height() <= 0) return std::nullopt;
  return board_->height();
}

void NotePage::onTitleFocusChange(bool focused) {
  if (focused == isTitleFocused_) return;
  if (editorFocusNode_->hasFocus() != em_->requests().isEditorFocused) em_->reportTextFocus(false);
  isTitleFocused_ = focused;
  scheduleRefresh(layersPart);
}

bool NotePage::eventFilter(QObject *watched, QEvent *event) {
  const bool in = event->type() == QEvent::FocusIn, out = event->type() == QEvent::FocusOut;
  if (in || out) {
    if (watched == editor_) editorFocusNode_->setHasFocus(in);
    else if (watched == board_->titleField() || (panels_ && watched == panels_->canvasTitle())) titleFocusNode_->setHasFocus(in);
  }
  return QWidget::eventFilter(watched, event);
}

// ---- keys, caret -----------------------------------------------------------

void NotePage::keyPressEvent(QKeyEvent *event) {
  if (isLocked()) return event->accept();
  bool handled = false;
  if (keyHandler_) guarded(lcNotePage, "page key", [&] { handled = keyHandler_(event); });
  if (handled) event->accept();
  else QWidget::keyPressEvent(event);
}

void NotePage::keyReleaseEvent(QKeyEvent *event) {
  if (isLocked()) return event->accept();
  bool handled = false;
  if (keyHandler_) guarded(lcNotePage, "page key", [&] { handled = keyHandler_(event); });
  if (handled) event->accept();
  else QWidget::keyReleaseEvent(event);
}

void NotePage::keepCaretVisible(const QRectF &editorRect) {
  if (em_->layers().mode != EditorLayer::text) return;
  // Canvas coordinates of the caret: the board sits at (0, 0).
  const QRectF r = editorRect.translated(editor_->pos());
  const double scale = em_->geometry().scale > 0 ? em_->geometry().scale : 1;
  // The AI box covers the bottom of the page.
  const double covered = aiPanel_ && aiPanel_->isVisible() ? AiPanel::kHeight : 0;
  const double top = em_->geometry().position, height = (em_->geometry().contentHeight - covered) / scale;
  const double margin = 40;
  if (r.bottom() + margin > top + height) em_->setPositionY(r.bottom() + margin - height, true);
  else if (r.top() - margin < top) em_->setPositionY(std::max(0.0, r.top() - margin), true);
}
