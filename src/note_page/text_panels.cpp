/*
 * Creates four floating panels as children of the page area and keeps them in step with the panel
 * state. Signals from that state and from the editor all lead to refresh, which takes a snapshot
 * of what each panel depends on, compares it with the previous one and touches only the panels
 * that differ. Positions pass through textRectInArea, from layout coordinates to those of the page
 * area. Button presses travel the other way, through callbacks into InsertCommands and PageTaps.
 */
#include "note_page/text_panels.h"

#include "editor/editor_machine.h"
#include "editor/text_panel_state.h"
#include "note_page/emoji_tool_panel.h"
#include "note_page/insert_commands.h"
#include "note_page/link_tool_panel.h"
#include "note_page/page_taps.h"
#include "note_page/panel_places.h"
#include "note_page/select_tool_panel.h"
#include "note_page/insert_panel.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/core/edit_context.h"
#include "ui_kit/theme.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QPointer>

TextPanels::TextPanels(EditorMachine *editor, TextPanelState *panels, InsertCommands *inserts, PageTaps *taps,
                       QWidget *area, const Canvas &canvas, QObject *parent)
    : QObject(parent), em_(editor), state_(panels), area_(area), view_(canvas.view), board_(canvas.board),
      editor_(canvas.editor) {
  // The panels belong to the page area, so a press may come after these two objects are gone; each
  // callback tests its guarded pointer before using it.
  QPointer<InsertCommands> in(inserts);
  QPointer<PageTaps> tp(taps);
  auto onTool = [in](const QString &type) {
    if (in) in->handleTool(type);
  };
  insert_ = new InsertPanel(panels->toolList(), onTool, area);
  select_ = new SelectToolPanel(panels->toolList(), onTool, area);
  link_ = new LinkToolPanel(
      {.follow =
           [this, tp](const QString &url) {
             if (tp) tp->linkGo(url);
             if (state_) state_->hideLink();
           },
       .edit =
           [this, in](const QString &kind, const LinkToolPanel::Link &link) {
             // Without an edit context no dialog opens, yet the bar still closes.
             if (in && em_ && em_->note().editContext)
               in->showLinkDialog(*em_->note().editContext, kind, link.url, link.start, link.end);
             if (state_) state_->hideLink();
           }},
      area);
  emoji_ = new EmojiToolPanel({.select =
                                   [tp](const QString &text) {
                                     if (tp) tp->selectCallBack(text);
                                   },
                               .close =
                                   [tp] {
                                     if (tp) tp->closeCallBack();
                                   }},
                              area);
  for (QWidget *w : std::initializer_list<QWidget *>{insert_, select_, link_, emoji_}) {
    // Matches the default Inputs, whose shown is false, so a first refresh with nothing to show
    // changes nothing.
    w->hide();
    // A press on a panel gives the click focus to no ancestor while the view has it.
    if (view_) w->setFocusProxy(view_);
  }
  connect(panels, &TextPanelState::changed, this, &TextPanels::refresh);
  connect(editor, &EditorMachine::requestsChanged, this, &TextPanels::refresh);
  connect(editor, &EditorMachine::geometryChanged, this, &TextPanels::refresh);
  connect(editor, &EditorMachine::layerChanged, this, &TextPanels::refresh);
}

InsertPanel *TextPanels::insertPanel() const { return insert_.data(); }
SelectToolPanel *TextPanels::selectPanel() const { return select_.data(); }
LinkToolPanel *TextPanels::linkPanel() const { return link_.data(); }
EmojiToolPanel *TextPanels::emojiPanel() const { return emoji_.data(); }

void TextPanels::setTheme(const apptheme::AppTheme &theme) {
  if (!insert_ || !select_ || !link_) return;
  const apptheme::ColorScheme &c = theme.colorScheme;
  // A scheme may leave these two colours unset; the line then falls back to the surface colour and
  // the shadow to black.
  const QColor line = c.onInverseSurface.isValid() ? c.onInverseSurface : c.surface;
  const QColor shadow = c.shadow.isValid() ? c.shadow : QColor(Qt::black);
  insert_->setColors({.secondary = c.secondary,
                      .outline = c.outline,
                      .line = line,
                      .surface = c.surface,
                      .shadow = shadow,
                      .font = theme.textTheme.bodySmall.font()});
  select_->setColors({.secondary = c.secondary, .line = line, .surface = c.surface, .shadow = shadow});
  link_->setShadow(shadow);
}

void TextPanels::raise() {
  // Each raise goes above the one before, so the call order is the stacking order and the emoji
  // panel ends on top.
  if (!insert_ || !select_ || !link_) return;
  insert_->raise();
  select_->raise();
  link_->raise();
  if (emoji_) emoji_->raise();
}

void TextPanels::scrollInsertList(double offset) {
  if (insert_) insert_->setScrollOffset(offset);
}

QRectF TextPanels::textRectInArea(const QRectF &r) const {
  DocumentLayout *layout = em_ ? em_->documentLayout() : nullptr;
  // With any link of the chain absent the rectangle comes back unconverted, still in layout
  // coordinates.
  if (!layout || !view_ || !board_ || !editor_ || !board_->widget()) return r;
  // The layout's origin in the editor, the editor in the board, the board on the
  // canvas, the canvas as the controller moves it now (the view follows it later).
  const QPointF origin = -layout->getDocumentOffsetFromAncestorOffset(QPointF(), editor_);
  // origin is where the document starts inside the editor. If the editor's corner lies at y 120 of
  // the document, origin is −120, and a rectangle at y 150 lands at y 30 of the editor before the
  // editor's own place in the board is added.
  const QRectF onBoard = r.translated(origin + editor_->mapTo(board_->widget(), QPoint()));
  const QRectF onCanvas = em_->geometry().matrix.mapRect(board_->mapRectToParent(onBoard));
  const QRectF inView = view_->viewportTransform().mapRect(onCanvas);
  // The view and the area are separate widgets, so the viewport's offset in the area is added
  // last; mapTo needs the area to be an ancestor of the viewport.
  return inView.translated(view_->viewport()->mapTo(area_, QPoint()));
}

void TextPanels::refresh() {
  if (!em_ || !state_ || !insert_ || !select_ || !link_ || !area_) return;
  const TextPanelState &e = *state_;
  // Leaving the text layer hides the panels without clearing their flags, so a panel still flagged
  // comes back with the layer.
  const bool text = em_->layers().mode == EditorLayer::text;
  const QSize area = area_->size();

  // Each panel: inputs as they were → nothing to do; a hidden panel's other
  // inputs do not matter.
  auto inputs = [&](bool shown, const std::optional<QRectF> &rect, QString extra = {}) {
    if (!shown) return Inputs{};
    // rect stays the same while the canvas scrolls or zooms, but line moves with it; comparing
    // both makes the panel follow the text.
    return Inputs{.shown = true,
                  .rect = rect,
                  .line = rect ? textRectInArea(*rect) : QRectF(),
                  .area = area,
                  .extra = std::move(extra)};
  };
  // Without a rectangle the placing functions receive no anchor and have to choose a place from
  // the box size alone.
  auto anchor = [](const Inputs &in) -> std::optional<panel_places::Anchor> {
    if (!in.rect) return std::nullopt;
    return panel_places::Anchor{*in.rect, in.line, in.area};
  };
  const Inputs insert = inputs(text && e.isShowToolPanel(), e.toolPanelRect(), e.toolPanelType());
  if (insert != insertIn_) {
    // Stored before the panel is touched, so a refresh re-entered from the calls below finds equal
    // inputs and leaves this panel alone.
    insertIn_ = insert;
    // Counts panels, not calls: one refresh can add up to four.
    ++updates_;
    if (insert.shown) {
      insert_->setHighlighted(insert.extra);
      insert_->placeBox(panel_places::insertPanel(anchor(insert), insert_->boxSize()));
    }
    // Made visible last, so the popup appears already highlighted and in its place.
    insert_->setVisible(insert.shown);
  }
  const Inputs select = inputs(text && e.isShowSelect(), e.selectRect());
  if (select != selectIn_) {
    selectIn_ = select;
    ++updates_;
    if (select.shown) select_->placeBox(panel_places::selectBar(anchor(select), select_->boxSize()));
    select_->setVisible(select.shown);
  }
  Inputs link = inputs(text && e.isShowLink(), e.linkRect(), e.linkText());
  // Filled only while shown, so a hidden link bar still equals the default Inputs. The range takes
  // part in the comparison: the same link text moving from 3–8 to 10–15 updates the bar, and its
  // edit action then gets the new range.
  if (link.shown) {
    link.start = e.linkStart();
    link.end = e.linkEnd();
  }
  if (link != linkIn_) {
    linkIn_ = link;
    ++updates_;
    if (link.shown) {
      link_->setLink({link.extra, link.start, link.end});
      link_->placeBox(panel_places::linkBar(anchor(link), link_->boxSize()));
    }
    link_->setVisible(link.shown);
  }
  // Tested here rather than at the top, so the other three panels keep working without the emoji
  // panel.
  if (!emoji_) return;
  const Inputs emoji = inputs(text && e.isShowEmoji(), e.emojiRect());
  if (emoji != emojiIn_) {
    emojiIn_ = emoji;
    ++updates_;
    // Placed by the widget's full size, while the other panels are placed by their box size.
    if (emoji.shown) emoji_->placeAt(panel_places::emojiPanel(anchor(emoji), emoji_->size()));
    emoji_->setVisible(emoji.shown);
  }
}
