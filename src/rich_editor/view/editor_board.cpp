/*
 * Ties a scroll area and the editor together in both directions: the editor reports height and
 * caret changes, and the board answers with its visible part and with scrolling. Changes of
 * content height or viewport size end in fitEditor(). The editor holds callbacks into the board,
 * so the destructor withdraws them.
 */
#include "rich_editor/view/editor_board.h"

#include "base/connect_guarded.h"
#include "rich_editor/view/editor_view.h"

#include <QScrollBar>

EditorBoard::EditorBoard(EditorView *editor, QWidget *parent) : QScrollArea(parent), editor_(editor) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidget(editor);
  connectGuarded(editor, &EditorView::contentHeightChanged, this, [this] { fitEditor(); });
  connectGuarded(editor, &EditorView::caretRectChanged, this, [this](const QRectF &r) { ensureVisible(r); });
  editor->setScrollHost(this, {[this] { return QRectF(editor_->mapFrom(viewport(), QPoint(0, 0)), viewport()->size()); },
                               [this](qreal dy) {
                                 QScrollBar *bar = verticalScrollBar();
                                 // The bar clamps to its range, so the move is read back: at 95 of
                                 // 100, a dy of 20 answers 5.
                                 const int before = bar->value();
                                 bar->setValue(before + int(std::round(dy)));
                                 return qreal(bar->value() - before);
                               }});
  fitEditor();
}

EditorBoard::~EditorBoard() {
  if (widget() == editor_) editor_->setScrollHost(nullptr, {});
}

void EditorBoard::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  fitEditor();
}

void EditorBoard::fitEditor() {
  const int w = viewport()->width();
  // Width goes first, because a new width wraps the text anew and so can change contentHeight().
  if (editor_->width() != w) editor_->resize(w, editor_->height());
  const int h = std::max(editor_->contentHeight(), viewport()->height());
  if (editor_->height() != h) editor_->resize(w, h);
}

void EditorBoard::ensureVisible(const QRectF &r, int margin) {
  const QRect rect = r.toAlignedRect();
  // The base class takes a point and margins; half the height covers the rectangle: 20 high with
  // margin 50 gives 60 around the centre.
  QScrollArea::ensureVisible(rect.center().x(), rect.center().y(), margin, rect.height() / 2 + margin);
}
