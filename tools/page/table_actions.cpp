/*
 * Operates the first table block through window clicks and describes the block nodes as JSON.
 * clickCell and useTool get the table from firstTable, turn a widget point into a window click
 * with clickOn, then poll with waitFor for the focus, selection or menu the click should bring.
 * blocks reads the same components and layout but clicks nothing.
 */
#include "table_actions.h"

#include "media_actions.h"
#include "page_actions.h"

#include "rich_editor/core/block_traits.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/table/contextual_menu.h"
#include "rich_editor/view/table/table_component.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

namespace table_actions {
namespace {

using page_actions::waitFor;

// The first table block's widget, laid out.
TableComponent *firstTable(RichEditor &editor) {
  for (const DocumentNodePtr &node : editor.documentEditor().document().nodes()) {
    if (!dynamic_cast<TableNode *>(node.get())) continue;
    // The layout calls come before the widget search, so that the component is looked for in an
    // up-to-date layout.
    editor.documentLayout().componentState(node->id());
    editor.documentLayout().ensureLayout();
    for (TableComponent *t : editor.findChildren<TableComponent *>())
      if (t->nodeId() == node->id()) return t;
    // The search ends at the document's first table even when it has no widget; a second table is
    // never used in its place.
    return nullptr;
  }
  return nullptr;
}

// A click at a widget's point, through the real window that shows it.
std::optional<QString> clickOn(QWidget *widget, QPointF point, const char *what) {
  QWidget *window = nullptr;
  // The point becomes a rectangle of whole pixels whose top left corner is clicked: (10.5, 4)
  // gives x from 10 to 12, so the click lands at (10, 4) before the shift to window coordinates.
  const QRect r = ContextualMenu::rectInWindow(widget, QRectF(point, QSizeF(1, 1)).toAlignedRect(), &window);
  if (!window || !window->windowHandle()) return QStringLiteral("no window shows the %1").arg(what);
  if (!window->rect().contains(r.topLeft())) return QStringLiteral("the %1 is not in the window").arg(what);
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, r.topLeft());
  return std::nullopt;
}

}  // namespace

std::optional<QString> clickCell(RichEditor &editor, int row, int column) {
  TableComponent *table = firstTable(editor);
  if (!table) return QStringLiteral("no table block");
  Editable *grid = table->editor();
  // Both indexes count from 0: a table of 3 rows takes rows 0 to 2.
  if (row < 0 || row >= grid->rowCount() || column < 0 || column >= grid->columnCount())
    return QStringLiteral("no cell %1,%2 in the table").arg(row).arg(column);
  const QRectF cell = grid->cellRect(row, column);
  // The cell's rectangle is in grid coordinates, so a centre outside the grid's own rectangle
  // cannot be clicked.
  if (!QRectF(grid->rect()).contains(cell.center())) return QStringLiteral("cell %1,%2 is scrolled out").arg(row).arg(column);
  if (auto error = clickOn(grid, cell.center(), "cell")) return error;
  // field() is read again on each poll, as it may be null until the click has been handled.
  if (!waitFor([&] { return grid->field() && grid->field()->hasFocus(); }))
    return QStringLiteral("the field of cell %1,%2 did not take the focus").arg(row).arg(column);
  return std::nullopt;
}

std::optional<QString> useTool(RichEditor &editor, const QString &kind, int index, const QString &tooltip) {
  TableComponent *table = firstTable(editor);
  if (!table) return QStringLiteral("no table block");
  // An already selected table is not clicked again; otherwise the selection must have arrived
  // before a tool strip is used.
  if (!table->inputs().selected) {
    // The frame at the left of the grid.
    if (auto error = clickOn(table, QPointF(TableComponent::kInsetX / 2, table->height() / 2.0), "table frame"))
      return error;
    if (!waitFor([&] { return table->inputs().selected; })) return QStringLiteral("the table block was not selected");
  }
  Editable *grid = table->editor();
  QRectF tool;
  // Columns allow one index more than rows, for the alignment tool: with 3 columns and 2 rows,
  // "col" takes 0 to 3 and "row" 0 to 1.
  if (kind == QLatin1String("col") && index >= 0 && index <= grid->columnCount()) tool = grid->columnToolRect(index);
  else if (kind == QLatin1String("row") && index >= 0 && index < grid->rowCount()) tool = grid->rowToolRect(index);
  else return QStringLiteral("no %1 tool %2").arg(kind).arg(index);
  if (auto error = clickOn(grid, tool.center(), "tool strip")) return error;
  if (!waitFor([&] { return grid->openMenu() && grid->openMenu()->isVisible(); })) return QStringLiteral("no menu opened");
  // A QPointer turns null when the menu is destroyed, which is what the wait after the entry's
  // click looks for; a plain pointer would dangle there.
  QPointer<ContextualMenu> menu = grid->openMenu();
  for (int i = 0; i < menu->count(); ++i) {
    if (menu->tooltipAt(i) != tooltip) continue;
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->cellRect(i).center());
    waitFor([&] { return !menu; });
    return std::nullopt;
  }
  // Closes the menu when no tooltip matched, so that it does not stay open over the next action.
  menu->dismiss();
  return QStringLiteral("no menu entry \"%1\"").arg(tooltip);
}

std::vector<DocumentNodePtr> blockNodes(RichEditor &editor) {
  std::vector<DocumentNodePtr> out;
  for (const DocumentNodePtr &node : editor.documentEditor().document().nodes()) {
    if (blockTraitsOf(*node)) out.push_back(node);
  }
  return out;
}

OJson blocks(RichEditor &editor) {
  OJson out = OJson::array();
  editor.documentLayout().ensureLayout();
  for (const DocumentNodePtr &node : blockNodes(editor)) {
    const DocumentNode *n = node.get();
    OJson entry = OJson::object();
    if (auto *t = dynamic_cast<const TableNode *>(n)) {
      entry["kind"] = "table";
      entry["rows"] = t->rows().size();
      // The column count is that of the first row, and 0 for a table without rows.
      entry["cols"] = t->rows().isEmpty() ? 0 : t->rows().first().size();
      entry["header"] = t->hasHeader();
      TableComponent *shown = nullptr;
      for (TableComponent *c : editor.findChildren<TableComponent *>())
        if (c->nodeId() == n->id()) shown = c;
      // A table that has no widget is still listed, as not selected and with a cell width of 0.
      entry["selected"] = shown && shown->inputs().selected;
      entry["cellWidth"] = shown ? shown->sizes().cellWidth : 0.0;
    } else if (dynamic_cast<const HorizontalRuleNode *>(n)) {
      entry["kind"] = "rule";
    } else {
      media_actions::describe(editor, *n, entry);
    }
    // A node for which the layout has no rectangle gets no "rect" key. Otherwise the rectangle
    // goes from layout to editor coordinates, is widened to whole pixels and is then moved into
    // window coordinates.
    if (auto r = editor.documentLayout().componentRectInLayout(n->id())) {
      const QRect inEditor = QRectF(editor.fromLayout(r->topLeft()), r->size()).toAlignedRect();
      const QRect w = ContextualMenu::rectInWindow(&editor, inEditor);
      entry["rect"] = {w.x(), w.y(), w.width(), w.height()};
    }
    out.push_back(std::move(entry));
  }
  return out;
}
}  // namespace table_actions
