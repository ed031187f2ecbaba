// The note page's side of its table blocks: the width a table may use follows
// the controller's content width and the outline column; a focused cell sets
// the controller's table-focus flag (the text keys are then left to the
// cell); a tap on a cell of a table not selected selects the block through the
// controller's edit context.
#pragma once
#include "rich_editor/view/table/table_block.h"

class EditorMachine;

class PageTables : public TableBlockHost {
public:
  explicit PageTables(EditorMachine *em);
  ~PageTables() override;

  TableBlocks &blocks() { return *blocks_; }
  // The page's builders: the default ones with the table builder after the paragraph builder.
  QList<NodeComponentBuilder> builders();
  // Reads the width again (after the controller changed).
  void refresh();

  void setTableInputFocus(bool focused) override;
  void selectTableBlock(const QString &nodeId) override;

private:
  EditorMachine *em_;
  std::unique_ptr<TableBlocks> blocks_;
};
