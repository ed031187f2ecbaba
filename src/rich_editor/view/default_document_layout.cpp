#include "rich_editor/view/default_document_layout.h"

#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/view/caret.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <unordered_map>

namespace {
const QColor kLandingBar = QColor::fromRgba(0xFF52FF46);
constexpr qreal kDropStrip = 16;

bool isOrderedItem(const DocumentNode *node) {
  auto *item = dynamic_cast<const ListItemNode *>(node);
  return item && item->type() == ListItemType::ordered;
}
}  // namespace

struct DefaultDocumentLayout::Row {
  QString id;
  DocumentNodePtr node;
  Notifier::Handle listener = 0;
  std::unique_ptr<ComponentState> state;  // none when no builder answered
  bool dirty = true;
  bool built = false;
  bool rebuilt = false;
  std::optional<DocumentNodeSelection> selection;
  bool hasExtent = false;
  bool showCaret = false;
  const DocumentNode *prevNode = nullptr;
  qreal top = 0;
  qreal height = 0;
  qreal gap = 0;
};

DefaultDocumentLayout::DefaultDocumentLayout(QWidget *host)
    : host_(host), caret_(std::make_unique<CaretBlinkController>()) {
  extensions_.textStyles = defaultStyleBuilder(theme_);
  extensions_.selectionStyles = SelectionStyle();
  builders_ = defaultComponentBuilders();
  caret_->addListener([this] {
    if (lastCaret_) requestRepaint(lastCaret_->adjusted(-2, -2, 2, 2));
  });
}

DefaultDocumentLayout::~DefaultDocumentLayout() {
  for (auto &row : rows_) detachRow(*row);
  if (document_) document_->removeListener(documentListener_);
}

void DefaultDocumentLayout::detachRow(Row &row) const {
  if (row.node) row.node->removeListener(row.listener);
  row.node.reset();
  row.state.reset();
}

void DefaultDocumentLayout::markDirty() {
  needsSync_ = true;
  requestRepaint(QRectF(0, 0, width_, std::max(contentHeight_, qreal(1e7))));
}

void DefaultDocumentLayout::requestRepaint(const QRectF &layoutRect) const {
  if (repaint_) repaint_(layoutRect.translated(origin_));
}

void DefaultDocumentLayout::setDocument(MutableDocumentPtr document) {
  if (document == document_) return;
  for (auto &row : rows_) detachRow(*row);
  rows_.clear();
  rowsById_.clear();
  if (document_) document_->removeListener(documentListener_);
  document_ = std::move(document);
  if (document_) documentListener_ = document_->addListener([this] { markDirty(); });
  rebuildAll_ = true;
  markDirty();
}

void DefaultDocumentLayout::setSelection(const std::optional<DocumentSelection> &selection) {
  if (selection == selection_) return;
  selection_ = selection;
  markDirty();
}

void DefaultDocumentLayout::setShowCaret(bool show) {
  if (show == showCaret_) return;
  showCaret_ = show;
  markDirty();
}

void DefaultDocumentLayout::setComponentBuilders(QList<NodeComponentBuilder> builders) {
  builders_ = std::move(builders);
  rebuildAll_ = true;
  markDirty();
}

void DefaultDocumentLayout::setExtensions(LayoutExtensions extensions) {
  extensions_ = std::move(extensions);
  rebuildAll_ = true;
  markDirty();
}

void DefaultDocumentLayout::setTheme(const EditorTheme &theme) {
  theme_ = theme;
  markDirty();
}

void DefaultDocumentLayout::setGeometry(QPointF origin, qreal width) {
  if (origin == origin_ && width == width_) return;
  origin_ = origin;
  width_ = width;
  markDirty();
}

void DefaultDocumentLayout::ensureLayout() const {
  if (!needsSync_ || inSync_) return;
  sync();
}

std::optional<DocumentNodeSelection> DefaultDocumentLayout::computeNodeSelection(int index, int first, int last,
                                                                                 int baseIndex,
                                                                                 int extentIndex) const {
  if (!selection_ || baseIndex < 0 || extentIndex < 0 || index < first || index > last) return std::nullopt;
  const DocumentNode &node = *rows_[index]->node;
  const NodePosition &base = selection_->base.nodePosition;
  const NodePosition &extent = selection_->extent.nodePosition;
  try {
    if (baseIndex == extentIndex) return DocumentNodeSelection{node.id(), node.computeSelection(base, extent), true};
    const bool holdsBase = index == baseIndex;
    if (index == first) {
      auto sel = holdsBase ? node.computeSelection(base, node.endPosition())
                           : node.computeSelection(node.endPosition(), extent);
      return DocumentNodeSelection{node.id(), sel, !holdsBase};
    }
    if (index == last) {
      auto sel = node.computeSelection(node.beginningPosition(), holdsBase ? base : extent);
      return DocumentNodeSelection{node.id(), sel, !holdsBase};
    }
    return DocumentNodeSelection{node.id(), node.computeSelection(node.beginningPosition(), node.endPosition()), false};
  } catch (const std::exception &) {
    qCInfo(lcEditorLayout) << "selection does not fit node" << node.id();
    return std::nullopt;
  }
}

void DefaultDocumentLayout::sync() const {
  inSync_ = true;
  needsSync_ = false;
  static const QList<DocumentNodePtr> kNoNodes;
  const QList<DocumentNodePtr> &nodes = document_ ? document_->nodes() : kNoNodes;
  const int n = int(nodes.size());

  bool structure = int(rows_.size()) != n;
  for (int i = 0; !structure && i < n; ++i) structure = rows_[i]->node != nodes[i];
  if (structure) {
    std::unordered_map<QString, std::unique_ptr<Row>> old;
    old.reserve(rows_.size());
    for (auto &r : rows_) old.emplace(r->id, std::move(r));
    std::vector<std::unique_ptr<Row>> fresh;
    fresh.reserve(n);
    QHash<QString, Row *> map;
    map.reserve(n);
    for (const auto &node : nodes) {
      std::unique_ptr<Row> row;
      auto it = old.find(node->id());
      if (it != old.end()) {
        row = std::move(it->second);
        old.erase(it);
      } else {
        row = std::make_unique<Row>();
        row->id = node->id();
      }
      if (row->node != node) {
        if (row->node) row->node->removeListener(row->listener);
        row->node = node;
        Row *raw = row.get();
        row->listener = node->addListener([this, raw] {
          raw->dirty = true;
          const_cast<DefaultDocumentLayout *>(this)->markDirty();
        });
        row->dirty = true;
      }
      map.insert(row->id, row.get());
      fresh.push_back(std::move(row));
    }
    for (auto &entry : old) detachRow(*entry.second);
    rows_ = std::move(fresh);
    rowsById_ = std::move(map);
  }

  int baseIndex = -1, extentIndex = -1;
  if (selection_ && document_ && !dragging_) {
    baseIndex = document_->getNodeIndexById(selection_->base.nodeId);
    extentIndex = document_->getNodeIndexById(selection_->extent.nodeId);
  }
  const int first = std::min(baseIndex, extentIndex), last = std::max(baseIndex, extentIndex);

  for (int i = 0; i < n; ++i) {
    Row &row = *rows_[i];
    const DocumentNode *prev = i > 0 ? rows_[i - 1]->node.get() : nullptr;
    const bool prevRebuilt = i > 0 && rows_[i - 1]->rebuilt;
    row.rebuilt = false;
    auto sel = computeNodeSelection(i, first, last, baseIndex, extentIndex);
    const bool hasExtent = sel && sel->hasExtent;
    bool need = rebuildAll_ || row.dirty || !row.built || sel != row.selection || hasExtent != row.hasExtent ||
                (hasExtent && showCaret_ != row.showCaret);
    if (!need && (prev != row.prevNode || prevRebuilt)) need = isOrderedItem(row.node.get());
    row.prevNode = prev;
    if (!need) continue;

    const bool contentChanged = row.dirty || rebuildAll_;
    ComponentContext context{host_, document_.get(), row.node, showCaret_, sel, &extensions_};
    std::optional<ComponentView> view;
    for (const auto &builder : builders_) {
      view = builder(context);
      if (view) break;
    }
    if (!view) {
      qCInfo(lcEditorLayout) << "Failed to build component for node:" << row.node->describe();
      row.state.reset();
    } else if (row.state && row.state->canUpdate(*view)) {
      row.state->update(std::move(*view), contentChanged);
    } else {
      row.state = ComponentState::create(*view);
    }
    if (row.state && host_) row.state->ensureWidget(host_);
    row.dirty = false;
    row.built = true;
    row.rebuilt = true;
    row.selection = sel;
    row.hasExtent = hasExtent;
    row.showCaret = showCaret_;
    ++buildCount_;
  }
  rebuildAll_ = false;
  relayout();
  inSync_ = false;
  updateCaret();
}

qreal DefaultDocumentLayout::gapAfter(int i) const {
  int next = i + 1;
  while (next < int(rows_.size()) && !rows_[next]->state) ++next;
  if (next >= int(rows_.size())) return 8;
  const ComponentKind a = rows_[i]->state->kind(), b = rows_[next]->state->kind();
  if ((a == ComponentKind::blockquote && b == ComponentKind::blockquote) ||
      (a == ComponentKind::code && b == ComponentKind::code))
    return 0;
  if (a == ComponentKind::blockquote || b == ComponentKind::blockquote) return 18;
  return 8;
}

void DefaultDocumentLayout::relayout() const {
  const qreal componentWidth = std::max<qreal>(1, width_ - kGutter);
  qreal y = kTopSpace;
  for (int i = 0; i < int(rows_.size()); ++i) {
    Row &row = *rows_[i];
    row.top = y;
    if (!row.state) {
      row.height = row.gap = 0;
      continue;
    }
    if (row.state->needsLayout(componentWidth)) {
      row.state->layout(componentWidth);
      ++layoutCount_;
    }
    row.height = std::max(kMinRowHeight, row.state->height());
    row.gap = gapAfter(i);
    if (QWidget *w = row.state->widget())
      w->setGeometry(row.state->componentRect().translated(origin_ + QPointF(kGutter, y)).toAlignedRect());
    y += row.height + row.gap;
  }
  const qreal height = y + kBottomSpace;
  if (height != contentHeight_) {
    contentHeight_ = height;
    if (heightChanged_) heightChanged_(height);
  }
}

void DefaultDocumentLayout::updateCaret() const {
  std::optional<QRectF> rect;
  if (showCaret_ && selection_ && !dragging_) {
    if (Row *row = rowsById_.value(selection_->extent.nodeId); row && row->state)
      if (auto c = row->state->caretRect()) rect = c->translated(kGutter, row->top);
  }
  if (rect != lastCaret_) {
    if (lastCaret_) requestRepaint(lastCaret_->adjusted(-2, -2, 2, 2));
    lastCaret_ = rect;
    if (rect) {
      caret_->onCaretMoved();
      requestRepaint(rect->adjusted(-2, -2, 2, 2));
    }
  }
}

qreal DefaultDocumentLayout::contentHeight() const {
  ensureLayout();
  return contentHeight_;
}

int DefaultDocumentLayout::rowCount() const {
  ensureLayout();
  return int(rows_.size());
}

int DefaultDocumentLayout::rowIndexAtY(qreal y) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), y, [](qreal v, const auto &row) { return v < row->top; });
  return int(it - rows_.begin()) - 1;
}

DefaultDocumentLayout::Row *DefaultDocumentLayout::rowAtY(qreal y) const {
  const int i = rowIndexAtY(y);
  if (i < 0) return nullptr;
  Row *row = rows_[i].get();
  return row->state && y < row->top + row->height ? row : nullptr;
}

void DefaultDocumentLayout::paint(QPainter &painter, const QRectF &clip) const {
  ensureLayout();
  ComponentPaintContext context;
  context.theme = &theme_;
  context.caretVisible = caret_->isVisible();
  const bool dragging = dragging_;
  if (dragging && dropIndex_ == -1) painter.fillRect(QRectF(0, 0, width_, kTopSpace), kLandingBar);
  for (int i = std::max(0, rowIndexAtY(clip.top())); i < int(rows_.size()); ++i) {
    const Row &row = *rows_[i];
    if (row.top > clip.bottom()) break;
    if (!row.state) continue;
    if (row.top + row.height + row.gap < clip.top()) continue;
    painter.save();
    painter.translate(kGutter, row.top);
    context.clip = clip.translated(-kGutter, -row.top);
    row.state->paint(painter, context);
    painter.restore();
    if (dragging && dropIndex_ == i)
      painter.fillRect(QRectF(0, row.top + row.height, width_, row.gap), kLandingBar);
  }
  if (!dragging) {
    if (auto r = dragHandleRect(); r && r->intersects(clip))
      painter.drawPixmap(r->topLeft() + QPointF(0, 1), tintedPicture(QStringLiteral(":/assets/images/drag.png"), theme_.surface, 20));
    if (auto r = insertHintRect(); r && r->intersects(clip))
      painter.drawPixmap(r->topLeft() + QPointF(1, 2), tintedPicture(QStringLiteral(":/assets/images/add.png"), theme_.surface, 18));
  }
}

std::optional<QRectF> DefaultDocumentLayout::dragHandleRect() const {
  ensureLayout();
  if (!selection_ || dragging_) return std::nullopt;
  Row *row = rowsById_.value(selection_->base.nodeId);
  if (!row || !row->state) return std::nullopt;
  return QRectF(0, row->top + 2, 20, 22);
}

std::optional<QRectF> DefaultDocumentLayout::insertHintRect() const {
  auto r = dragHandleRect();
  if (!r) return r;
  return r->translated(20, 0);
}

std::optional<QRectF> DefaultDocumentLayout::rowRect(const QString &nodeId) const {
  ensureLayout();
  Row *row = rowsById_.value(nodeId);
  if (!row || !row->state) return std::nullopt;
  return QRectF(0, row->top, width_, row->height);
}

std::optional<QRectF> DefaultDocumentLayout::componentRectInLayout(const QString &nodeId) const {
  ensureLayout();
  Row *row = rowsById_.value(nodeId);
  if (!row || !row->state) return std::nullopt;
  return row->state->componentRect().translated(kGutter, row->top);
}

ComponentState *DefaultDocumentLayout::componentState(const QString &nodeId) const {
  ensureLayout();
  Row *row = rowsById_.value(nodeId);
  return row ? row->state.get() : nullptr;
}

std::optional<QString> DefaultDocumentLayout::nodeIdAtOffset(QPointF p) const {
  ensureLayout();
  Row *row = rowAtY(p.y());
  if (!row) return std::nullopt;
  return row->id;
}

std::optional<QRectF> DefaultDocumentLayout::caretRect() const {
  ensureLayout();
  return lastCaret_;
}

void DefaultDocumentLayout::setPreedit(const QString &nodeId, int offset, const QString &text, int cursor) {
  if (preeditNodeId_.isEmpty() && text.isEmpty()) return;
  if (!preeditNodeId_.isEmpty() && preeditNodeId_ != nodeId)
    if (auto *t = dynamic_cast<TextComponent *>(componentState(preeditNodeId_))) t->setPreedit(-1, {}, 0);
  preeditNodeId_ = text.isEmpty() ? QString() : nodeId;
  if (auto *t = dynamic_cast<TextComponent *>(componentState(nodeId))) t->setPreedit(offset, text, cursor);
  markDirty();
}

// ---- queries ----

std::optional<DocumentPosition> DefaultDocumentLayout::getDocumentPositionAtOffset(QPointF p) const {
  ensureLayout();
  Row *row = rowAtY(p.y());
  if (!row) return std::nullopt;
  DocumentComponent *component = row->state->documentComponent();
  if (!component) return std::nullopt;
  const QRectF box = row->state->componentRect().translated(kGutter, row->top);
  if (!(p.x() >= 0 && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom())) return std::nullopt;
  auto position = component->getPositionAtOffset(p - box.topLeft());
  if (!position) return std::nullopt;
  return DocumentPosition{row->id, *position};
}

std::optional<DocumentPosition> DefaultDocumentLayout::getDocumentPositionNearestToOffset(QPointF p) const {
  ensureLayout();
  return getDocumentPositionAtOffset(QPointF(std::clamp(p.x(), qreal(1), std::max<qreal>(1, width_ - 1)), p.y()));
}

std::optional<DocumentSelection> DefaultDocumentLayout::getDocumentSelectionInRegion(QPointF base,
                                                                                     QPointF extent) const {
  ensureLayout();
  const bool draggingDown = base.y() < extent.y();
  const QRectF region = QRectF(base, extent).normalized();
  std::optional<std::pair<QString, std::pair<NodePosition, NodePosition>>> top, bottom;
  for (int i = std::max(0, rowIndexAtY(region.top()) - 1); i < int(rows_.size()); ++i) {
    const Row &row = *rows_[i];
    if (row.top > region.bottom()) break;
    if (!row.state) continue;
    DocumentComponent *component = row.state->documentComponent();
    if (!component) continue;
    const QRectF box = row.state->componentRect().translated(kGutter, row.top);
    if (!(region.right() > box.left() && box.right() > region.left() && region.bottom() > box.top() &&
          box.bottom() > region.top()))
      continue;
    auto b = component->getPositionAtOffset(base - box.topLeft());
    auto e = component->getPositionAtOffset(extent - box.topLeft());
    if (!b || !e) continue;
    auto entry = std::make_pair(row.id, std::make_pair(*b, *e));
    if (!top) top = entry;
    bottom = entry;
  }
  if (!top) return std::nullopt;
  if (top->first == bottom->first)
    return DocumentSelection{{top->first, top->second.first}, {top->first, top->second.second}};
  if (draggingDown)
    return DocumentSelection{{top->first, top->second.first}, {bottom->first, bottom->second.second}};
  return DocumentSelection{{bottom->first, bottom->second.first}, {top->first, top->second.second}};
}

std::optional<QRectF> DefaultDocumentLayout::getRectForPosition(const DocumentPosition &position) const {
  ensureLayout();
  Row *row = rowsById_.value(position.nodeId);
  if (!row || !row->state || !row->state->documentComponent()) {
    qCInfo(lcEditorLayout) << "Could not find any component for node position:" << position.nodeId;
    return std::nullopt;
  }
  const QRectF box = row->state->componentRect().translated(kGutter, row->top);
  return row->state->documentComponent()->getRectForPosition(position.nodePosition).translated(box.topLeft());
}

DocumentComponent *DefaultDocumentLayout::getComponentByNodeId(const QString &nodeId) const {
  ensureLayout();
  Row *row = rowsById_.value(nodeId);
  if (!row) {
    qCInfo(lcEditorLayout) << "WARNING: could not find component for node ID:" << nodeId;
    return nullptr;
  }
  return row->state ? row->state->documentComponent() : nullptr;
}

std::optional<Qt::CursorShape> DefaultDocumentLayout::getDesiredCursorAtOffset(QPointF p) const {
  ensureLayout();
  Row *row = rowAtY(p.y());
  if (!row || !row->state->documentComponent()) return std::nullopt;
  const QRectF box = row->state->componentRect().translated(kGutter, row->top);
  if (!(p.x() >= 0 && p.x() < box.right() && p.y() >= box.top() && p.y() < box.bottom())) return std::nullopt;
  return row->state->documentComponent()->getDesiredCursorAtOffset(p - box.topLeft());
}

QPointF DefaultDocumentLayout::getDocumentOffsetFromAncestorOffset(QPointF ancestorOffset,
                                                                  const QObject *ancestor) const {
  const auto *widget = qobject_cast<const QWidget *>(ancestor);
  if (!widget || !host_) return ancestorOffset - origin_;
  return host_->mapFromGlobal(widget->mapToGlobal(ancestorOffset)) - origin_;
}

QPointF DefaultDocumentLayout::getGlobalOffsetFromDocumentOffset(QPointF layoutOffset) const {
  if (!host_) return layoutOffset + origin_;
  return host_->mapToGlobal(layoutOffset + origin_);
}

// ---- block drag ----

void DefaultDocumentLayout::startDrag(const QString &nodeId) {
  if (!document_) return;
  const int index = document_->getNodeIndexById(nodeId);
  if (index < 0) return;
  draggedNodeId_ = nodeId;
  dropIndex_ = index;
  dragging_ = true;
  markDirty();
}

std::optional<int> DefaultDocumentLayout::dropIndexAt(QPointF p) const {
  ensureLayout();
  if (!dragging_) return std::nullopt;
  if (!rows_.empty() && rows_[0]->state) {
    const Row &first = *rows_[0];
    if (p.y() >= first.top && p.y() < first.top + kDropStrip) return -1;
  }
  const int i = rowIndexAtY(p.y());
  if (i < 0 || !rows_[i]->state) return std::nullopt;
  const Row &row = *rows_[i];
  const qreal bottom = row.top + row.height;
  if (p.y() >= bottom - kDropStrip && p.y() < bottom) return i;
  return std::nullopt;
}

void DefaultDocumentLayout::setDropIndex(std::optional<int> index) {
  if (index == dropIndex_) return;
  dropIndex_ = index;
  requestRepaint(QRectF(0, 0, width_, contentHeight_));
}

bool DefaultDocumentLayout::endDrag(bool drop) {
  if (!dragging_) return false;
  dragging_ = false;
  markDirty();
  if (!drop || !dropIndex_ || !document_) return false;
  DocumentNodePtr dragged = document_->getNodeById(draggedNodeId_);
  if (!dragged) return false;
  if (*dropIndex_ == -1) {
    document_->deleteNode(*dragged);
    document_->insertNodeAt(0, dragged);
  } else {
    DocumentNodePtr target = document_->getNodeAt(*dropIndex_);
    if (!target || target->id() == dragged->id()) return false;
    document_->deleteNode(*dragged);
    document_->insertNodeAfter(*target, dragged);
  }
  if (moveCallback_) moveCallback_();
  return true;
}
