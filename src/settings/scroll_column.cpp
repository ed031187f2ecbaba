/*
 * Builds a scroll area around one centred column and colours the page behind it. make() returns
 * the pieces for the caller to fill, and applyTheme() needs the holder widget that make()
 * installs, so it runs after it.
 */
#include "settings/scroll_column.h"

#include "ui_kit/theme.h"
#include "ui_kit/thin_scroll_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace scroll_column {

Parts make(QWidget *page) {
  Parts parts;
  parts.scroll = new QScrollArea(page);
  parts.scroll->setFrameShape(QFrame::NoFrame);
  parts.scroll->setWidgetResizable(true);
  parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *holder = new QWidget;
  auto *centre = new QHBoxLayout(holder);
  centre->setContentsMargins(0, 10, 0, 10);
  // Equal stretches on both sides keep the column centred, while its own stretch of 0 leaves it at
  // its own width.
  centre->addStretch();
  parts.column = new QWidget(holder);
  parts.lines = new QVBoxLayout(parts.column);
  parts.lines->setContentsMargins(0, 0, 0, 0);
  parts.lines->setSpacing(0);
  centre->addWidget(parts.column, 0, Qt::AlignTop);
  centre->addStretch();
  parts.scroll->setWidget(holder);
  return parts;
}

void applyTheme(QWidget *page, QScrollArea *scroll, const apptheme::AppTheme &theme) {
  QPalette p = page->palette();
  p.setColor(QPalette::Window, theme.colorScheme.onSecondary);
  page->setPalette(p);
  // The viewport and the holder must not paint a background, or they would cover the Window colour
  // just set on the page; QScrollArea::setWidget() turned the holder's filling on.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->widget()->setAutoFillBackground(false);
  thin_scroll_bar::apply(scroll->verticalScrollBar(), theme.colorScheme.surface);
}

}  // namespace scroll_column
