#include "settings/key_map_page.h"

#include "settings/key_map_row.h"
#include "ui_kit/theme.h"
#include "ui_kit/thin_scroll_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace keymap {
QList<tools::ToolEntry> entries() {
  QList<tools::ToolEntry> list = tools::toolList();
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

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *holder = new QWidget;
  auto *centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 10, 0, 10);
  centre->addStretch();
  auto *column = new QWidget(holder);
  auto *lines = new QVBoxLayout(column);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  header_ = new KeyMapRow(main, column);
  lines->addWidget(header_);
  for (const tools::ToolEntry &entry : keymap::entries()) {
    auto *row = new KeyMapRow(entry, main, column);
    rows_ << row;
    lines->addWidget(row);
  }
  lines->addStretch();
  centre->addWidget(column, 0, Qt::AlignTop);
  centre->addStretch();
  scroll_->setWidget(holder);
  body()->addWidget(scroll_);
  KeyMapPage::applyTheme();
}

void KeyMapPage::applyTheme() {
  PageScaffold::applyTheme();
  if (!header_) return;
  const apptheme::AppTheme theme = themeOf(context().theme);
  QPalette p = palette();
  p.setColor(QPalette::Window, theme.colorScheme.onSecondary);
  setPalette(p);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->widget()->setAutoFillBackground(false);
  thin_scroll_bar::apply(scroll_->verticalScrollBar(), theme.colorScheme.surface);
  QColor line = theme.colorScheme.surface;
  line.setAlphaF(0.08);
  header_->setMainColor(theme.colorScheme.surface);
  header_->setLineColor(line);
  for (KeyMapRow *row : std::as_const(rows_)) {
    row->setMainColor(theme.colorScheme.surface);
    row->setLineColor(line);
  }
}
