#include "rich_editor/view/default_document_layout.h"

#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/view/caret.h"
#include "rich_editor/view/default_document_layout_row.h"

#include "base/connect_guarded.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <unordered_map>

namespace {
bool isOrderedItem(const DocumentNode *node) {
  return node && typeid(*node) == typeid(ListItemNode) &&
         static_cast<const ListItemNode *>(node)->type() == ListItemType::ordered;
}

// The text's width in font sizes (a wide character 1, others 0.52) and its line breaks.
void measureText(const QString &text, float &advance, int &breaks) {
  const auto *u = reinterpret_cast<const char16_t *>(text.constData());
  const int n = int(text.size());
  int wide = 0, lines = 0, i = 0;
#if defined(__GNUC__)
  // Eight code units at a time (a long note's rows are all measured when it opens), counted
  // in lanes that are added up before they can overflow.
  typedef std::uint16_t Units __attribute__((vector_size(16)));
  typedef std::int16_t Counts __attribute__((vector_size(16)));
  while (n - i >= 8) {
    Counts w = {}, l = {};
    const int stop = i + std::min((n - i) / 8, 32767) * 8;
    for (; i < stop; i += 8) {
      Units c;
      std::memcpy(&c, u + i, sizeof c);
      w += c >= 0x2E80;  // -1 in each lane where it holds
      l += c == u'\n';
    }
    for (int k = 0; k < 8; ++k) {
      wide -= w[k];
      lines -= l[k];
    }
  }
#endif
  for (; i < n; ++i) {
    wide += u[i] >= 0x2E80;
    lines += u[i] == u'\n';
  }
  breaks = lines;
  advance = float(wide) + float(n - wide - lines) * 0.52f;
}
}  // namespace

DefaultDocumentLayout::DefaultDocumentLayout(QWidget *host)
    : host_(host), caret_(std::make_unique<CaretBlinkController>()), layingTimer_(std::make_unique<QTimer>()) {
  layingTimer_->setSingleShot(true);
  layingTimer_->setInterval(0);
  connectGuarded(layingTimer_.get(), &QTimer::timeout, layingTimer_.get(), lcEditorLayout, "long text laid out",
                 [this] { layOutMoreRows(); });
  extensions_.textStyles = defaultStyleBuilder(theme_);
  extensions_.selectionStyles = SelectionStyle();
  builders_ = defaultComponentBuilders();
  caret_->addListener([this] {
    if (lastCaret_) {
      requestRepaint(lastCaret_->adjusted(-2, -2, 2, 2));
      flushRepaint();
    }
  });
}

DefaultDocumentLayout::~DefaultDocumentLayout() {
  for (auto &row : rows_) detachRow(*row);
  if (document_) document_->removeListener(documentListener_);
}

void DefaultDocumentLayout::detachRow(Row &row) const {
  row.node.reset();
  if (row.state()) --realizedCount_;
  if (row.state() && row.state()->widget()) std::erase(widgetRows_, &row);
  std::erase(selectedRows_, &row);
  row.setState(nullptr);
}

// A change is brought in at the next query or paint; the host is asked to do
// it soon, so that the repaint it asks for covers only what changed.
void DefaultDocumentLayout::remeasureWidgetRows() {
  for (Row *row : widgetRows_) {
    if (!row->dirty) changedKeys_.append(row->node->key());
    row->dirty = true;
  }
  markDirty();
}

void DefaultDocumentLayout::markDirty() {
  needsSync_ = true;
  if (!host_ || syncQueued_) return;
  syncQueued_ = true;
  QMetaObject::invokeMethod(
      host_,
      [this] {
        syncQueued_ = false;
        ensureLayout();
        flushRepaint();
      },
      Qt::QueuedConnection);
}

void DefaultDocumentLayout::markAllForRepaint() {
  needsSync_ = true;
  requestRepaint(QRectF(0, 0, width_, std::max(contentHeight_, qreal(1e7))));
  flushRepaint();
}

void DefaultDocumentLayout::requestRepaint(const QRectF &layoutRect) const {
  if (layoutRect.isEmpty()) return;
  pendingRepaint_ = pendingRepaint_.isNull() ? layoutRect : pendingRepaint_.united(layoutRect);
}

void DefaultDocumentLayout::flushRepaint() const {
  if (pendingRepaint_.isNull()) return;
  const QRectF r = pendingRepaint_;
  pendingRepaint_ = QRectF();
  if (repaint_) repaint_(r.translated(origin_));
}

void DefaultDocumentLayout::setDocument(MutableDocumentPtr document) {
  if (document == document_) return;
  for (auto &row : rows_) detachRow(*row);
  rows_.clear();
  changedKeys_.clear();
  if (document_) document_->removeListener(documentListener_);
  document_ = std::move(document);
  // A node's change comes through the document: its row is built again.
  if (document_) documentListener_ = document_->addListener([this] {
    if (document_->structureRevision() != seenStructure_) structureChanged_ = true;
    if (const DocumentNode *node = document_->changingNode())
      if (Row *row = rowOfKey(node->key()); row && row->node.get() == node && !row->dirty) {
        changedKeys_.append(node->key());
        row->dirty = true;
      }
    markDirty();
  });
  rebuildAll_ = true;
  structureChanged_ = true;
  topsValidTo_ = 0;
  markAllForRepaint();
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
  sketches_.clear();
  rebuildAll_ = true;
  markAllForRepaint();
  markDirty();
}

void DefaultDocumentLayout::setExtensions(LayoutExtensions extensions) {
  extensions_ = std::move(extensions);
  sketches_.clear();
  rebuildAll_ = true;
  markAllForRepaint();
  markDirty();
}

void DefaultDocumentLayout::setTheme(const EditorTheme &theme) {
  theme_ = theme;
  markAllForRepaint();
}

void DefaultDocumentLayout::setGeometry(QPointF origin, qreal width) {
  if (origin == origin_ && width == width_) return;
  origin_ = origin;
  width_ = width;
  topsValidTo_ = 0;
  markAllForRepaint();
  markDirty();
}

void DefaultDocumentLayout::ensureLayout() const {
  if (!needsSync_ || inSync_) return;
  sync();
}

qreal DefaultDocumentLayout::componentWidth() const { return std::max<qreal>(1, width_ - kGutter); }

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

// Matches the rows to the node list: the unchanged head and tail are kept as
// they are, the rows between are found again by id or made anew.
void DefaultDocumentLayout::syncStructure() const {
  static const QList<DocumentNodePtr> kNoNodes;
  const QList<DocumentNodePtr> &nodes = document_ ? document_->nodes() : kNoNodes;
  seenStructure_ = document_ ? document_->structureRevision() : 0;
  structureChanged_ = false;
  const int n = int(nodes.size()), m = int(rows_.size());
  int head = 0;
  while (head < std::min(n, m) && rows_[head]->node == nodes[head]) ++head;
  int tail = 0;
  while (tail < std::min(n, m) - head && rows_[m - 1 - tail]->node == nodes[n - 1 - tail]) ++tail;
  if (head == n && head == m) return;

  struct KeyHash {
    size_t operator()(const QUuid &key) const { return qHash(key); }
  };
  std::unordered_map<QUuid, std::unique_ptr<Row>, KeyHash> old;
  old.reserve(m - head - tail);
  for (int i = head; i < m - tail; ++i) old.emplace(rows_[i]->node->key(), std::move(rows_[i]));
  std::vector<std::unique_ptr<Row>> middle;
  // The rows of a first sync are made in place: no list of them is made and dropped.
  std::vector<std::unique_ptr<Row>> &made = m == 0 ? rows_ : middle;
  made.reserve(n - head - tail);
  for (int i = head; i < n - tail; ++i) {
    const DocumentNodePtr &node = nodes[i];
    std::unique_ptr<Row> row;
    auto it = old.find(node->key());
    if (it != old.end()) {
      row = std::move(it->second);
      old.erase(it);
    } else {
      row = std::make_unique<Row>();
    }
    if (row->node != node) {
      row->node = node;
      row->dirty = true;
    }
    made.push_back(std::move(row));
  }
  for (auto &entry : old) detachRow(*entry.second);
  if (m > 0) {
    rows_.erase(rows_.begin() + head, rows_.begin() + (m - tail));
    rows_.insert(rows_.begin() + head, std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
  }
  for (int i = head; i < n; ++i) rows_[i]->index = i;
  // The changed stretch and the row after it (its neighbour changed) are looked at again.
  restyleFrom_ = restyleFrom_ < 0 ? head : std::min(restyleFrom_, head);
  restyleTo_ = std::max(restyleTo_, n - tail + 1);
  invalidateTops(std::max(0, head - 1));
  const qreal from = head < n ? rows_[std::max(0, head - 1)]->top : (n ? rows_[n - 1]->top : 0);
  requestRepaint(QRectF(0, from, width_, std::max(contentHeight_, qreal(1e7)) - from));
}

// Builds the row's component view again when its node, selection share or
// neighbour (`neighbourChanged`: the node before it may be another, or changed) changed.
// Answers whether it did.
bool DefaultDocumentLayout::rebuildRow(int i, int first, int last, int baseIndex, int extentIndex,
                                       bool neighbourChanged) const {
  Row &row = *rows_[i];
  auto sel = computeNodeSelection(i, first, last, baseIndex, extentIndex);
  const bool hasExtent = sel && sel->hasExtent;
  bool need = rebuildAll_ || row.dirty || !row.built || sel != row.selection() || hasExtent != row.hasExtent ||
              (hasExtent && showCaret_ != row.showCaret);
  // An ordered item's number depends on the items before it.
  if (!need && neighbourChanged) need = isOrderedItem(row.node.get());
  if (!need) return false;

  const bool contentChanged = row.dirty || rebuildAll_ || !row.built;
  row.estimateBase = 0;
  // A row not on show of a sort met before is estimated from its text alone.
  Sketch *sketch = row.state() ? nullptr : sketchFor(*row.node);
  const bool sketched = sketch && sketch->kind != ComponentKind::unknown;
  std::optional<ComponentView> view;
  if (!sketched) {
    ComponentContext context{host_, document_.get(), row.node, showCaret_, sel, &extensions_};
    for (const auto &builder : builders_) {
      view = builder(context);
      if (view) break;
    }
  }
  const qreal oldTop = row.top, oldHeight = row.height;
  qreal kept = 0;
  const bool wasShown = row.shown;
  const ComponentKind oldKind = row.kind;
  bool estimated = false;
  if (sketched) {
    row.shown = true;
    row.kind = sketch->kind;
    row.setView(nullptr);
    if (contentChanged || row.kind != oldKind) {
      Row::Estimate e = sketch->estimate;
      measureText(static_cast<const TextNode &>(*row.node).text()->text(), e.advance, e.breaks);
      row.setEstimate(e, estimateBases_);
      row.height = estimateHeight(row);
      row.heightWidth = componentWidth();
      row.measured = false;
      estimated = true;
    }
  } else if (!view) {
    qCInfo(lcEditorLayout) << "Failed to build component for node:" << row.node->describe();
    if (row.state()) {
      --realizedCount_;
      if (row.state()->widget()) std::erase(widgetRows_, &row);
    }
    row.setState(nullptr);
    row.setView(nullptr);
    row.shown = false;
  } else {
    row.shown = true;
    row.kind = view->kind;
    if (row.state() && row.state()->canUpdate(*view)) {
      row.state()->update(std::move(*view), contentChanged);
      if (host_) {
        const bool had = row.state()->widget();
        row.state()->ensureWidget(host_);
        if (!had && row.state()->widget()) {
          widgetRows_.push_back(&row);
          invalidateTops(i);  // a new widget is placed with the tops
        }
      }
      // A row on show is laid out again at once.
      const qreal w = componentWidth();
      if (row.state()->needsLayout(w)) {
        row.state()->layout(w);
        ++layoutCount_;
        noteLaying(row);
        // Typing with a caret: what the layout kept stays painted.
        auto caretOnly = [](const std::optional<DocumentNodeSelection> &s) {
          return !s || (s->selection.isText() && s->selection.isCollapsed());
        };
        if (caretOnly(row.selection()) && caretOnly(sel)) kept = row.state()->keptHeight();
      }
      row.height = std::max(kMinRowHeight, row.state()->height());
      row.heightWidth = w;
      row.measured = true;
    } else {
      if (row.state()) {
        --realizedCount_;
        if (row.state()->widget()) std::erase(widgetRows_, &row);
        row.setState(nullptr);
      }
      row.setView(std::make_unique<ComponentView>(std::move(*view)));
      if (contentChanged || row.kind != oldKind) {
        // The estimate is made again now, while the view is at hand: a text
        // view is not held until the tops are placed (a long note would hold
        // one per row at once).
        row.height = estimateHeight(row);
        row.heightWidth = componentWidth();
        row.measured = false;
        estimated = true;
        if (row.view()->isText()) {
          if (const auto estimate = row.estimate(estimateBases_); sketch && estimate) {
            sketch->kind = row.kind;
            sketch->estimate = *estimate;
          }
          row.setView(nullptr);
        }
      }
    }
  }
  row.dirty = false;
  row.built = true;
  row.setSelection(sel);
  row.hasExtent = hasExtent;
  row.showCaret = showCaret_;
  ++buildCount_;
  if (estimated || row.heightWidth < 0 || row.kind != oldKind || row.shown != wasShown) invalidateTops(i - 1);  // its height, the gap before
  else if (row.height != oldHeight) invalidateTops(row.state() && row.state()->widget() ? i : i + 1);  // a widget is resized there
  // A block widget in place paints itself; the layout paints nothing under it.
  const bool hostedInPlace = row.state() && row.state()->widget() && row.shown == wasShown && row.kind == oldKind &&
                             row.height == oldHeight && row.top == oldTop;
  if (!hostedInPlace)
    requestRepaint(QRectF(0, oldTop + kept, width_, std::max(oldHeight, row.height) + row.gap - kept));
  return true;
}

void DefaultDocumentLayout::sync() const {
  inSync_ = true;
  needsSync_ = false;
  if (structureChanged_ || (document_ && document_->structureRevision() != seenStructure_) ||
      (!document_ && !rows_.empty()))
    syncStructure();
  const int n = int(rows_.size());

  int baseIndex = -1, extentIndex = -1;
  if (selection_ && document_ && !dragging_) {
    baseIndex = document_->getNodeIndexById(selection_->base.nodeId);
    extentIndex = document_->getNodeIndexById(selection_->extent.nodeId);
  }
  const int first = std::min(baseIndex, extentIndex), last = std::max(baseIndex, extentIndex);

  // The rows to look at: changed nodes, the changed stretch of the list, the
  // rows that hold or held a share of the selection; everything after a
  // change of builders or styles.
  std::vector<int> look;
  if (rebuildAll_) {
    look.resize(n);
    for (int i = 0; i < n; ++i) look[i] = i;
  } else {
    for (const QUuid &key : std::as_const(changedKeys_))
      if (Row *row = rowOfKey(key)) look.push_back(row->index);
    for (Row *row : selectedRows_) look.push_back(row->index);
    if (first >= 0)
      for (int i = first; i <= last; ++i) look.push_back(i);
    if (restyleFrom_ >= 0)
      for (int i = restyleFrom_; i < std::min(n, restyleTo_); ++i) look.push_back(i);
    std::sort(look.begin(), look.end());
    look.erase(std::unique(look.begin(), look.end()), look.end());
  }
  changedKeys_.clear();
  // The rows whose node before may be another: those of the changed stretch of the list.
  const int restyleFrom = restyleFrom_, restyleTo = restyleTo_;
  restyleFrom_ = restyleTo_ = -1;
  int done = -1;
  for (int i : look) {
    if (i <= done || i >= n) continue;
    bool rebuilt = rebuildRow(i, first, last, baseIndex, extentIndex, i >= restyleFrom && i < restyleTo);
    done = i;
    // An ordered item's number follows its predecessors.
    for (int j = i + 1; rebuilt && j < n && isOrderedItem(rows_[j]->node.get()); ++j) {
      rebuilt = rebuildRow(j, first, last, baseIndex, extentIndex, true);
      done = j;
    }
  }
  selectedRows_.clear();
  for (int i = std::max(0, first); first >= 0 && i <= last && i < n; ++i)
    if (rows_[i]->selection()) selectedRows_.push_back(rows_[i].get());
  rebuildAll_ = false;
  inSync_ = false;
  updateCaret();
  if (!painting_) flushRepaint();
}

qreal DefaultDocumentLayout::gapAfter(int i) const {
  int next = i + 1;
  while (next < int(rows_.size()) && !rows_[next]->shown) ++next;
  if (next >= int(rows_.size())) return 8;
  const ComponentKind a = rows_[i]->kind, b = rows_[next]->kind;
  if ((a == ComponentKind::blockquote && b == ComponentKind::blockquote) ||
      (a == ComponentKind::code && b == ComponentKind::code))
    return 0;
  if (a == ComponentKind::blockquote || b == ComponentKind::blockquote) return 18;
  return 8;
}

void DefaultDocumentLayout::invalidateTops(int from) const { topsValidTo_ = std::min(topsValidTo_, std::max(0, from)); }

// The row's view as it was last built: the same node, selection share and caret.
std::unique_ptr<ComponentView> DefaultDocumentLayout::buildView(const Row &row) const {
  ComponentContext context{host_, document_.get(), row.node, row.showCaret, row.selection(), &extensions_};
  for (const auto &builder : builders_)
    if (auto view = builder(context)) return std::make_unique<ComponentView>(std::move(*view));
  return nullptr;
}

DefaultDocumentLayout::Sketch *DefaultDocumentLayout::sketchFor(const DocumentNode &node) const {
  Sketch key;
  key.type = &typeid(node);
  if (*key.type == typeid(ListItemNode)) {
    const auto &item = static_cast<const ListItemNode &>(node);
    // An ordered item's number depends on its neighbours; its builder sets it.
    if (item.type() == ListItemType::ordered) return nullptr;
    key.listType = int(item.type());
    key.indent = item.indent();
  } else if (*key.type == typeid(ParagraphNode)) {
    if (const auto type = static_cast<const ParagraphNode &>(node).blockType()) key.blockType = type->id();
  } else {
    return nullptr;
  }
  for (Sketch &sketch : sketches_)
    if (sketch.type == key.type && sketch.listType == key.listType && sketch.indent == key.indent &&
        sketch.blockType == key.blockType)
      return &sketch;
  return &sketches_.emplace_back(std::move(key));
}

// The height a row's text will take, from its length and font, until it is
// laid out. What a text row's estimate is made from is kept with the row, so
// that another width needs no view built again.
qreal DefaultDocumentLayout::estimateHeight(Row &row) const {
  std::optional<Row::Estimate> estimate = row.state() ? std::nullopt : row.estimate(estimateBases_);
  if (!estimate) {
    std::unique_ptr<ComponentView> built;
    const ComponentView *view = row.currentView();
    if (!view && row.shown) view = (built = buildView(row)).get();
    if (!view) return kMinRowHeight;
    if (!view->isText()) {
      if (view->kind == ComponentKind::horizontalRule) return kMinRowHeight;
      if (view->kind == ComponentKind::unknown) return 100;
      return std::max(kMinRowHeight, view->content ? view->content->heightForWidth(componentWidth()) : 0);
    }
    const TextStyleFunction &style = view->textLayoutStyle ? view->textLayoutStyle : view->textStyle;
    const QTextCharFormat base = style ? style(AttributionSet()) : text_style::Style().format();
    const qreal size = text_style::fontSize(base);
    const bool boxed = view->kind == ComponentKind::blockquote || view->kind == ComponentKind::code;
    Row::Estimate e{float(size), float(size * text_style::lineHeightFactor(base).value_or(1.35)),
                    float(TextComponent::gutterWidth(*view) + (boxed ? 20 : 4)), boxed ? 12.f : 0.f};
    measureText(view->text->text(), e.advance, e.breaks);
    row.setEstimate(e, estimateBases_);
    estimate = e;
  }
  const Row::Estimate &e = *estimate;
  const qreal textWidth = std::max<qreal>(e.size, componentWidth() - e.inset);
  const int lines = e.breaks + std::max(1, int(std::ceil(e.advance * e.size / textWidth)));
  // Whole pixels, as laid-out rows take: a row taking its real height moves what is below by whole pixels.
  return std::max(kMinRowHeight, std::round(lines * qreal(e.lineHeight) + e.padding));
}

// Tops of the rows from the first invalid one on; estimates replace heights
// made for another width. Moved rows are repainted.
void DefaultDocumentLayout::ensureTops() const {
  // The end of the last row counts as one more top: the content height.
  const int n = int(rows_.size());
  if (topsValidTo_ > n) return;
  const qreal width = componentWidth();
  int i = topsValidTo_;
  qreal y = i == 0 ? kTopSpace : rows_[i - 1]->top + rows_[i - 1]->height + rows_[i - 1]->gap;
  qreal movedFrom = -1;
  for (; i < n; ++i) {
    Row &row = *rows_[i];
    if (movedFrom < 0 && row.top != y) movedFrom = std::min(row.top, y);
    row.top = y;
    if (!row.shown) {
      row.height = row.gap = 0;
      continue;
    }
    if (row.heightWidth != float(width)) {
      row.height = estimateHeight(row);
      row.heightWidth = width;
      row.measured = false;
      if (!row.state() && row.view() && row.view()->isText()) row.setView(nullptr);
    }
    row.gap = gapAfter(i);
    y += row.height + row.gap;
  }
  topsValidTo_ = n + 1;
  const qreal height = y + kBottomSpace;
  if (movedFrom >= 0) requestRepaint(QRectF(0, movedFrom, width_, std::max(height, contentHeight_) - movedFrom));
  for (Row *row : widgetRows_)
    if (QWidget *w = row->state()->widget())
      w->setGeometry(row->state()->componentRect().translated(origin_ + QPointF(kGutter, row->top)).toAlignedRect());
  if (movedFrom >= 0) updateCaret();  // the caret's row may have moved
  if (height != contentHeight_) {
    contentHeight_ = height;
    notifyHeight();
  }
  if (!painting_) {
    flushRepaint();
    // Whole pixels only: the fractions add up over many rows.
    if (const qreal shift = std::round(pendingShift_); shift != 0 && anchorShift_) {
      pendingShift_ -= shift;
      anchorShift_(shift);
    }
  }
}

// The host hears of a new height outside painting (it may resize the view).
void DefaultDocumentLayout::notifyHeight() const {
  if (!heightChanged_) return;
  if (!painting_ || !host_) {
    if (contentHeight_ != notifiedHeight_) {
      notifiedHeight_ = contentHeight_;
      heightChanged_(contentHeight_);
    }
    return;
  }
  if (heightQueued_) return;
  heightQueued_ = true;
  QMetaObject::invokeMethod(
      host_,
      [this] {
        heightQueued_ = false;
        notifyHeight();
      },
      Qt::QueuedConnection);
}

void DefaultDocumentLayout::prepare() const {
  ensureLayout();
  ensureTops();
  // A short document is laid out whole: every answer stays true as others are asked.
  if (int(rows_.size()) > kEagerRows) return;
  bool changed = false;
  for (auto &row : rows_)
    if (!isFresh(*row)) {
      realize(*row);
      changed = true;
    }
  if (changed) ensureTops();
}

void DefaultDocumentLayout::realize(Row &row) const {
  if (!row.shown) return;
  const qreal width = componentWidth();
  if (!row.state()) {
    if (!row.view()) row.setView(buildView(row));
    if (!row.view()) return;
    row.setState(ComponentState::create(*row.view()));
    row.setView(nullptr);
    ++realizedCount_;
    if (host_) {
      row.state()->ensureWidget(host_);
      if (row.state()->widget()) {
        widgetRows_.push_back(&row);
        invalidateTops(row.index);  // a new widget is placed with the tops
      }
    }
  }
  if (row.state()->needsLayout(width)) {
    row.state()->layout(width);
    ++layoutCount_;
    noteLaying(row);
  }
  const qreal height = std::max(kMinRowHeight, row.state()->height());
  const bool wasMeasured = row.measured && row.heightWidth == float(width);
  row.measured = true;
  if (row.heightWidth == float(width) && height == row.height) return;
  const qreal delta = height - row.height;
  const bool aboveView = isAboveView(row);
  row.height = height;
  row.heightWidth = width;
  invalidateTops(row.state()->widget() ? row.index : row.index + 1);
  // What is on screen stays where it is when a row above it takes its real
  // height; the host scrolls once the tops are brought up to date.
  if (aboveView && !wasMeasured && delta != 0) pendingShift_ += delta;
}

// Whether the row, placed, ends above the part on screen (outside a paint).
bool DefaultDocumentLayout::isAboveView(const Row &row) const {
  return !painting_ && visibleTop_ && anchorShift_ && row.index < topsValidTo_ &&
         row.top + row.height + row.gap <= visibleTop_();
}

bool DefaultDocumentLayout::isFresh(const Row &row) const {
  return !row.shown || (row.state() && row.measured && row.heightWidth == float(componentWidth()) &&
                        !row.state()->needsLayout(componentWidth()));
}

DefaultDocumentLayout::Row *DefaultDocumentLayout::rowOfKey(const QUuid &key) const {
  if (document_) {
    const int i = document_->indexOfKey(key);
    if (i >= 0 && size_t(i) < rows_.size()) {
      Row *row = rows_[size_t(i)].get();
      if (row && row->node && row->node->key() == key) return row;
    }
  }
  for (const std::unique_ptr<Row> &row : rows_)
    if (row && row->node && row->node->key() == key) return row.get();
  return nullptr;
}

DefaultDocumentLayout::Row *DefaultDocumentLayout::realizedRow(const QString &nodeId) const {
  prepare();
  Row *row = rowOfKey(nodeKeyOf(nodeId));
  if (!row) return nullptr;
  if (!isFresh(*row)) {
    realize(*row);
    ensureTops();
  }
  return row;
}

qreal DefaultDocumentLayout::contentHeight() const {
  prepare();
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

// The row at a layout point, laid out; rows above it that change height move it.
DefaultDocumentLayout::Row *DefaultDocumentLayout::rowAtY(qreal y) const {
  prepare();
  for (int pass = 0; pass < 16; ++pass) {
    const int i = rowIndexAtY(y);
    if (i < 0) return nullptr;
    Row *row = rows_[i].get();
    if (!row->shown) return nullptr;
    if (isFresh(*row)) return y < row->top + row->height ? row : nullptr;
    realize(*row);
    ensureTops();
  }
  return nullptr;
}
