/*
 * Builds, colours and places the small panels around a note's layers. The placeholder, hint, tip
 * box and title sit on the canvas in graphics proxies and scroll with it; the PDF buttons, tag row
 * and flow toggle are children of the page area and stay put. refresh() stores the frame, sets the
 * colours, decides from the top layer and the note what is shown, then places the canvas panels
 * and finally the area ones. The stored frame and left bound let button clicks and tag removals
 * work with the latest geometry between refreshes.
 */
#include "note_page/page_panels.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "editor/text_panel_state.h"
#include "note_page/editor_board.h"
#include "note_page/layer_proxy.h"
#include "note_page/page_gestures.h"
#include "note_page/page_links.h"
#include "note_page/page_view.h"
#include "note_page/pdf_page_buttons.h"
#include "note_page/place_holder.h"
#include "note_page/tags_row.h"
#include "note_page/title_field.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/view/components.h"
#include "ui_kit/theme.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcPanels, "note_page.panels", QtWarningMsg)

using note_page::PageLayer;

// Outside any namespace: the resource initialiser is a global function.
static void initPageResources() {
  // The static's initialiser runs once, however many PagePanels are made.
  static const bool done = [] {
    Q_INIT_RESOURCE(page_resources);
    return true;
  }();
  Q_UNUSED(done);
}

namespace {
constexpr int kTextLeft = 84;
constexpr int kPlaceholderTop = 99;
constexpr int kPlaceholderWidth = 700;
constexpr int kHintTop = 206;
constexpr int kTipLeft = 74, kTipTop = 91, kTipMenuShift = 140;
constexpr int kToggleBox = 31;
const QColor kLinkColor = QColor::fromRgb(0x21, 0x96, 0xF3);

// Asks for visibility relative to the parent: while the page itself is hidden, isVisible() would
// be false for each panel, and every refresh would set it again.
void setVisibleIfChanged(QWidget *w, bool on) {
  if (w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}

// Moves a panel on the canvas and repaints the place it left: the view's
// minimal updates missed it when the tip box moved with the shape menu.
void moveOnCanvas(QGraphicsProxyWidget *p, QPointF to) {
  if (p->pos() == to) return;
  // Has to be read before setPos, since afterwards it would describe the new place.
  const QRectF was = p->sceneBoundingRect();
  p->setPos(to);
  if (p->scene() && p->isVisible()) p->scene()->update(was);
}

void setProxyShown(QGraphicsProxyWidget *p, bool on) {
  if (p->isVisible() != on) p->setVisible(on);
}

// The z value just under (-) or over (+) a layer of the stack.
double zBeside(const QList<PageLayer> &stack, PageLayer layer, double side) {
  // With a text board at index 1 of three layers, side -0.5 gives 0.5, between layers 0 and 1. A
  // layer not in the stack counts as lying above the others, at the stack's size.
  const qsizetype i = stack.indexOf(layer);
  return (i < 0 ? double(stack.size()) : double(i)) + side;
}
}  // namespace

PagePanels::PagePanels(NoteMachine *store, EditorMachine *editorMachine, TextPanelState *textPanels, PageView *view,
                       QWidget *area, PageGestures *gestures, std::function<void(const QString &)> onTitle,
                       QObject *parent)
    : QObject(parent), nm_(store), em_(editorMachine), textPanels_(textPanels), view_(view), area_(area),
      gestures_(gestures) {
  initPageResources();
  // On the canvas.
  placeholder_ = new QLabel(QStringLiteral("请输入正文"));
  placeholder_->setObjectName(QStringLiteral("textPlaceholder"));
  placeholder_->setTextFormat(Qt::PlainText);
  placeholder_->setAttribute(Qt::WA_TranslucentBackground);
  placeholder_->setFixedWidth(kPlaceholderWidth);
  hint_ = new EmptyNoteHint;
  connectGuarded(hint_, &EmptyNoteHint::linkActivated, this, lcPanels, "hint link",
                 [this](EmptyNoteHint::Link link) { onLink(link); });
  tip_ = new PlaceHolder;
  title_ = note_page::makeTitleField(QStringLiteral("canvasTitle"), nullptr);
  title_->setAttribute(Qt::WA_TranslucentBackground);
  note_page::bindTitle(*title_, em_->note().titleController, std::move(onTitle));
  // Embedded at once, unlike the other canvas panels, so the code below uses titleProxy_ without a
  // null check.
  titleProxy_ = embed(title_, true);
  titleProxy_->setFlag(QGraphicsItem::ItemIsFocusable, true);
  // Taken by a click only: a focused field of a layer that a layer switch
  // hides must not pass the focus on to it, all its text selected.
  titleProxy_->setFocusPolicy(Qt::ClickFocus);
  connectGuarded(title_, &QLineEdit::returnPressed, this, lcPanels, "canvas title", [this] { submitTitle(); });

  // Over the page area.
  pdf_ = new PdfPageButtons(area_);
  pdf_->hide();
  // Moves by one height of the page area as last stored: from position 1200 with H 800 to 400.
  // frame_ is read at the click, not when the connection is made.
  connectGuarded(pdf_, &PdfPageButtons::previousPage, this, lcPanels, "previous page",
                 [this] { em_->setPositionY(em_->geometry().position - frame_.H, true); });
  // After the move down the canvas is asked to grow, so that paging can go on past its present
  // bottom edge.
  connectGuarded(pdf_, &PdfPageButtons::nextPage, this, lcPanels, "next page", [this] {
    em_->setPositionY(em_->geometry().position + frame_.H, true);
    if (gestures_) gestures_->growDown();
  });
  tags_ = new TagsRow(area_);
  tags_->hide();
  // The tags are read again after the removal, and the layout follows because the row is
  // right-aligned and its width depends on them.
  connectGuarded(tags_, &TagsRow::removeRequested, this, lcPanels, "tag removal", [this](const QString &tag) {
    if (nm_) removeNoteTag(*nm_, em_->note().entity, tag);
    tags_->setTags(em_->note().entity ? em_->note().entity->tags : QStringList());
    layout(frame_.G, frame_.H, leftBound_);
  });
  flowToggle_ = new QToolButton(area_);
  flowToggle_->setObjectName(QStringLiteral("flowToggle"));
  flowToggle_->setFixedSize(kToggleBox, kToggleBox);
  flowToggle_->setIconSize(QSize(18, 18));
  flowToggle_->setFocusPolicy(Qt::NoFocus);
  flowToggle_->setCursor(Qt::PointingHandCursor);
  flowToggle_->hide();
  connectGuarded(flowToggle_, &QToolButton::clicked, this, lcPanels, "flow menu toggle", [this] {
    em_->showFlowMenu(!em_->layers().isFlowMenuVisible);
    em_->refresh();
  });
}

// The placeholder, hint and tip are made without a parent, so one that was never shown has no
// owner and is deleted here. The title always has its proxy.
PagePanels::~PagePanels() {
  // An embedded panel goes with its proxy.
  if (!placeholderProxy_) delete placeholder_;
  if (!hintProxy_) delete hint_;
  if (!tipProxy_) delete tip_;
}

// Only asks for the caret to return to the text; the title itself is not stored here.
void PagePanels::submitTitle() { em_->askFocus(FocusAsk::caret); }

// The proxy takes ownership of the widget and starts hidden. The accepted buttons are set after
// configureLayerProxy, so that the choice made here is the one that stays.
QGraphicsProxyWidget *PagePanels::embed(QWidget *w, bool takesPointer) {
  auto *proxy = new QGraphicsProxyWidget(view_->root());
  proxy->setWidget(w);
  note_page::configureLayerProxy(*proxy, false);
  if (takesPointer) proxy->setAcceptedMouseButtons(Qt::LeftButton);
  proxy->setVisible(false);
  return proxy;
}

// The proxy is passed by reference because the first showing fills in the member. Hiding a panel
// that was never shown creates nothing.
void PagePanels::showOnCanvas(QGraphicsProxyWidget *&proxy, QWidget *w, bool takesPointer, bool on) {
  // A proxy measures its panel as it is made: a panel is embedded when first shown.
  if (!proxy) {
    if (!on) return;
    proxy = embed(w, takesPointer);
  }
  setProxyShown(proxy, on);
}

// Each raise puts its widget above the earlier ones, so the shape menu ends on top, over the
// toggle and the tags.
void PagePanels::stack(QWidget *fixedBottom) {
  if (fixedBottom) pdf_->stackUnder(fixedBottom);
  tags_->raise();
  flowToggle_->raise();
  if (shapeMenu_) shapeMenu_->raise();
}

void PagePanels::refresh(const Frame &frame, const apptheme::AppTheme &theme) {
  frame_ = frame;
  const ConstEntityPtr &note = em_->note().entity;
  const bool text = frame.mode == EditorLayer::text;
  const QString tipText = em_->getPlaceholderText();
  const bool tipShown = !tipText.isEmpty();
  // Comes before the toggle is handled: a changed colour clears its icon, which the test further
  // down takes as the sign to paint it again.
  applyColors(theme);

  // Text layer on top: the placeholder and, for a note with nothing else, the hint.
  showOnCanvas(placeholderProxy_, placeholder_, false, text && tipShown);
  // A background file, a painting or either diagram is enough to keep the hint away, even while
  // the text is empty and the placeholder shows.
  const bool bare = note && note->bgFilePath.isEmpty() && note->paint.isEmpty() &&
                    !em_->isDiagramPresent(EditorLayer::mind) && !em_->isDiagramPresent(EditorLayer::flow);
  const bool hintShown = text && tipShown && bare;
  if (hintShown) {
    const bool dark = theme.brightness == apptheme::Brightness::dark;
    QFont body = theme.textTheme.bodyMedium.font();
    body.setWeight(QFont::Normal);
    body.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    // Filled before showOnCanvas, because the first showing embeds the hint and measures it with
    // the content it has then.
    hint_->refresh(tipText, frame.G, dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138), kLinkColor, body);
    if (placeholder_->font() != body) placeholder_->setFont(body);
  }
  showOnCanvas(hintProxy_, hint_, true, hintShown);

  // A canvas layer on top: the tip box and the title on the canvas.
  if (!text && tipShown) tip_->setTip(tipText);
  showOnCanvas(tipProxy_, tip_, false, !text && tipShown);
  setProxyShown(titleProxy_, !text);
  // A hidden title must not keep the focus, or typing would still go to it.
  if (text && title_->hasFocus()) title_->clearFocus();
  placeOnCanvas(frame);

  // Over the page area.
  tags_->setTags(note && text ? note->tags : QStringList());
  // Relies on setTags just before: outside text mode the list is already empty.
  setVisibleIfChanged(tags_, text && !frame.locked && !tags_->tags().isEmpty());
  const bool flow = frame.mode == EditorLayer::flow;
  setVisibleIfChanged(flowToggle_, flow);
  // Repaints the picture only when it is missing or the menu was opened or closed since the last
  // time.
  if (flow && (flowToggle_->icon().isNull() || menuShown_ != em_->layers().isFlowMenuVisible)) {
    menuShown_ = em_->layers().isFlowMenuVisible;
    flowToggle_->setToolTip(menuShown_ ? QStringLiteral("收起组件栏") : QStringLiteral("展开组件栏"));
    flowToggle_->setIcon(tintedPicture(menuShown_ ? QStringLiteral(":/assets/images/open.png")
                                                  : QStringLiteral(":/assets/images/close.png"),
                                       toggleIcon_, 36));
  }
  // Stays last, since layout() skips hidden widgets and needs the visibility settled above.
  refreshGeometry(frame.G, frame.H);
}

// Palette and style sheet are compared before being set, which spares Qt the restyling on
// refreshes that change no colour.
void PagePanels::applyColors(const apptheme::AppTheme &theme) {
  const apptheme::ColorScheme &c = theme.colorScheme;
  const bool dark = theme.brightness == apptheme::Brightness::dark;
  const QColor hint = dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138);
  QPalette pp = placeholder_->palette();
  pp.setColor(QPalette::WindowText, hint);
  if (pp != placeholder_->palette()) placeholder_->setPalette(pp);
  tip_->setColors(c.tertiaryContainer, c.surface);
  note_page::styleTitle(*title_, c.surface, hint, theme.textTheme.bodyMedium.family);
  pdf_->setColors(c.secondary, c.surface);
  tags_->setColors(c.secondary, c.surface, c.surface);
  const QString toggleStyle = QStringLiteral("QToolButton#flowToggle { background: %1; border: none; border-radius: 15px; }")
                                  .arg(c.onSecondary.name(QColor::HexArgb));
  if (flowToggle_->styleSheet() != toggleStyle) flowToggle_->setStyleSheet(toggleStyle);
  if (toggleIcon_ != c.surface) {
    toggleIcon_ = c.surface;
    flowToggle_->setIcon(QIcon());  // painted again in the new colour
  }
}

// With the layers text, mind, flow from bottom to top, the placeholder gets z -0.5, the hint 0.5,
// the tip 1.5 just under the top layer, and the title 4, above them all. Halves keep the panels
// from sharing a z with a layer.
void PagePanels::placeOnCanvas(const Frame &frame) {
  const QList<PageLayer> &s = frame.stack;
  const PageLayer top = s.isEmpty() ? PageLayer::textBoard : s.last();
  if (placeholderProxy_) {
    placeholderProxy_->setZValue(zBeside(s, PageLayer::textBoard, -0.5));
    moveOnCanvas(placeholderProxy_, QPoint(kTextLeft, kPlaceholderTop));
  }
  if (hintProxy_) {
    hintProxy_->setZValue(zBeside(s, PageLayer::textBoard, 0.5));
    moveOnCanvas(hintProxy_, QPoint(kTextLeft, kHintTop));
  }
  if (tipProxy_) {
    tipProxy_->setZValue(zBeside(s, top, -0.5));
    // An open flow menu pushes the tip box right, from x 74 to 214.
    const bool menuOpen = frame.mode == EditorLayer::flow && em_->layers().isFlowMenuVisible;
    moveOnCanvas(tipProxy_, QPoint(kTipLeft + (menuOpen ? kTipMenuShift : 0), kTipTop));
  }
  titleProxy_->setZValue(double(s.size()) + 1);
  const ConstEntityPtr &note = em_->note().entity;
  const bool middle = note && note_page::versionClass(note->version).middle;
  // Where the text layer shows its title: switching layers never moves it.
  const int height = note_page::EditorBoard::titleFieldHeight(*title_);
  moveOnCanvas(titleProxy_, note_page::EditorBoard::titleFieldPos(middle, height));
  // The title follows the frame's width but never gets narrower than 138: F 900 gives 732, F 250
  // would give 82 and is raised to 138.
  const int width = std::max(frame.F - 168, 138);
  if (title_->width() != width) title_->setFixedWidth(width);
  if (title_->height() != height) title_->setFixedHeight(height);
}

// Updates sizes and the PDF buttons without touching colours, stacking or the canvas panels. The
// buttons show only while the exported page height is above zero.
void PagePanels::refreshGeometry(int G, int H) {
  frame_.G = G;
  frame_.H = H;
  const bool pdfShown = em_->exported().pdfPageHeight > 0;
  if (pdfShown) pdf_->setPage(em_->geometry().currentPage);
  setVisibleIfChanged(pdf_, pdfShown);
  layout(G, H, leftBound_);
}

// Remembers leftBound so that later calls from here can repeat it. isHidden() tests the widget's
// own state, so panels are placed even before the page area is on screen.
void PagePanels::layout(int G, int H, int leftBound) {
  leftBound_ = leftBound;
  if (!pdf_->isHidden()) pdf_->move(G - 14 - PdfPageButtons::kWidth, H / 2 - 100);
  if (!tags_->isHidden()) {
    // The row keeps 16 pixels free on the right and at least 16 on the left: G 1000 with leftBound
    // 200 leaves 784, with leftBound 0 it leaves 968. A very narrow area gives 0, not a negative
    // width.
    const int room = std::max(0, G - 16 - std::max(16, leftBound));
    const int w = tags_->widthFor(room);
    const QRect r(G - 16 - w, H - 20 - TagsRow::kHeight, w, TagsRow::kHeight);
    if (tags_->geometry() != r) tags_->setGeometry(r);
  }
  if (!flowToggle_->isHidden()) flowToggle_->move(em_->layers().isFlowMenuVisible ? 152 : 10, H / 2 - 46);
}

QStringList PagePanels::canvasShown() const {
  // Bottom to top as they stack on the canvas.
  QList<std::pair<double, QString>> shown;
  const std::pair<QGraphicsProxyWidget *, const char *> entries[] = {
      {placeholderProxy_, "placeholder"}, {hintProxy_, "hint"}, {tipProxy_, "tip"}, {titleProxy_, "canvasTitle"}};
  for (const auto &[p, name] : entries)
    if (p && p->isVisible()) shown.append({p->zValue(), QLatin1String(name)});
  // Sorting by z makes the order follow the current stack; equal values keep the order of the
  // entries above.
  std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  QStringList out;
  for (const auto &e : shown) out << e.second;
  return out;
}

QStringList PagePanels::underThumbsShown() const {
  return pdf_->isVisibleTo(area_) ? QStringList{QStringLiteral("pdfButtons")} : QStringList();
}

// Lists the widgets in the order stack() raises them, lowest first.
QStringList PagePanels::topShown() const {
  QStringList out;
  if (tags_->isVisibleTo(area_)) out << QStringLiteral("tags");
  if (flowToggle_->isVisibleTo(area_)) out << QStringLiteral("flowToggle");
  if (shapeMenu_ && shapeMenu_->isVisibleTo(area_)) out << QStringLiteral("shapeMenu");
  return out;
}

void PagePanels::onLink(EmptyNoteHint::Link link) {
  using L = EmptyNoteHint::Link;
  // A copy of the pointer, not a reference as in refresh(), so the rest of the call keeps the same
  // note even if switchMode changes the machine's own.
  const ConstEntityPtr note = em_->note().entity;
  if (!note) return;
  auto switchTo = [&](EditorLayer layer) {
    // Only the paint layer is given the note; mind and flow get a null entity.
    em_->switchMode(layer, {.entity = layer == EditorLayer::paint ? note : ConstEntityPtr()});
    if (nm_) {
      NoteServices::of(*nm_).settings().switchBar(1);
      NoteServices::of(*nm_).settings().switchMenu(false);
    }
  };
  switch (link) {
  case L::insertPanel: {
    DocumentEditor *editor = em_->note().documentEditor.get();
    DocumentLayout *layout = em_->documentLayout();
    // The node count is tested before last() is called, which needs a non-empty list. An already
    // open tool panel is left where it is.
    if (!editor || !layout || editor->document().nodeCount() == 0 || textPanels_->isShowToolPanel()) return;
    const DocumentNodePtr last = editor->document().nodes().last();
    // The panel opens at the end of the last node; without a rectangle for that position nothing
    // is shown.
    if (const auto rect = layout->getRectForPosition({last->id(), last->endPosition()})) textPanels_->show(*rect);
    return;
  }
  case L::newChild:
    if (links_) links_->addChild(note->id);
    return;
  case L::paint: return switchTo(EditorLayer::paint);
  case L::mind: return switchTo(EditorLayer::mind);
  case L::flow: return switchTo(EditorLayer::flow);
  case L::ai: emit aiRequested(); return;
  case L::record:
    if (NotePageInterface *page = em_->page()) page->insertRecord();
    return;
  case L::pdf:
    if (links_) links_->insertPdf();
    return;
  }
}
