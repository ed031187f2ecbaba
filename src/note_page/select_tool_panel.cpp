/*
 * Builds a row of tool buttons from the tail of the tool list and passes a click on as the entry's
 * type string. entries_ and buttons_ are filled together and share one index, which drawIcons and
 * button rely on. Pictures are drawn late: setColors marks them stale, then redraws at once when
 * the bar is visible, or leaves it to the next showEvent.
 */
#include "note_page/select_tool_panel.h"

#include "base/guarded.h"
#include "note_page/panel_places.h"
#include "ui_kit/tool_entry_look.h"

#include <QLoggingCategory>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcSelectPanel, "note_page.select_panel", QtWarningMsg)

SelectToolPanel::SelectToolPanel(const QList<tools::ToolEntry> &entries, ToolCallback onTool, QWidget *parent)
    : PanelFrame(parent), entries_(entries.mid(panel_places::kSelectFirst)), onTool_(std::move(onTool)) {
  setObjectName(QStringLiteral("selectToolPanel"));
  setBoxSize({kWidth, kHeight});
  const QRect box = boxRect();
  int x = box.left() + 6;
  for (const tools::ToolEntry &e : std::as_const(entries_)) {
    auto *b = new QToolButton(this);
    b->setObjectName(QStringLiteral("select:") + e.type);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(panel_places::selectTooltip(e));
    b->setIconSize(QSize(20, 20));
    b->setGeometry(x, box.top() + (kHeight - kButton) / 2, kButton, kButton);
    // Nothing wraps or widens the box: starting 6 in, nine buttons end at 366 of 376, while a
    // tenth would end at 406.
    x += kButton;
    const QString type = e.type;
    connect(b, &QToolButton::clicked, this, guard(lcSelectPanel, "selection tool", [this, type] {
              if (onTool_) onTool_(type);
            }));
    buttons_ << b;
  }
}

void SelectToolPanel::setColors(const Colors &colors) {
  if (colors == colors_) return;
  colors_ = colors;
  setLook({.fill = colors.secondary, .border = colors.line, .shadow = colors.shadow, .radius = 6, .shadowDy = 2});
  // The bar is hidden until a selection is made: its pictures wait for it to show.
  iconsDrawn_ = false;
  if (isVisible()) drawIcons();
}

void SelectToolPanel::showEvent(QShowEvent *event) {
  // Comes before the base handler so the pictures are set by the time the bar appears.
  if (!iconsDrawn_) drawIcons();
  PanelFrame::showEvent(event);
}

void SelectToolPanel::drawIcons() {
  iconsDrawn_ = true;
  for (int i = 0; i < buttons_.size(); ++i) {
    const tools::ToolEntry &e = entries_[i];
    // An entry with a fixed colour keeps it under every theme; the others take the surface colour.
    const QColor own = tool_entry_look::fixedColor(e.type).value_or(colors_.surface);
    buttons_[i]->setIcon(QIcon(tool_entry_look::icon(e.type, e.icon, own, 20, devicePixelRatioF())));
  }
}

QStringList SelectToolPanel::tooltips() const {
  QStringList out;
  for (const QToolButton *b : buttons_) out << b->toolTip();
  return out;
}

QToolButton *SelectToolPanel::button(const QString &type) const {
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == type) return buttons_[i];
  return nullptr;
}
