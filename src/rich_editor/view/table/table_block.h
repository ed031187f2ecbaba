// The table blocks of a text layer: the component builder that shows a
// TableNode as a TableComponent, and what the blocks need from the page that
// hosts the editor (the width a table may use, the cell focus, selecting a
// block). The builder hands the same widget new inputs at every build, so a
// block keeps its scroll position, edited cell and timers while it is shown.
#pragma once
#include "rich_editor/view/components.h"

#include <QObject>

class TableNode;

// What the page does for its tables.
class TableBlockHost {
public:
  virtual ~TableBlockHost() = default;
  // A cell of a table gained or lost the keyboard focus.
  virtual void setTableInputFocus(bool focused) = 0;
  // Selects the block as a whole (a tap on a cell of a table not selected).
  virtual void selectTableBlock(const QString &nodeId) = 0;
};

class TableBlocks : public QObject {
  Q_OBJECT
public:
  // Without a host the blocks keep the focus to themselves and select nothing.
  explicit TableBlocks(TableBlockHost *host = nullptr, QObject *parent = nullptr);

  // The width a table may use: the page's content width, less the outline
  // column while it shows, at most 900, less 40.
  static qreal widthFor(qreal contentWidth, bool outlineShown);
  qreal width() const { return width_; }
  void setWidth(qreal width);

  void setTableInputFocus(bool focused);
  void selectBlock(const QString &nodeId);

  // The builder of table blocks (none for other nodes), bound to these blocks.
  NodeComponentBuilder builder();

signals:
  void widthChanged(qreal width);

private:
  TableBlockHost *host_;
  qreal width_ = 860;
};

namespace table_node {
std::optional<ComponentView> tableNodeBuilder(const ComponentContext &context, TableBlocks *blocks);
}
