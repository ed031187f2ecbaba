// The note page brought up to date: each signal refreshes its part (the
// theme its colours, the layers the canvas and its stack, the requests the
// side column and the lock, the panel state the panels over the text), then
// the request steps and the page's commands run after the frame.
#include "note_page/note_page.h"

#include "base/device.h"
#include "base/focus_node.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "drawing_board/draw_config.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "editor/text_panel_state.h"
#include "flow_editor/widget/flow_component_tool.h"
#include "flow_editor/widget/flow_link_tool.h"
#include "flow_editor/widget/palette_column.h"
#include "mind_editor/widget/mind_component_tool.h"
#include "note_page/editor_board.h"
#include "note_page/layer_host.h"
#include "note_page/layer_proxy.h"
#include "note_page/line_picker.h"
#include "note_page/lock_panel.h"
#include "note_page/outline_view_note.h"
#include "note_page/page_panels.h"
#include "note_page/page_tables.h"
#include "note_page/page_tiles.h"
#include "note_page/page_view.h"
#include "note_page/paint_panel_tool.h"
#include "note_page/painter.h"
#include "note_page/scroll_thumb.h"
#include "note_page/search_bar_note.h"
#include "note_page/shape_tool.h"
#include "note_page/text_panels.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/text_style.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>

// Signals collect their parts in queuedParts_, and a zero timer turns them into one refreshParts
// call; a pure geometry change takes the shorter refreshGeometry path. Both measure first, because
// the later steps read the widths, the height and the old-note offset from the fields. A refresh
// ends by posting an event to the page itself, unless the note is locked and no command waits. Its
// handler runs the text step, the page step and the waiting commands, in that order.
Q_DECLARE_LOGGING_CATEGORY(lcNotePage)

using note_page::PageLayer;

namespace {
bool isDarkTheme(const apptheme::AppTheme &t) { return t.brightness == apptheme::Brightness::dark; }

// Posted after the paint request of a refresh: the request steps and the commands.
const QEvent::Type kAfterFrame = QEvent::Type(QEvent::registerEventType());
}  // namespace

// Only the first call starts the timer; later ones just add bits. layersPart (2) and then
// panelsPart (8) give one refresh with 10. The bits are taken out before the refresh runs, so a
// signal raised during it queues another one instead of being lost.
void NotePage::scheduleRefresh(unsigned parts) {
  const bool queued = queuedParts_ != 0;
  queuedParts_ |= parts;
  if (queued) return;
  QTimer::singleShot(0, this, [this] {
    const unsigned due = std::exchange(queuedParts_, 0u);
    guarded(lcNotePage, "page refresh", [this, due] { refreshParts(due); });
  });
}

void NotePage::scheduleGeometryRefresh() {
  // A refresh already queued places the canvas too.
  if (queuedParts_) queuedParts_ |= geometryPart;
  // With a refresh queued, the bit added above is enough; with a geometry timer pending, that one
  // run reads the latest values.
  if (geometryQueued_ || queuedParts_) return;
  geometryQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    geometryQueued_ = false;
    guarded(lcNotePage, "page geometry", [this] { refreshGeometry(); });
  });
}

// A controller without a page object counts as a match, so a page can refresh before it is entered
// there. routeAllowsRequests is stricter and wants this very page.
bool NotePage::isCurrent() const { return !em_->note().pageObject.data() || em_->note().pageObject.data() == this; }

void NotePage::measure() {
  const ConstEntityPtr &note = em_->note().entity;
  // The 235 are the side column's 233 and the gap of 2 that layoutPage leaves before it. A content
  // width of 1200 with the column open gives 965 visible and a text width of 900, the cap. In a
  // narrow window the result can be negative, so users of the width clamp it at 0.
  visibleWidth_ = int(em_->geometry().contentWidth) - (em_->requests().isSearchBarShow ? 235 : 0);
  tables_->refresh();
  visibleHeight_ = int(em_->geometry().contentHeight);
  textWidth_ = std::max(0, std::min(visibleWidth_, 900));
  offsetP_ = note ? note_page::oldNoteOffset(note->version, !note->paint.isEmpty()) : 0;
}

void NotePage::placeCanvas(const apptheme::AppTheme &theme, bool textOnTop) {
  tiles_->refresh(theme.colorScheme.secondary, em_->geometry().maxWidth.has_value(), theme.colorScheme.primary,
                  theme.colorScheme.surface);
  paintBg_->refresh();
  paintBoard_->refresh();
  const ConstEntityPtr &note = em_->note().entity;
  board_->refresh({.textWidth = textWidth_,
                   .onTop = textOnTop,
                   .titleFocused = isTitleFocused_,
                   .legacyOffsets = note && note_page::versionClass(note->version).middle,
                   .dark = isDarkTheme(theme),
                   .textColor = theme.colorScheme.surface,
                   .family = theme.fontFamily});
  // Comes last because it reads the tiles' origin, which has to be the one after their refresh.
  placeLayers(textOnTop);
}

void NotePage::refreshGeometry() {
  // Scrolling, zoom and sizes: no colours, layer order, focus or caret steps.
  if (inRefresh_ || !isCurrent()) return;
  measure();
  placeCanvas(themeOf(theme_), em_->layers().mode == EditorLayer::text);
  view_->setCanvasTransform(em_->geometry().matrix);
  panels_->refreshGeometry(std::max(0, visibleWidth_), std::max(0, visibleHeight_));
  // The tools below take their width and height from the page area, so the area gets its new size
  // first.
  layoutPage();
  refreshTools(themeOf(theme_));
  refreshAi(themeOf(theme_));
}

void NotePage::refreshTools(const apptheme::AppTheme &theme) {
  const apptheme::ColorScheme &c = theme.colorScheme;
  const bool paintOnTop = em_->layers().mode == EditorLayer::paint;
  shapeTool_->refresh(paintOnTop, {c.secondary, c.primary, c.surface}, area_->width());
  linePicker_->refresh(paintOnTop, {c.secondary, c.surface}, area_->width());
  paintPanel_->refresh({c.onSecondary, c.surface, isDarkTheme(theme)}, area_->height());
  if (palettes_) {
    // The column of the flowchart's shape menu: from 16 below the top to 62
    // above the bottom at the left edge.
    const bool shown = em_->layers().mode == EditorLayer::flow && em_->layers().isFlowMenuVisible;
    if (shown) {
      palettes_->setTheme({c.secondary.rgba(), c.surface.rgba()});
      palettes_->setShadowColor(c.shadow);
      // At an area height of 800 the column is 722 high. This is the place without a style bar;
      // the check at the end moves the column down when one is shown.
      palettes_->setGeometry(0, 16, PaletteColumn::kWidth, std::max(0, area_->height() - 16 - 62));
    }
    palettes_->setVisible(shown);
  }
  // The style bars across the top while their layer is on top.
  const bool desktop = Device::info().value(QStringLiteral("type")).toString() == QLatin1String("Pc");
  const StyleBarColors colors{c.surface, c.onSurface, c.onSecondary, c.shadow, c.onError};
  const bool flowOnTop = em_->layers().mode == EditorLayer::flow;
  // Becomes the lowest edge of the visible style bars, but never less than 16. QRect::bottom() is
  // the last row inside, hence the + 1: a bar from 0 with height 48 has bottom 47 and gives 48,
  // which leaves the palettes 800 - 48 - 62 = 690 of an 800 high area.
  int paletteTop = 16;
  for (StyleBarTool *tool : {static_cast<StyleBarTool *>(componentTool_), static_cast<StyleBarTool *>(linkTool_)}) {
    if (!tool) continue;
    tool->refresh(flowOnTop, colors, area_->width(), desktop);
    if (tool->isVisible()) paletteTop = std::max(paletteTop, tool->geometry().bottom() + 1);
  }
  // A style bar shown across the top pushes the palettes below it.
  if (palettes_ && palettes_->isVisible() && palettes_->y() != paletteTop)
    palettes_->setGeometry(0, paletteTop, PaletteColumn::kWidth, std::max(0, area_->height() - paletteTop - 62));
  if (mindTool_) mindTool_->refresh(em_->layers().mode == EditorLayer::mind, colors, area_->width(), desktop);
}

void NotePage::refresh() { refreshParts(allParts); }

// Measuring, the background brush and the text panels are done on each run, the rest by the bits
// in `parts`. With panelsPart alone the canvas is touched only if the measured sizes changed, and
// the overlays are skipped.
void NotePage::refreshParts(unsigned parts) {
  // A page replaced by a newer one for the same controller stays as it is.
  if (inRefresh_ || !isCurrent()) return;
  // Setters below may lead back here through signals. A nested refresh or geometry refresh is
  // dropped, not queued; one that has to happen goes through scheduleRefresh.
  inRefresh_ = true;
  const bool textOnTop = em_->layers().mode == EditorLayer::text;
  const apptheme::AppTheme theme = themeOf(theme_);
  // Catches a size change that came in under another part. Opening the find bar is a requests
  // change, yet it takes 235 from the visible width, so the canvas must be placed again.
  const auto sizes = std::tuple(visibleWidth_, visibleHeight_, textWidth_, offsetP_);
  measure();
  const bool resized = sizes != std::tuple(visibleWidth_, visibleHeight_, textWidth_, offsetP_);
  if (parts & (layersPart | themePart)) refreshTextLayer(theme);
  if (parts & themePart) refreshColours(theme);
  // The same brush again would repaint the whole view.
  const QBrush background(em_->geometry().maxWidth && em_->exported().bgColor ? *em_->exported().bgColor
                                                                                : theme.colorScheme.tertiaryContainer);
  if (view_->backgroundBrush() != background) view_->setBackgroundBrush(background);
  if ((parts & (layersPart | themePart | geometryPart)) || resized) {
    placeCanvas(theme, textOnTop);
    applyStack();
    view_->setCanvasTransform(em_->geometry().matrix);
    // Drawing goes straight to the painter only while the drawing layer is on top; in the other
    // modes the target is taken away again.
    view_->setDrawingTarget(em_->layers().mode == EditorLayer::paint ? painter() : nullptr,
                            em_->layers().mode == EditorLayer::paint ? proxies_.value(PageLayer::paintBoard) : nullptr);
  }
  // The side column: the find bar and the outline.
  if (parts & (requestsPart | layersPart | themePart)) {
    side_->setVisible(em_->requests().isSearchBarShow);
    refreshFindBar(theme);
    refreshSideColumn(theme);
  }
  const bool locked = isLocked();
  // True when a bit other than panelsPart is set: 8 alone gives 0, 8 with 4 gives 4.
  if (parts & ~panelsPart) refreshOverlays(theme, locked);
  textPanels_->refresh();
  // Cleared before the signal, so that a listener may refresh the page again.
  inRefresh_ = false;
  emit refreshed();
  // A locked note gets no request steps. Its waiting commands still need the event, since
  // runAfterFrame leaves them alone while a refresh is queued.
  if (!locked) startRequestSteps(textOnTop);
  else if (!commands_.empty()) postAfterFrame();
}

void NotePage::refreshTextLayer(const apptheme::AppTheme &theme) {
  const EditorLayer mode = em_->layers().mode;
  const bool dark = isDarkTheme(theme);
  // A pre-edit never follows the user into another layer or note.
  if (std::pair shown{int(mode), em_->note().entity ? em_->note().entity->id : QString()}; shown != shown_) {
    // Ends before the input source and the focus change below. shown_ starts with mode -1, so the
    // first refresh passes here as well.
    view_->endComposition();
    shown_ = std::move(shown);
  }
  // The text layer on top takes the input method; under another it gives up the focus.
  if (mode == EditorLayer::text) {
    editor_->setInputSource(DocumentInputSource::platform);
    editor_->setActive(true);
  } else {
    // The focus node and the widget can disagree, so either one is enough to act. The page itself
    // takes the focus, so that keys still arrive at it.
    if (editorFocusNode_->hasFocus() || editor_->hasFocus()) {
      view_->scene()->setFocusItem(nullptr);
      editor_->clearFocus();
      setFocus(Qt::OtherFocusReason);
      // The embedded editor is not always told that it lost the focus.
      editorFocusNode_->setHasFocus(false);
    }
    editor_->setInputSource(DocumentInputSource::keyboard);
    editor_->setActive(false);
    if (em_->note().drawingController) em_->note().drawingController->setIsDark(dark);
  }
  if (mode == EditorLayer::paint && em_->note().drawConfig.data()) {
    const QColor pen = dark ? QColor(Qt::white) : QColor(Qt::black);
    // Set only on a difference, so a refresh that changes nothing leaves the configuration alone.
    if (em_->note().drawConfig.data()->normalColor() != pen) em_->note().drawConfig.data()->set({.normalColor = pen});
  }
}

void NotePage::refreshColours(const apptheme::AppTheme &theme) {
  const bool dark = isDarkTheme(theme);
  QPalette ap = area_->palette();
  ap.setColor(QPalette::Window, theme.colorScheme.tertiaryContainer);
  area_->setPalette(ap);
  lockCover_->setColors(theme.colorScheme.secondary, theme.colorScheme.surface, theme.colorScheme.onSurfaceVariant);
  for (ScrollThumb *thumb : {vThumb_, hThumb_}) thumb->setColors(theme.colorScheme.onTertiary, theme.colorScheme.onSecondary);
  // The diagram layers show the page of the theme.
  for (QWidget *w : {flow_, mind_})
    if (w && w->property("darkPage") != QVariant(dark)) w->setProperty("darkPage", dark);
  QPalette sp = side_->palette();
  sp.setColor(QPalette::Window, theme.colorScheme.secondary);
  side_->setPalette(sp);
  // The base theme comes first, then the page's colours and the text theme go over it. The
  // comparison below needs the finished theme.
  EditorTheme et = dark ? EditorTheme::darkTheme() : EditorTheme::light();
  et.surface = theme.colorScheme.surface;
  et.onSurface = theme.colorScheme.onSurface;
  et.pageBackground = theme.colorScheme.secondary;
  note_page::applyTextTheme(et, theme.textTheme);
  // Theme and styles are built from the same values and handed over together, and only if the text
  // would look different; a theme that draws alike leaves the editor as it is.
  if (!note_page::drawsAlike(editor_->documentLayout().theme(), et)) {
    editor_->setTheme(et);
    editor_->setTextStyles(defaultStyleBuilder(et));
  }
  SelectionStyle sel;
  sel.caretColor = theme.colorScheme.surface;
  // fromRgba keeps the alpha byte, which the QColor(QRgb) constructor ignores. The dark selection
  // is see-through (0xB5, 181 of 255), the light one opaque.
  sel.selectionColor = QColor::fromRgba(dark ? 0xB538669Au : 0xFFACCEF7u);
  editor_->setSelectionStyle(sel);
  textPanels_->setTheme(theme);
}

// Uses stack_ as applyStack left it, so in a refresh that restacks the layers it has to run after
// that.
void NotePage::refreshOverlays(const apptheme::AppTheme &theme, bool locked) {
  // The panels over the canvas, the password panel of a locked note, the tools.
  panels_->refresh({.mode = em_->layers().mode,
                    .stack = stack_,
                    .G = std::max(0, visibleWidth_),
                    .H = std::max(0, visibleHeight_),
                    .F = textWidth_,
                    .locked = locked},
                   theme);
  lockCover_->setVisible(locked);
  view_->setEnabled(!locked);
  // The password field takes the focus only if it is not already inside the panel; otherwise each
  // refresh would pull it from another control there. With no focus widget at all, isAncestorOf
  // gives false and the field gets it.
  if (locked && !lockCover_->isAncestorOf(QApplication::focusWidget()) && mayTakeFocus())
    lockCover_->field()->setFocus(Qt::OtherFocusReason);
  layoutPage();
  refreshTools(theme);
  refreshAi(theme);
}

void NotePage::placeLayers(bool) {
  const int P = offsetP_;
  using note_page::kMaxLayerSide;
  // Rounds up so that no part of a unit is cut off, then limits: 1200.2 gives 1201, a negative
  // side 0.
  auto clampSide = [](double v) { return int(std::clamp(std::ceil(v), 0.0, double(kMaxLayerSide))); };
  proxies_[PageLayer::tiles]->setPos(QPointF(tiles_->origin()) + QPointF(0, P));
  // The diagram layers start P down, so their height is P less and their lower edge stays at
  // paintHeight: with 2000 and a P of 50 they reach from 50 to 2000.
  const QSize canvas(clampSide(em_->geometry().paintWidth - 20), clampSide(em_->geometry().paintHeight - P));
  for (QWidget *w : {flow_, mind_})
    if (w->size() != canvas) w->resize(canvas);
  proxies_[PageLayer::flow]->setPos(0, P);
  proxies_[PageLayer::mind]->setPos(0, P);
  proxies_[PageLayer::paintBg]->setPos(0, P);
  // The drawing board's place follows the controller's render offset; without a controller it sits
  // at the canvas origin.
  const QPointF origin = em_->note().drawingController ? em_->note().drawingController->renderOffset() : QPointF();
  proxies_[PageLayer::paintBoard]->setPos(origin + QPointF(0, P));
  // Of the layers placed here, only this one is not moved down by P.
  proxies_[PageLayer::textBoard]->setPos(0, 0);
}

// Turns the order from layerStack into proxy state: the index in the list is the z value, and a
// layer not in the list is hidden. Of three layers with z 0, 1 and 2 only the one at 2 is set up
// as top.
void NotePage::applyStack() {
  const ConstEntityPtr &note = em_->note().entity;
  const bool mindPresent = note && em_->isDiagramPresent(EditorLayer::mind);
  const QList<PageLayer> stack = note_page::layerStack(em_->layers().mode, mindPresent);
  const bool changed = stack != stack_;
  stack_ = stack;
  for (auto it = proxies_.begin(); it != proxies_.end(); ++it) {
    const qsizetype z = stack.indexOf(it.key());
    it.value()->setVisible(z >= 0);
    if (z < 0) {
      // A hidden layer is set up as not on top, so that it does not keep the buttons and focus it
      // had as the top layer.
      note_page::configureLayerProxy(*it.value(), false);
      continue;
    }
    it.value()->setZValue(double(z));
    const bool top = z == stack.size() - 1;
    // Set up again only when the order changed or the accepted buttons do not fit the layer's
    // place, so an ordinary refresh leaves the proxies alone.
    if (changed || (it.value()->acceptedMouseButtons() != Qt::NoButton) != top)
      note_page::configureLayerProxy(*it.value(), top);
    note_page::syncLayerCursor(*it.value());
  }
}

// Works from the sizes of the last measure(), also when resizeEvent calls it; new content sizes
// arrive with the next refresh.
void NotePage::layoutPage() {
  const int G = std::max(0, visibleWidth_), H = std::max(0, visibleHeight_);
  area_->setGeometry(0, 0, G, H);
  view_->setGeometry(0, 0, G, H);
  lockCover_->setGeometry(0, 0, G, H);
  vThumb_->place(G, H);
  hThumb_->place(G, H);
  side_->setGeometry(G + 2, 0, kSideColumnWidth, H);
  // Keeps the panels clear of the canvas panel: one at x 0 and 50 wide has right() 49 and gives
  // 57. isVisibleTo also answers true while the window itself is not shown yet.
  panels_->layout(G, H, paintPanel_->isVisibleTo(area_) ? paintPanel_->geometry().right() + 8 : 0);
  placeAi();
  // Last, because it reads the viewport's rectangle, which the view's new geometry changes.
  showLayersInView();
}

// Takes the viewport's rectangle back through the view's transform and then the root item's, so
// the hosts get the shown area in canvas units at whatever zoom or scroll. Proxies whose widget is
// no LayerHost are passed over.
void NotePage::showLayersInView() {
  const QRectF scene = view_->viewportTransform().inverted().mapRect(QRectF(view_->viewport()->rect()));
  const QRectF area = view_->root()->mapRectFromScene(scene);
  for (QGraphicsProxyWidget *proxy : std::as_const(proxies_))
    if (auto *host = qobject_cast<note_page::LayerHost *>(proxy->widget())) host->showArea(area);
}

void NotePage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutPage();
}

void NotePage::refreshSideColumn(const apptheme::AppTheme &theme) {
  const apptheme::ColorScheme &c = theme.colorScheme;
  outline_->setColors({.secondary = c.secondary, .surface = c.surface, .onSurface = c.onSurface});
  // Closed, the list is empty: each opening starts at the top of its rows.
  outline_->refresh();
}

void NotePage::refreshFindBar(const apptheme::AppTheme &theme) {
  // Each opening starts an empty bar; closing drops it.
  if (!em_->requests().isSearchBarShow) {
    // Deleting the widget also takes it out of the column's layout. A null pointer is fine here,
    // as the bar is usually closed already.
    delete findBar_;
    findBar_ = nullptr;
    return;
  }
  if (!findBar_) {
    findBar_ = new SearchBarNote(em_, em_->note().searchFocusNode.data(), side_);
    // Index 0 puts the bar above what the column already holds.
    sideColumn_->insertWidget(0, findBar_);
  }
  const apptheme::ColorScheme &c = theme.colorScheme;
  findBar_->setColors({.secondary = c.secondary, .onSecondary = c.onSecondary, .surface = c.surface, .outline = c.outline});
}

// ---- request steps ---------------------------------------------------------------

bool NotePage::routeAllowsRequests() const {
  // A page replaced by another (the note was loaded again) does nothing more.
  if (em_->note().pageObject.data() != this) return false;
  // Without a note machine there is no route to check.
  if (!nm_) return true;
  return nm_->state().mainPage == QLatin1String("/") || nm_->state().mainPage == QLatin1String("/note");
}

// Serves one request per run: the title, the caret, or the caret of a history step. It asks
// mayTakeFocus once, before a caret is set, and a caret is set even when the focus may not move.
void NotePage::textRequestStep() {
  if (!routeAllowsRequests() || !em_->note().entity || isLocked()) return;
  DocumentComposer *composer = em_->note().composer.get();
  const bool mayFocus = mayTakeFocus();
  // An ask for the title is used up even if the focus cannot be taken now. One for the caret stays
  // while there is no composer or a selection already exists.
  if (focusAsk_ == FocusAsk::title) {
    focusAsk_.reset();
    if (!titleFocusNode_->hasFocus() && mayFocus) focusTitle();
  } else if (focusAsk_ == FocusAsk::caret && composer && !composer->selection()) {
    focusAsk_.reset();
    // A remembered selection without an index still fits the document and is set as it is; with an
    // index it is rebuilt in that node. Both read it before forgetCaret. With nothing remembered,
    // the caret goes to the start.
    if (em_->requests().lastSelection && !em_->requests().lastSelectionIndex) {
      composer->setSelection(em_->requests().lastSelection);
      em_->forgetCaret();
    } else if (em_->requests().lastSelection) {
      restoreSelectionAt(*em_->requests().lastSelectionIndex);
      em_->forgetCaret();
    } else if (em_->note().editContext) {
      em_->note().editContext->operations().selectStart();
    }
    // The caret is where typing goes: the text takes the focus.
    if (!board_->titleField()->hasFocus() && mayFocus) focusInLayer(PageLayer::textBoard, editor_);
  } else if (composer && em_->requests().historySelection) {
    composer->setSelection(em_->takeHistoryCaret());
  }
  // Checked after the branches, so a caret just set counts. Without one, the controller must not
  // go on taking the text for focused.
  if (composer && !composer->selection() && em_->requests().isEditorFocused) em_->reportTextFocus(false);
}

void NotePage::generalRequestStep() {
  if (!routeAllowsRequests()) return;
  // The outline request is the key dispatch's (requestsDone).
  const bool searchFocused = em_->note().searchFocusNode.data() && em_->note().searchFocusNode.data()->hasFocus();
  QWidget *focus = QApplication::focusWidget();
  // isAncestorOf is false for the page itself, hence the separate comparison. Focus on the page or
  // within it stays where it is, and so does focus in the search field.
  if (!searchFocused && (!focus || (focus != this && !isAncestorOf(focus))) && mayTakeFocus()) {
    setFocus(Qt::OtherFocusReason);
  }
}

// ---- after the frame: request steps and commands ---------------------------------

void NotePage::startRequestSteps(bool textOnTop) {
  // Keeps a text step still due from an earlier refresh whose event has not run yet.
  textStepDue_ = textStepDue_ || textOnTop;
  pageStepDue_ = true;
  postAfterFrame();
}

void NotePage::askFocus(FocusAsk ask) {
  // The title wins in either order until the text step has used it up: title then caret and caret
  // then title both leave the title.
  if (focusAsk_ != FocusAsk::title) focusAsk_ = ask;
  postAfterFrame();
}

void NotePage::postAfterFrame() {
  // At most one such event is waiting; further calls are served by it.
  if (std::exchange(afterFramePosted_, true)) return;
  // At the low priority of the window's paint request, so after the paint
  // this refresh asked for.
  QCoreApplication::postEvent(this, new QEvent(kAfterFrame), Qt::LowEventPriority);
}

void NotePage::runAfterFrame() {
  // Cleared first, so that a step or command run below can post the next event.
  afterFramePosted_ = false;
  // A refresh still queued posts this again when it ends.
  if (queuedParts_) return;
  // A step, a listener or a command may delete the page, so this is checked before members are
  // used again.
  const QPointer<NotePage> self(this);
  // An ask for focus runs the text step without a refresh too, provided the text is on top; under
  // another layer it waits.
  const bool textStep = std::exchange(textStepDue_, false) || (focusAsk_ && em_->layers().mode == EditorLayer::text);
  if (textStep) guarded(lcNotePage, "text request", [this] { textRequestStep(); });
  if (self && std::exchange(pageStepDue_, false)) {
    guarded(lcNotePage, "page request", [this] { generalRequestStep(); });
    // Sent even when the step above returned early because of the route.
    emit requestsDone();
  }
  if (!self) return;
  // Taken out before the run: a command that queues another one does not disturb this loop, and
  // the new one waits for the next event.
  const std::vector<Command> commands = std::exchange(commands_, {});
  for (const Command &c : commands) {
    if (!self) return;
    guarded(lcNotePage, c.what, [&] {
      // Tested for each command anew, since the one before may have changed the route, the lock or
      // the layer. A command that fails the test is dropped, not kept for later.
      if (!routeAllowsRequests()) return;
      if (c.textOnTop && (!em_->note().entity || isLocked() || em_->layers().mode != EditorLayer::text)) return;
      c.run();
    });
  }
}

// With a refresh queued, the event finds queuedParts_ set and leaves the command for the event
// posted after that refresh. `what` is kept as a bare pointer, so it must outlive the wait, as a
// string literal does.
void NotePage::afterFrame(const char *what, bool textOnTop, std::function<void()> command) {
  commands_.push_back({what, textOnTop, std::move(command)});
  postAfterFrame();
}

bool NotePage::event(QEvent *event) {
  if (event->type() != kAfterFrame) return QWidget::event(event);
  guarded(lcNotePage, "after frame", [this] { runAfterFrame(); });
  return true;
}

