/*
 * Feeds the controller's layout numbers to the table blocks and passes cell focus and cell taps
 * back to it; the blocks get this object as their host and are owned by it.
 */
#include "note_page/page_tables.h"

#include "editor/editor_machine.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/edit_context.h"

PageTables::PageTables(EditorMachine *em) : em_(em), blocks_(std::make_unique<TableBlocks>(this)) { refresh(); }

PageTables::~PageTables() = default;

QList<NodeComponentBuilder> PageTables::builders() {
  QList<NodeComponentBuilder> list = defaultComponentBuilders();
  list.insert(1, blocks_->builder());
  return list;
}

void PageTables::refresh() { blocks_->setWidth(TableBlocks::widthFor(em_->geometry().contentWidth, em_->requests().isSearchBarShow)); }

void PageTables::setTableInputFocus(bool focused) { em_->reportTableFocus(focused); }

void PageTables::selectTableBlock(const QString &nodeId) {
  // Without an edit context there is no composer to hold the selection, so the tap is dropped.
  if (!em_->note().editContext) return;
  em_->note().editContext->composer().setSelection(DocumentSelection::collapsed({nodeId, BinaryNodePosition()}));
}
