#include "note_page/text_panels.h"

#include "editor/editor_machine.h"
#include "note_page/emoji_tool_panel.h"
#include "note_page/insert_commands.h"
#include "note_page/link_tool_panel.h"
#include "note_page/page_taps.h"
#include "note_page/panel_places.h"
#include "note_page/select_tool_panel.h"
#include "note_page/tool_panel_pc.h"
#include "rich_editor/core/edit_context.h"
#include "ui_kit/theme.h"

#include <QPointer>

TextPanels::TextPanels(EditorMachine *editor, InsertCommands *inserts, PageTaps *taps, QWidget *area,
                       QWidget *focusKeeper, QObject *parent)
    : QObject(parent), em_(editor) {
  QPointer<InsertCommands> in(inserts);
  QPointer<PageTaps> tp(taps);
  auto onTool = [in](const QString &type) {
    if (in) in->handleTool(type);
  };
  insert_ = new ToolPanelPc(editor->toolList(), onTool, area);
  select_ = new SelectToolPanel(editor->toolList(), onTool, area);
  link_ = new LinkToolPanel(
      {.follow =
           [this, tp](const QString &url) {
             if (tp) tp->linkGo(url);
             if (em_) em_->hideLink();
           },
       .edit =
           [this, in](const QString &kind, const LinkToolPanel::Link &link) {
             if (in && em_ && em_->editContext())
               in->showLinkDialog(*em_->editContext(), kind, link.url, link.start, link.end);
             if (em_) em_->hideLink();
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
    w->hide();
    // A press on a panel gives the click focus to no ancestor while the view has it.
    if (focusKeeper) w->setFocusProxy(focusKeeper);
  }
  connect(editor, &EditorMachine::requestsChanged, this, &TextPanels::refresh);
  connect(editor, &EditorMachine::geometryChanged, this, &TextPanels::refresh);
  connect(editor, &EditorMachine::layerChanged, this, &TextPanels::refresh);
}

ToolPanelPc *TextPanels::insertPanel() const { return insert_.data(); }
SelectToolPanel *TextPanels::selectPanel() const { return select_.data(); }
LinkToolPanel *TextPanels::linkPanel() const { return link_.data(); }
EmojiToolPanel *TextPanels::emojiPanel() const { return emoji_.data(); }

void TextPanels::setTheme(const apptheme::AppTheme &theme) {
  if (!insert_ || !select_ || !link_) return;
  const apptheme::ColorScheme &c = theme.colorScheme;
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
  if (!insert_ || !select_ || !link_) return;
  insert_->raise();
  select_->raise();
  link_->raise();
  if (emoji_) emoji_->raise();
}

void TextPanels::scrollInsertList(double offset) {
  if (insert_) insert_->setScrollOffset(offset);
}

void TextPanels::refresh() {
  if (!em_ || !insert_ || !select_ || !link_) return;
  const EditorMachine &e = *em_;
  const bool text = e.mode() == EditorLayer::text;
  const double S = e.position(), W = e.contentWidth(), H = e.contentHeight();

  // Each panel: inputs as they were → nothing to do; a hidden panel's other
  // inputs do not matter.
  auto shownOnly = [](Inputs in) { return in.shown ? in : Inputs{}; };
  const Inputs insert = shownOnly({.shown = text && e.isShowToolPanel(),
                      .rect = e.toolPanelRect(),
                      .scroll = S,
                      .width = W,
                      .height = H,
                      .extra = e.toolPanelType()});
  if (insert != insertIn_) {
    insertIn_ = insert;
    ++updates_;
    if (insert.shown) {
      insert_->setHighlighted(insert.extra);
      insert_->placeBox(panel_places::insertPanel(insert.rect, S, W, H));
    }
    insert_->setVisible(insert.shown);
  }
  const Inputs select = shownOnly({.shown = text && e.isShowSelect(), .rect = e.selectRect(), .scroll = S});
  if (select != selectIn_) {
    selectIn_ = select;
    ++updates_;
    if (select.shown) select_->placeBox(panel_places::selectBar(select.rect, S));
    select_->setVisible(select.shown);
  }
  const Inputs link = shownOnly({.shown = text && e.isShowLink(),
                    .rect = e.linkRect(),
                    .scroll = S,
                    .extra = e.linkText(),
                    .start = e.linkStart(),
                    .end = e.linkEnd()});
  if (link != linkIn_) {
    linkIn_ = link;
    ++updates_;
    if (link.shown) {
      link_->setLink({link.extra, link.start, link.end});
      link_->placeBox(panel_places::linkBar(link.rect, S));
    }
    link_->setVisible(link.shown);
  }
  if (!emoji_) return;
  const Inputs emoji = shownOnly({.shown = text && e.isShowEmoji(), .rect = e.emojiRect(), .scroll = S});
  if (emoji != emojiIn_) {
    emojiIn_ = emoji;
    ++updates_;
    if (emoji.shown) emoji_->placeAt(panel_places::emojiPanel(emoji.rect, S));
    emoji_->setVisible(emoji.shown);
  }
}
