/*
 * Runs the editor's tool bar: a row of layer and request buttons, a menu, and the actions behind
 * both. refresh() derives visibility, icons, underlines and width from the open note and the
 * editor's mode, and leaves flags that the menu and the width methods read later. Menu entries
 * carry a string value which handle() dispatches, often to the same methods the buttons call.
 * Requests are left with the page before the layer changes. A background PDF passes through a
 * dialog, a copy and a linking step, with the note's id carried along.
 */
#include "widgets/tool_bar.h"
#include "dataMachine/note_services.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "base/connect_guarded.h"
#include "base/device.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/popup_menu.h"
#include "ui_kit/theme.h"
#include "ui_kit/tool_glyphs.h"
#include "ui_kit/toast.h"
#include "widgets/home_actions.h"
#include "widgets/painted_icons.h"
#include "widgets/window_chrome.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QTimer>

// Messages below warning level are off unless logging rules turn them on.
Q_LOGGING_CATEGORY(lcToolBar, "ui.toolbar", QtWarningMsg)

namespace {
constexpr EditorLayer kText = EditorLayer::text;
constexpr EditorLayer kPaint = EditorLayer::paint;
constexpr EditorLayer kMind = EditorLayer::mind;
constexpr EditorLayer kFlow = EditorLayer::flow;



BarToolButton *makeButton(QWidget *parent, const char *name, int w) {
  auto *b = new BarToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setFixedSize(w, ToolBar::kHeight);
  return b;
}
}  // namespace

// ---- one button ------------------------------------------------------------------

BarToolButton::BarToolButton(QWidget *parent) : QToolButton(parent) {
  setAutoRaise(true);
  // A click on the bar leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// The key joins picture, colour with alpha, and size, so a repeated call with the same look sets
// no icon. The colour is also kept by itself because paintEvent() builds the hover panel from it.
void BarToolButton::setLook(const QString &resource, const QColor &color, int iconSize, const QString &tip) {
  const QString key = resource + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(iconSize);
  if (color != color_) {
    color_ = color;
    update();
  }
  if (key != key_) {
    key_ = key;
    resource_ = resource;
    setIconSize(QSize(iconSize, iconSize));
    setIcon(tintedIcon(resource, color, iconSize));
  }
  if (toolTip() != tip) setToolTip(tip);
}

void BarToolButton::setUnderline(std::optional<QColor> color) {
  // Two empty optionals compare equal, so taking away an underline that is not there costs no
  // repaint.
  if (color == underline_) return;
  underline_ = color;
  update();
}

void BarToolButton::paintEvent(QPaintEvent *) {
  QStylePainter p(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Hovered or pressed, the button shows a faint panel of the icon's own colour, so the icon
  // stands out on it in either theme (the style's panel is light whatever the theme).
  if (option.state & (QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On)) {
    QColor panel = color_;
    // Pressed or checked wins over hovered: a pressed button under the mouse gets 0.2, not 0.12.
    panel.setAlphaF(option.state & (QStyle::State_Sunken | QStyle::State_On) ? 0.2f : 0.12f);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(panel);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  // The panel has already shown these states. With them cleared the style draws the label as for a
  // resting button, so the icon is neither shifted nor switched to its active form.
  option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On | QStyle::State_Raised);
  p.drawControl(QStyle::CE_ToolButtonLabel, option);
  // Drawn last, so the line in the bottom pixel row lies over the panel and the label.
  if (underline_) p.fillRect(QRect(0, height() - 1, width(), 1), *underline_);
}

// ---- the row ---------------------------------------------------------------------

ToolBar::ToolBar(const AppContext &context, HomeActions *actions, QWidget *parent)
    : QWidget(parent), context_(context), actions_(actions) {
  setObjectName(QStringLiteral("toolBar"));
  setFixedHeight(kHeight);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(4, 0, 2, 0);
  row_->setSpacing(0);
  // This stretch and the one at the end share the spare width and keep the buttons centred.
  row_->addStretch(1);
  text_ = makeButton(this, "textLayer", 31);
  paint_ = makeButton(this, "paintLayer", 27);
  mind_ = makeButton(this, "mindLayer", 27);
  flow_ = makeButton(this, "flowLayer", 27);
  ai_ = makeButton(this, "aiRequest", 27);
  record_ = makeButton(this, "recordRequest", 27);
  more_ = makeButton(this, "toolMenu", 27);
  row_->addWidget(text_);
  row_->addSpacing(4);
  row_->addSpacing(4);
  row_->addWidget(paint_);
  row_->addSpacing(4);
  row_->addWidget(mind_);
  row_->addSpacing(4);
  row_->addWidget(flow_);
  // A widget rather than a spacing, so that refresh() can hide it together with the AI and record
  // buttons; a spacing item would keep its 4 pixels. It is also installed as a drag area below.
  aiGap_ = new QWidget(this);
  aiGap_->setFixedSize(4, kHeight);
  row_->addWidget(aiGap_);
  row_->addWidget(ai_);
  row_->addWidget(record_);
  row_->addSpacing(2);
  row_->addWidget(more_);
  row_->addStretch(1);
  WindowDragArea::install(this);
  WindowDragArea::install(aiGap_);

  auto on = [this](QToolButton *b, std::function<void()> fn) {
    connectGuarded(b, &QToolButton::clicked, this, lcToolBar, "tool bar button", std::move(fn));
  };
  on(text_, [this] { switchToText(); });
  on(paint_, [this] { switchToPaint(); });
  on(mind_, [this] { switchToDiagram(kMind); });
  on(flow_, [this] { switchToDiagram(kFlow); });
  on(ai_, [this] { requestAi(); });
  on(record_, [this] { requestRecord(); });
  on(more_, [this] { openMenu(); });
}

// Null means no open note to act on. An id the store cannot find counts as that too, even while
// currentEntity is still set.
ConstEntityPtr ToolBar::note() const {
  NoteMachine *store = context_.noteMachine;
  if (!store || !store->state().currentEntity || !store->getEntityById(store->state().curEntityId)) return nullptr;
  return store->state().currentEntity;
}

// The arguments and the bin flag are stored first because barWidth(), called at the end, depends
// on them. Without a note the bar counts as not in the bin and shows its normal row.
void ToolBar::refresh(bool narrow, bool portrait) {
  narrow_ = narrow;
  portrait_ = portrait;
  const ConstEntityPtr n = note();
  // Status 1 marks a note in the bin: its menu offers only restoring and deleting for good.
  recycle_ = n && n->status == 1;
  const apptheme::AppTheme t = themeOf(context_.theme);
  const QColor surface = t.colorScheme.surface, secondary = t.colorScheme.secondary;
  row_->setContentsMargins(4, 0, narrow ? 0 : 2, 0);
  // In the bin or in compact form only the menu button is left. Portrait keeps the four layer
  // buttons and drops the AI and record buttons with their gap.
  const bool row = !recycle_ && !compact_;
  for (BarToolButton *b : {text_, paint_, mind_, flow_}) b->setVisible(row);
  ai_->setVisible(row && !portrait);
  record_->setVisible(row && !portrait);
  aiGap_->setVisible(row && !portrait);
  text_->setLook(barImage("keyboard.png"), surface, 20, QStringLiteral("文本编辑"));
  paint_->setLook(barImage("pen44.png"), surface, 22, QStringLiteral("手写/白板"));
  mind_->setLook(barImage("mind-map.png"), surface, 24, QStringLiteral("思维导图"));
  flow_->setLook(barImage("flow_chat.png"), surface, 22, QStringLiteral("流程图"));
  ai_->setLook(barImage("ai_chat3.png"), surface, 22, QStringLiteral("AI问答"));
  record_->setLook(barImage("record.png"), surface, 18, QStringLiteral("添加录音"));
  if (recycle_) {
    more_->setFixedSize(23, kHeight);
    more_->setLook(barImage("more.png"), surface, 24, QStringLiteral("更多操作"));
  } else {
    more_->setFixedSize(27, kHeight);
    more_->setLook(barImage("more.png"), surface, 16, QStringLiteral("更多操作"));
  }
  // Without an editor machine the text layer counts as the current one, as in
  // currentLayerButton().
  const EditorLayer mode = context_.editorMachine ? context_.editorMachine->layers().mode : kText;
  const std::pair<BarToolButton *, EditorLayer> layers[] = {{text_, kText}, {paint_, kPaint}, {mind_, kMind}, {flow_, kFlow}};
  // Every layer button has a line; the current one differs by its colour alone.
  for (const auto &[button, layer] : layers) button->setUnderline(layer == mode ? surface : secondary);
  setFixedWidth(barWidth());
}

void ToolBar::setCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  // Reuses the arguments of the last refresh, so the caller need not know them.
  refresh(narrow_, portrait_);
}

// The widths leave some slack for the two stretches. In the normal row buttons, gaps and margins
// add up to 221 of 242 pixels. In portrait they take 163 of 180. A new button or gap has to be
// added to these numbers too.
int ToolBar::fullWidth() const {
  if (portrait_) return 180;
  return recycle_ ? 66 : 242;
}

int ToolBar::barWidth() const { return compact_ ? kCompactWidth : fullWidth(); }

// Visibility is asked relative to the bar, so the list is right even while the window itself is
// not shown.
QList<QToolButton *> ToolBar::buttons() const {
  QList<QToolButton *> out;
  for (QToolButton *b : {text_, paint_, mind_, flow_, ai_, record_, more_})
    if (b->isVisibleTo(this)) out << b;
  return out;
}

QToolButton *ToolBar::currentLayerButton() const {
  // A note in the bin has no layer buttons on show, hence no current one.
  if (recycle_) return nullptr;
  const EditorLayer mode = context_.editorMachine ? context_.editorMachine->layers().mode : kText;
  if (mode == kPaint) return paint_;
  if (mode == kMind) return mind_;
  if (mode == kFlow) return flow_;
  return text_;
}

QToolButton *ToolBar::menuButton() const { return more_; }

// ---- layers and requests -----------------------------------------------------------

void ToolBar::switchToText() {
  EditorMachine *em = context_.editorMachine;
  if (em) em->switchMode(kText, {.entity = note()});
}

void ToolBar::switchToPaint() {
  EditorMachine *em = context_.editorMachine;
  NoteMachine *store = context_.noteMachine;
  const ConstEntityPtr n = note();
  if (!em || !store || !n) return;
  em->switchMode(kPaint, {.entity = n});
  // Bar 1 closes the centre column, which gives the canvas its room.
  NoteServices::of(*store).settings().switchBar(1);
  NoteServices::of(*store).settings().switchMenu(false);
  // The canvas grows to the recorded window, never shrinks.
  const double w = Device::info().value(QStringLiteral("width")).toDouble() - 116;
  // A window recorded as 1280 by 800 gives bounds of 1164 and 740. A note 1000 wide and 700 high
  // grows to 1164 by 744, while one 1400 wide keeps its width. A missing value reads as 0 and
  // gives a negative bound, so nothing grows.
  const double h = Device::info().value(QStringLiteral("height")).toDouble() - 60;
  Entity::Update grow;
  if (n->width < w) grow.width = int(w);
  if (n->height < h) grow.height = int(h) + 4;
  // Neither side was too small: the note is not written and the editor is not told of a new size.
  if (!grow.width && !grow.height) return;
  // Room to draw in, not a drawing: the note's time stays.
  grow.updateTime = n->updateTime;
  store->updateEntity(n->id, grow);
  em->updatePaintSize();
  em->refresh({.what = EditorChange::geometry});
}

// Serves the mind map and the flow chart alike. An open note is required but, unlike in the other
// two switches, not passed on.
void ToolBar::switchToDiagram(EditorLayer layer) {
  EditorMachine *em = context_.editorMachine;
  NoteMachine *store = context_.noteMachine;
  if (!em || !store || !note()) return;
  em->switchMode(layer);
  NoteServices::of(*store).settings().switchBar(1);
  NoteServices::of(*store).settings().switchMenu(false);
}

void ToolBar::toText(bool rememberLayer) {
  EditorMachine *em = context_.editorMachine;
  if (!em) return;
  if (em->layers().mode == kText) {
    // Already in the text layer there is no mode to change, so the editor is only told that
    // requests are waiting.
    em->refresh({.what = EditorChange::requests});
    return;
  }
  // Has to come before the switch, after which the mode would read as text and the layer to come
  // back to would be lost.
  if (rememberLayer) em->exports().comeBackAfterExport(em->layers().mode);
  em->switchMode(kText, {.entity = note()});
}

// The page gets the request first, then the text layer is brought up. The false means the layer in
// use before is not remembered for a return.
void ToolBar::requestAi() {
  if (!context_.editorMachine || !note()) return;
  if (NotePageInterface *page = context_.editorMachine->page()) page->askAi();
  toText(false);
}

void ToolBar::requestRecord() {
  if (!context_.editorMachine || !note()) return;
  if (NotePageInterface *page = context_.editorMachine->page()) page->insertRecord();
  toText(false);
}

// The type is read differently in each direction: for a file only "PRINT" gives true, for a
// picture only "TEXT" does. Relies on the caller, handle(), having checked the editor machine.
void ToolBar::exportRequest(bool toFile, const QString &type) {
  if (NotePageInterface *page = context_.editorMachine->page()) {
    if (toFile) page->exportFile(type == QLatin1String("PRINT"));
    else page->exportPicture(type == QLatin1String("TEXT"));
  }
  toText(true);
}

// ---- the tool menu -----------------------------------------------------------------

QList<ToolMenuItem> ToolBar::menuItems() const {
  const ConstEntityPtr n = note();
  if (!n) return {};
  // These two entries carry no picture; openMenu() paints their icons from the value.
  if (n->status == 1)
    return {{QStringLiteral("recycle"), QStringLiteral(" 还原笔记"), QString()},
            {QStringLiteral("delete"), QStringLiteral(" 永久删除"), QString()}};
  const bool grid = context_.editorMachine && context_.editorMachine->layers().isShowBg;
  // The store needs no check here: note() returns null without one.
  const bool fav = context_.noteMachine->state().favList.contains(n->id);
  // The pen tools come first, and only for a note outside the bin.
  QList<ToolMenuItem> items = penTools_;
  // What the row hides the menu has to offer: compact form adds the four layers here, and compact
  // or portrait adds recording and AI further down.
  if (compact_) {
    items.append({QStringLiteral("layerText"), QStringLiteral(" 文本编辑"), barImage("keyboard.png")});
    items.append({QStringLiteral("layerPaint"), QStringLiteral(" 手写/白板"), barImage("pen44.png")});
    items.append({QStringLiteral("layerMind"), QStringLiteral(" 思维导图"), barImage("mind-map.png")});
    items.append({QStringLiteral("layerFlow"), QStringLiteral(" 流程图"), barImage("flow_chat.png")});
  }
  items.append({QStringLiteral("new"), QStringLiteral(" 添加子笔记"), barImage("note-new.png")});
  items.append({QStringLiteral("bg"), grid ? QStringLiteral(" 隐藏栅格") : QStringLiteral(" 显示栅格"),
                barImage(grid ? "grid_off.png" : "grid_on.png")});
  items.append({QStringLiteral("fav"), fav ? QStringLiteral(" 取消收藏") : QStringLiteral(" 收藏"),
                barImage(fav ? "fav-fill.png" : "fav.png")});
  if (portrait_ || compact_) {
    items.append({QStringLiteral("record"), QStringLiteral(" 录音"), barImage("record.png")});
    items.append({QStringLiteral("ai"), QStringLiteral(" Ai问答"), barImage("ai_chat3.png")});
  }
  items.append({QStringLiteral("pdf"), QStringLiteral(" 插入PDF文件为背景"), barImage("pdf.png")});
  if (!n->bgFilePath.isEmpty())
    items.append({QStringLiteral("pdfRemove"), QStringLiteral(" 移除PDF文件"), barImage("remove-pdf.png")});
  items.append({QStringLiteral("link"), QStringLiteral(" 复制笔记链接(仅内部链接用)"), barImage("link.png")});
  items.append({QStringLiteral("print"), QStringLiteral(" 导出为PDF/打印(仅文本)"), barImage("printer.png")});
  items.append({QStringLiteral("export"), QStringLiteral(" 导出为txt/markdown(仅文本)"), barImage("export-file.png")});
  items.append({QStringLiteral("imageTxt"), QStringLiteral(" 导出为图片(仅文本)"), barImage("export.png")});
  items.append({QStringLiteral("image"), QStringLiteral(" 导出为图片(全部内容)"), barImage("export.png")});
  items.append({QStringLiteral("delete"), QStringLiteral(" 删除"), barImage("recycle.png")});
  items.append({QStringLiteral("info"), QStringLiteral(" 详细信息(时间、字数统计)"), barImage("info.png")});
  return items;
}

// Items and callback belong together: a value "pen:3" in the list comes back to the callback as
// the number 3. A menu already open keeps the entries it was built with.
void ToolBar::setPenTools(QList<ToolMenuItem> items, std::function<void(int)> run) {
  penTools_ = std::move(items);
  runPenTool_ = std::move(run);
}

void ToolBar::handle(const QString &value) {
  // Comes before the checks for a note, as the callback gets nothing but its number.
  if (value.startsWith(QLatin1String("pen:"))) {
    if (runPenTool_) runPenTool_(value.mid(4).toInt());
    return;
  }
  NoteMachine *store = context_.noteMachine;
  EditorMachine *em = context_.editorMachine;
  // Read afresh, so an entry acts on the note that is open when it is chosen, not on the one the
  // menu was built for.
  const ConstEntityPtr n = note();
  if (!store || !em || !n) return;
  const QString id = n->id;
  // "delete" has two meanings. Here it removes the note for good; the return keeps a note in the
  // bin from reaching the later branch that calls deleteNote().
  if (n->status == 1) {
    if (value == QLatin1String("recycle") && actions_) actions_->restore(id);
    else if (value == QLatin1String("delete") && actions_) actions_->deleteForever(id);
    return;
  }
  if (value == QLatin1String("layerText")) {
    switchToText();
  } else if (value == QLatin1String("layerPaint")) {
    switchToPaint();
  } else if (value == QLatin1String("layerMind")) {
    switchToDiagram(kMind);
  } else if (value == QLatin1String("layerFlow")) {
    switchToDiagram(kFlow);
  } else if (value == QLatin1String("new")) {
    if (actions_) actions_->addChild(id);
  } else if (value == QLatin1String("bg")) {
    // A view switch stored with the note: its time stays.
    store->updateEntity(id, {.isShowBg = !em->layers().isShowBg, .updateTime = n->updateTime});
    em->switchBg();
  } else if (value == QLatin1String("fav")) {
    store->toggleFav(id);
  } else if (value == QLatin1String("record")) {
    requestRecord();
  } else if (value == QLatin1String("ai")) {
    requestAi();
  } else if (value == QLatin1String("pdf")) {
    insertFileAndShow();
  } else if (value == QLatin1String("pdfRemove")) {
    // Written to the note file only; no change record is sent.
    store->updateEntity(id, {.bgFilePath = QString()});
    em->refresh({.what = EditorChange::layer});
  } else if (value == QLatin1String("link")) {
    if (actions_) actions_->copyLink(id, n->title);
  } else if (value == QLatin1String("print")) {
    exportRequest(true, QStringLiteral("PRINT"));
  } else if (value == QLatin1String("export")) {
    exportRequest(true, QStringLiteral("TEXT"));
  } else if (value == QLatin1String("imageTxt")) {
    exportRequest(false, QStringLiteral("TEXT"));
  } else if (value == QLatin1String("image")) {
    if (NotePageInterface *page = em->page()) page->exportPicture(false);
    // The counterpart of toText(true) with the paint layer as its target: a refresh when already
    // there, otherwise the layer in use is remembered before the switch.
    if (em->layers().mode == kPaint) {
      em->refresh({.what = EditorChange::requests});
    } else {
      em->exports().comeBackAfterExport(em->layers().mode);
      em->switchMode(kPaint, {.entity = n});
    }
  } else if (value == QLatin1String("delete")) {
    if (actions_) actions_->deleteNote(id);
  } else if (value == QLatin1String("info")) {
    if (NotePageInterface *page = em->page()) page->showInfo();
    toText(false);
  }
}

// Returns null when there is no note. Otherwise the menu deletes itself on closing, so the pointer
// must not be kept beyond that.
QMenu *ToolBar::openMenu() {
  const QList<ToolMenuItem> items = menuItems();
  if (items.isEmpty()) return nullptr;
  const apptheme::AppTheme t = themeOf(context_.theme);
  const QColor surface = t.colorScheme.surface;
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("toolMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QFont f = menu->font();
  f.setPixelSize(14);
  menu->setFont(f);
  popup_menu::style(menu, t, QStringLiteral("padding: 6px 16px 6px 8px;"));
  for (const ToolMenuItem &item : items) {
    QIcon icon;
    // A glyph number of 0 or more wins over a picture. With neither, the icon is painted: the
    // restore arrow for "recycle", the crossed bin for other values.
    if (item.glyph >= 0) icon = QIcon(toolGlyph(ToolGlyph(item.glyph), surface, 24, menu->devicePixelRatioF()));
    else if (!item.icon.isEmpty()) icon = tintedIcon(item.icon, surface, 24);
    else icon = paintedIcon(item.value == QLatin1String("recycle") ? PaintedIcon::restore : PaintedIcon::deleteForever,
                            surface, 24);
    QAction *a = menu->addAction(icon, item.caption);
    a->setData(item.value);
    // Copied for the lambda, because item refers into a list that is gone once this method
    // returns, while the menu is still open.
    const QString value = item.value;
    connectGuarded(a, &QAction::triggered, this, lcToolBar, "tool menu", [this, value] { handle(value); });
  }
  // popup() returns at once; the choice arrives later through the connected actions.
  menu->popup(more_->mapToGlobal(QPoint(0, 40)));
  return menu;
}

// ---- a background PDF ---------------------------------------------------------------

void ToolBar::insertFileAndShow() {
  const ConstEntityPtr n = note();
  if (!n) return;
  // The id is kept rather than the note, so that insertChosenFile() can tell whether the same note
  // is still open after the dialog.
  const QString id = n->id;
  file::askOpenFileName(QStringLiteral("选择PDF文件"), {QStringLiteral("pdf")}, this,
                        [this, id](std::optional<QString> path) {
                          if (!path) return;
                          guarded(lcToolBar, "background pdf", [&] { insertChosenFile(id, *path); });
                        });
}

void ToolBar::insertChosenFile(const QString &noteId, const QString &path) {
  NoteMachine *store = context_.noteMachine;
  const ConstEntityPtr n = note();
  // The open note changed while the dialog was open: nothing to do.
  if (!store || !n || n->id != noteId) return;
  // Measured on the chosen file before copying, and handed on because the upload limit is checked
  // only after the copy.
  const qint64 size = QFileInfo(path).size();
  NoteServices::of(*store).storedFiles().saveFileAsync(
      path, size, this,
      [this, noteId, path, size](const QString &link, const QString &error) {
        guarded(lcToolBar, "background pdf copied", [&] { linkChosenFile(noteId, path, size, link, error); });
      },
      copyProgressToast(context_.toast, path.section(QLatin1Char('/'), -1)));
}

void ToolBar::linkChosenFile(const QString &noteId, const QString &path, qint64 size, const QString &link,
                             const QString &error) {
  NoteMachine *store = context_.noteMachine;
  if (!store) return;
  // Whole megabytes, rounded down: a file one byte short of 1025 MB counts as 1024 and passes the
  // check below, while one of exactly 1025 MB does not.
  const qint64 megabytes = size / 1024 / 1024;
  // The part after the last dot of the file name: "plan.v2.pdf" gives "pdf". A name without a dot
  // gives the whole name.
  const QString extension = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), -1);
  if (link.isEmpty()) {
    // Nothing was copied: the background stays as it was.
    if (context_.toast) context_.toast->error(QStringLiteral("插入PDF失败：") + error);
    return;
  }
  const QString bg = QStringLiteral("{FILE}/") + link;
  // A failed write is reported by the store; the change stays in memory.
  store->updateEntity(noteId, {.bgFilePath = bg});
  NoteServices::of(*store).sync().updateExtraApi(noteId, QStringLiteral("bgFilePath"), bg);
  if (context_.editorMachine) context_.editorMachine->backgroundInserted(noteId, bg);
  // The note is shown again only when it is still the open one.
  const ConstEntityPtr open = note();
  if (actions_ && open && open->id == noteId) actions_->reopen();
  // The background is set by now. From here on only the upload is decided, so returning early
  // leaves the PDF linked on this device.
  if (NoteServices::of(*store).sync().verifyCloud().value(QStringLiteral("status")) != QLatin1String("OK")) return;
  // Too large a file stays as the note's background; just its upload is skipped, with a warning.
  if (megabytes > 1024) {
    if (context_.toast) context_.toast->warning(QStringLiteral("大于1GB的文件暂不支持云同步哦"));
    return;
  }
  QPointer<NoteMachine> alive(store);
  // Captures the store, link and extension but not the bar, so the upload still runs if the bar is
  // gone by then. With the store as context object the call is dropped when the store is
  // destroyed.
  QTimer::singleShot(HomeActions::delays().step, store, [alive, link, extension] {
    if (alive) guarded(lcToolBar, "upload of a background pdf", [&] { NoteServices::of(*alive).sync().uploadFile(link, extension); });
  });
}
