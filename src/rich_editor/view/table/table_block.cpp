/*
 * Connects the text layer's component building to the table widget. For a table node the builder
 * packs node, selection and colours into a TableBlockContent, which later creates a TableComponent
 * or feeds the one already on screen. TableBlocks carries the shared width and passes focus and
 * selection requests to the host.
 */
#include "rich_editor/view/table/table_block.h"

#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/view/table/table_component.h"

#include <cmath>

namespace {
// The block's content: the inputs of one build and the widget they go to.
class TableBlockContent : public BoxContent {
public:
  explicit TableBlockContent(TableInputs inputs) : inputs_(std::move(inputs)) {}
  qreal heightForWidth(qreal) const override {
    // The height depends on the row count alone; without a node it is that of one row.
    return TableComponent::heightFor(inputs_.node ? int(inputs_.node->rows().size()) : 1);
  }
  QWidget *createWidget(QWidget *parent) override { return new TableComponent(inputs_, parent); }
  bool reuseWidget(QWidget *widget) override {
    auto *table = qobject_cast<TableComponent *>(widget);
    // A widget showing another node is refused, since its scroll position and edited cell belong
    // to that table.
    if (!table || table->inputs().node != inputs_.node) return false;
    table->setInputs(inputs_);
    return true;
  }

private:
  TableInputs inputs_;
};
}  // namespace

TableBlocks::TableBlocks(TableBlockHost *host, QObject *parent) : QObject(parent), host_(host) {}

qreal TableBlocks::widthFor(qreal contentWidth, bool outlineShown) {
  // A content width of 1000 with the outline gives min(765, 900) - 40 = 725.
  return std::min<qreal>(contentWidth - (outlineShown ? 235 : 0), 900) - 40;
}

void TableBlocks::setWidth(qreal width) {
  // NaN differs from itself, so the comparison alone would let it through.
  if (!std::isfinite(width) || width == width_) return;
  width_ = width;
  emit widthChanged(width_);
}

void TableBlocks::setTableInputFocus(bool focused) {
  if (host_) host_->setTableInputFocus(focused);
}

void TableBlocks::selectBlock(const QString &nodeId) {
  if (host_) host_->selectTableBlock(nodeId);
}

NodeComponentBuilder TableBlocks::builder() {
  // The builder may outlive this object; it then passes a null pointer, and the tables use their
  // default width.
  QPointer<TableBlocks> self(this);
  return [self](const ComponentContext &c) { return table_node::tableNodeBuilder(c, self.data()); };
}

namespace table_node {
std::optional<ComponentView> tableNodeBuilder(const ComponentContext &c, TableBlocks *blocks) {
  auto node = std::dynamic_pointer_cast<TableNode>(c.documentNode);
  if (!node) return std::nullopt;
  // Repaired before the content is made, because the height is counted from the node's rows.
  node->repairShape();
  ComponentView v;
  v.kind = ComponentKind::box;
  v.selected = c.nodeSelection.has_value();
  if (c.extensions && c.extensions->selectionStyles) {
    v.selectionColor = c.extensions->selectionStyles->selectionColor;
  }
  TableInputs inputs;
  inputs.node = node;
  inputs.selected = v.selected;
  inputs.selectionColor = v.selectionColor;
  if (c.extensions && c.extensions->selectionStyles) inputs.caretColor = c.extensions->selectionStyles->caretColor;
  inputs.blocks = blocks;
  v.content = std::make_shared<TableBlockContent>(std::move(inputs));
  return v;
}
}  // namespace table_node
