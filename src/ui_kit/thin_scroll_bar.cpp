/*
 * Styles a vertical scroll bar through a style sheet whose handle colour is derived from the given
 * text colour.
 */
#include "ui_kit/thin_scroll_bar.h"

#include <QScrollBar>

namespace thin_scroll_bar {

void apply(QScrollBar *bar, const QColor &text) {
  if (!bar) return;
  // The text colour's own alpha is replaced by 70 of 255, about 27 %; HexArgb below keeps it, so
  // black becomes "#46000000".
  const QColor handle(text.red(), text.green(), text.blue(), 70);
  bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 6px; background: transparent; }"
                                    "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                                    "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                                    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                         .arg(handle.name(QColor::HexArgb)));
}

}  // namespace thin_scroll_bar
