/*
 * Shows draggable previews of shapes in wrapping rows. build() replaces the previews from types_
 * and theme_, then place() asks flowCells for the cells and fits each preview into its padded cell
 * with fittedBox. heightForWidth and sizeHint use the same flowCells, so the height reported for a
 * width matches the rows place() makes at it. types_ and cellSizes_ run in parallel: entry i of
 * one belongs to entry i of the other.
 */
#include "flow_editor/widget/draggable_menu.h"

#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/draggable_component.h"

#include <algorithm>

DraggableMenu::DraggableMenu(FlowPolicySet &policy, QWidget *parent, const menu::Theme &theme)
    : DraggableMenu(policy, FlowPolicySet::basicShapeTypes(),
                    std::vector<QSize>(size_t(FlowPolicySet::basicShapeTypes().size()), QSize(55, 30)), parent, theme) {}

DraggableMenu::DraggableMenu(FlowPolicySet &policy, QStringList types, std::vector<QSize> cellSizes, QWidget *parent,
                             const menu::Theme &theme)
    : QWidget(parent), policy_(&policy), types_(std::move(types)), cellSizes_(std::move(cellSizes)), theme_(theme) {
  setObjectName(QStringLiteral("draggableMenu"));
  setAttribute(Qt::WA_TranslucentBackground);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  build();
}

void DraggableMenu::setTheme(const menu::Theme &theme) {
  if (theme.fill == theme_.fill && theme.ink == theme_.ink) return;
  theme_ = theme;
  build();
}

void DraggableMenu::build() {
  // A preview may be the source of a drag in progress: it goes later.
  for (DraggableComponent *c : std::as_const(components_)) {
    // deleteLater leaves the old preview alive until control returns to the event loop; hidden, it
    // does not show among the new ones.
    c->hide();
    c->deleteLater();
  }
  components_.clear();
  if (!policy_) return;
  for (const QString &type : std::as_const(types_)) {
    components_ << new DraggableComponent(*policy_, menu::getComponentData(type, theme_), this);
  }
  place();
  // A child added to a parent already on screen stays hidden until shown; after place() it appears
  // in its cell at once.
  for (DraggableComponent *c : std::as_const(components_)) c->show();
}

DraggableComponent *DraggableMenu::component(const QString &type) const {
  for (DraggableComponent *c : components_)
    if (c->type() == type) return c;
  return nullptr;
}

std::vector<QRect> DraggableMenu::flowCells(const std::vector<QSize> &cells, int width) {
  std::vector<QRect> out;
  out.reserve(cells.size());
  int x = 0, y = 0, rowHeight = 0;
  for (const QSize &cell : cells) {
    // With x > 0 the first cell of a row never wraps, so an overwide one leaves no empty row
    // before it. Three 55 x 30 cells in width 112 land at (0, 0), (57, 0) and (0, 35).
    if (x > 0 && x + cell.width() > width) {
      x = 0;
      y += rowHeight + kRunSpacing;
      rowHeight = 0;
    }
    out.emplace_back(QPoint(x, y), cell);
    x += cell.width() + kSpacing;
    rowHeight = std::max(rowHeight, cell.height());
  }
  return out;
}

QRectF DraggableMenu::fittedBox(const QRectF &inner, QSizeF preview) {
  // Keeps a zero height out of the division below.
  if (preview.width() <= 0 || preview.height() <= 0 || inner.isEmpty()) return QRectF(inner.center(), QSizeF());
  const double ratio = preview.width() / preview.height();
  // Full width first, full height if that is too tall: a square preview in a 47 x 18 inner box
  // gives 47 x 47, then 18 x 18.
  QSizeF box(inner.width(), inner.width() / ratio);
  if (box.height() > inner.height()) box = QSizeF(inner.height() * ratio, inner.height());
  return QRectF(inner.center() - QPointF(box.width() / 2, box.height() / 2), box);
}

int DraggableMenu::heightForWidth(int width) const {
  int bottom = 0;
  // QRect::bottom() is y + height - 1, hence the 1 added.
  for (const QRect &r : flowCells(cellSizes_, width)) bottom = std::max(bottom, r.bottom() + 1);
  return bottom;
}

QSize DraggableMenu::sizeHint() const {
  // Two cells of the first size side by side.
  const int width = cellSizes_.empty() ? 0 : 2 * cellSizes_.front().width() + kSpacing;
  return {width, heightForWidth(width)};
}

void DraggableMenu::resizeEvent(QResizeEvent *) { place(); }

void DraggableMenu::place() {
  const std::vector<QRect> cells = flowCells(cellSizes_, width());
  for (qsizetype i = 0; i < components_.size() && size_t(i) < cells.size(); ++i) {
    const QRectF inner = QRectF(cells[size_t(i)]).marginsRemoved(kCellPadding.toMarginsF());
    components_[i]->setGeometry(fittedBox(inner, components_[i]->entry().size).toRect());
  }
}
