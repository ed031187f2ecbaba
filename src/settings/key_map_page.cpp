/*
 * Builds the shortcut list as a scrolling column: a heading row, one row for each entry of
 * keymap::entries(), and a stretch that keeps them at the top. The constructor keeps pointers to
 * the rows, and applyTheme() passes new colours through them.
 */
#include "settings/key_map_page.h"

#include "settings/key_map_row.h"
#include "settings/scroll_column.h"
#include "ui_kit/theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace keymap {
QList<tools::ToolEntry> entries() {
  QList<tools::ToolEntry> list = tools::toolList();
  // The empty fourth field is the markdown form; KeyMapRow leaves that part out when it is empty.
  list.append({QStringLiteral("undo"), QStringLiteral("assets/images/undo-b.png"), QStringLiteral("Ctrl + Z"),
               QString(), QStringLiteral("撤回")});
  list.append({QStringLiteral("redo"), QStringLiteral("assets/images/redo-b.png"),
               QStringLiteral("Ctrl + Shift + Z"), QString(), QStringLiteral("重做")});
  return list;
}
}  // namespace keymap

KeyMapPage::KeyMapPage(const AppContext &context, bool isMobile, QWidget *parent)
    : PageScaffold(context, QStringLiteral("快捷键和Markdown语法"), AdaptiveAppBar::Options{.tightBack = true}, parent),
      isMobile_(isMobile) {
  setObjectName(QStringLiteral("keyMapPage"));
  body()->setContentsMargins(0, 0, 0, 0);
  const QColor main = themeOf(context.theme).colorScheme.surface;

  const scroll_column::Parts parts = scroll_column::make(this);
  scroll_ = parts.scroll;
  QWidget *column = parts.column;
  QVBoxLayout *lines = parts.lines;
  header_ = new KeyMapRow(main, column);
  lines->addWidget(header_);
  for (const tools::ToolEntry &entry : keymap::entries()) {
    auto *row = new KeyMapRow(entry, main, column);
    rows_ << row;
    lines->addWidget(row);
  }
  lines->addStretch();
  body()->addWidget(scroll_);
  // Runs last because it needs the scroll area and the rows. The class name is spelled out since
  // virtual calls in a constructor do not reach a subclass.
  KeyMapPage::applyTheme();
}

void KeyMapPage::applyTheme() {
  PageScaffold::applyTheme();
  // scroll_ is set before header_, so a header also guarantees the scroll area used below.
  if (!header_) return;
  const apptheme::AppTheme theme = themeOf(context().theme);
  scroll_column::applyTheme(this, scroll_, theme);
  QColor line = theme.colorScheme.surface;
  // The separators are the main colour at 8 percent opacity.
  line.setAlphaF(0.08);
  header_->setMainColor(theme.colorScheme.surface);
  header_->setLineColor(line);
  for (KeyMapRow *row : std::as_const(rows_)) {
    row->setMainColor(theme.colorScheme.surface);
    row->setLineColor(line);
  }
}
