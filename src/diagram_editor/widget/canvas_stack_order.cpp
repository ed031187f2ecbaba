// The canvas's stack order: the slots the display list paints in order, the
// lifted slots of a selection, and the area grid the entries are placed in.
#include "diagram_editor/widget/canvas_entries.h"

#include <algorithm>
#include <utility>

using namespace canvas_items;

// Sorting and the binary searches here both use this order. The id breaks ties between equal
// z-orders, so an entry has one definite place that lower_bound can find again.
bool DiagramEditorCanvas::stackedBelow(const ComponentEntry *a, const ComponentEntry *b) {
  if (a->zOrder != b->zOrder) return a->zOrder < b->zOrder;
  return a->data->id < b->data->id;
}

// Refills both sorted lists from the hashes, whose iteration order means nothing, then lays out
// the slots at once. The lists hold plain pointers; components_ and links_ own the entries.
void DiagramEditorCanvas::rebuildOrder() {
  std::vector<ComponentEntry *> &sorted = sortedComponents_;
  sorted.clear();
  sorted.reserve(size_t(components_.size()));
  for (const auto &e : std::as_const(components_)) sorted.push_back(e.get());
  std::sort(sorted.begin(), sorted.end(), stackedBelow);
  std::vector<LinkEntry *> &links = sortedLinks_;
  links.clear();
  links.reserve(size_t(links_.size()));
  for (const auto &e : std::as_const(links_)) links.push_back(e.get());
  std::sort(links.begin(), links.end(), [](const LinkEntry *a, const LinkEntry *b) { return a->data->id < b->data->id; });
  layOutOrder();
}

// Expects sortedComponents_ to be in order already and to hold none of the entered entries, since
// one present before would end up in the list twice.
void DiagramEditorCanvas::mergeIntoOrder(std::vector<ComponentEntry *> entered) {
  std::sort(entered.begin(), entered.end(), stackedBelow);
  // Each finds its place by a binary search; the rest moves in blocks from
  // the back, without comparing the entries already in order.
  std::vector<ComponentEntry *> &sorted = sortedComponents_;
  // Places are indices into the list before it grows. With z-orders 1, 3, 5 and 2, 4 entering,
  // they are 1 and 2.
  std::vector<size_t> places(entered.size());
  for (size_t i = 0; i < entered.size(); ++i)
    places[i] = size_t(std::upper_bound(sorted.begin(), sorted.end(), entered[i], stackedBelow) - sorted.begin());
  size_t from = sorted.size();
  sorted.resize(sorted.size() + entered.size());
  auto to = sorted.end();
  // Going from the back never overwrites an entry not yet moved. In the example 5 moves to index
  // 4, 4 goes to index 3, 3 moves to index 2 and 2 goes to index 1.
  for (size_t i = entered.size(); i-- > 0;) {
    to = std::move_backward(sorted.begin() + ptrdiff_t(places[i]), sorted.begin() + ptrdiff_t(from), to);
    *--to = entered[i];
    from = places[i];
  }
  // order_ keeps its old slots for now, so several merges in a row cost a single layout.
  orderStale_ = true;
  liftedSlotsKnown_ = false;
}

void DiagramEditorCanvas::layOutOrder() {
  layOutOrder(order_, sortedComponents_, sortedLinks_);
  orderStale_ = false;
  liftedSlotsKnown_ = false;
}

// Expects select_ to hold the new items already, while `held` is the count the slots at the end of
// order_ were made for. Going from 2 items to 3 drops two slots and appends indices 0 to 2,
// leaving the component slots untouched.
void DiagramEditorCanvas::replaceSelectSlots(size_t held) {
  // A stale order is laid out in full when next walked.
  if (orderStale_) return;
  // The clamp keeps the iterator inside order_ when `held` is too large; the size test below then
  // chooses the full layout.
  const auto tail = order_.end() - ptrdiff_t(std::min(held, order_.size()));
  if (!isFlowChart() || order_.size() < held ||
      !std::all_of(tail, order_.end(), [](const Slot &s) { return s.kind == Slot::Kind::select; }))
    return layOutOrder();
  order_.erase(tail, order_.end());
  for (size_t i = 0; i < select_.size(); ++i) order_.push_back({Slot::Kind::select, nullptr, int(i)});
  liftedSlotsKnown_ = false;
}

bool DiagramEditorCanvas::inRun(const Slot &slot) {
  return slot.kind == Slot::Kind::under || slot.kind == Slot::Kind::component || slot.kind == Slot::Kind::over;
}

// A link or canvas item slot gets its own index plus one as its run, a component slot the index
// where its run begins. Take a flowchart with 1 background item, 3 components, 2 links and 1
// foreground item: under and component slots get run 1, the links 8 and 9, over slots 9 and the
// foreground 13.
const std::vector<DiagramEditorCanvas::LiftedSlot> &DiagramEditorCanvas::liftedSlots() {
  if (liftedSlotsKnown_) return liftedSlots_;
  liftedSlotsKnown_ = true;
  liftedSlots_.clear();
  // The lifted entries' places among the sorted ones, bottom up.
  std::vector<size_t> components, links;
  for (const Lifted &held : liftedEntries_) {
    if (held.link) {
      auto *e = static_cast<LinkEntry *>(held.entry);
      const auto at = std::lower_bound(sortedLinks_.begin(), sortedLinks_.end(), e,
                                       [](const LinkEntry *a, const LinkEntry *b) { return a->data->id < b->data->id; });
      // The search relies on the current sort keys, so the pointer found is compared as well. One
      // miss discards the places gathered so far and leaves the whole answer to the walk.
      if (at == sortedLinks_.end() || *at != e) return walkLiftedSlots(), liftedSlots_;
      links.push_back(size_t(at - sortedLinks_.begin()));
    } else {
      auto *e = static_cast<ComponentEntry *>(held.entry);
      const auto at = std::lower_bound(sortedComponents_.begin(), sortedComponents_.end(), e, stackedBelow);
      if (at == sortedComponents_.end() || *at != e) return walkLiftedSlots(), liftedSlots_;
      components.push_back(size_t(at - sortedComponents_.begin()));
    }
  }
  // liftedEntries_ is ordered by address, so the places must be sorted to come out bottom up.
  std::sort(components.begin(), components.end());
  std::sort(links.begin(), links.end());
  // The stack order's blocks as layOutOrder() puts them one after another.
  const size_t n = sortedComponents_.size(), m = sortedLinks_.size();
  // These blocks must match layOutOrder() in sequence and size, because the run numbers are
  // computed from their counts alone.
  std::vector<std::pair<Slot::Kind, size_t>> blocks{{Slot::Kind::background, background_.size()}, {Slot::Kind::under, n}};
  if (isFlowChart()) blocks.insert(blocks.end(), {{Slot::Kind::component, n}, {Slot::Kind::link, m}});
  else blocks.insert(blocks.end(), {{Slot::Kind::link, m}, {Slot::Kind::component, n}});
  blocks.insert(blocks.end(), {{Slot::Kind::over, n}, {Slot::Kind::foreground, foreground_.size()}});
  if (isFlowChart()) blocks.push_back({Slot::Kind::select, select_.size()});
  size_t start = 0, run = 0;
  for (const auto &[kind, count] : blocks) {
    switch (kind) {
    case Slot::Kind::background:
    case Slot::Kind::foreground:
    case Slot::Kind::select:
      for (size_t k = 0; k < count; ++k) liftedSlots_.push_back({start + k + 1, {kind, nullptr, int(k)}});
      break;
    case Slot::Kind::link:
      for (size_t k : links) liftedSlots_.push_back({start + k + 1, {kind, sortedLinks_[k], 0}});
      break;
    case Slot::Kind::under:
    case Slot::Kind::component:
    case Slot::Kind::over:
      for (size_t k : components) liftedSlots_.push_back({run, {kind, sortedComponents_[k], 0}});
      break;
    }
    // A run of component slots starts after the last slot of any other kind.
    if (count > 0 && !inRun({kind, nullptr, 0})) run = start + count;
    start += count;
  }
  return liftedSlots_;
}

// Must give the same runs as liftedSlots(). The known flag is set after the layout, which clears
// it.
void DiagramEditorCanvas::walkLiftedSlots() {
  if (orderStale_) layOutOrder();
  liftedSlotsKnown_ = true;
  liftedSlots_.clear();
  // liftedAt() returns the first address not below the one sought, so it may point at a different
  // entry.
  auto isLifted = [this](const void *entry) {
    const auto at = liftedAt(entry);
    return at != liftedEntries_.end() && at->entry == entry;
  };
  size_t run = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    const Slot &slot = order_[i];
    const bool entry = inRun(slot) || slot.kind == Slot::Kind::link;
    if (!inRun(slot)) run = i + 1;
    if (!entry || (!liftedEntries_.empty() && isLifted(slot.entry))) liftedSlots_.push_back({run, slot});
  }
}

// Keeps the sequence of the lists it is given, so callers sort them first. Hidden entries get
// slots too; visibility is left to whoever walks the list.
void DiagramEditorCanvas::layOutOrder(Slots &out, const std::vector<ComponentEntry *> &sorted,
                                      const std::vector<LinkEntry *> &links) const {
  out.clear();
  out.reserve(sorted.size() * 3 + links.size() + background_.size() + foreground_.size() + select_.size());
  for (size_t i = 0; i < background_.size(); ++i) out.push_back({Slot::Kind::background, nullptr, int(i)});
  for (auto *e : sorted) out.push_back({Slot::Kind::under, e, 0});
  auto pushComponents = [&] {
    for (auto *e : sorted) out.push_back({Slot::Kind::component, e, 0});
  };
  auto pushLinks = [&] {
    for (auto *e : links) out.push_back({Slot::Kind::link, e, 0});
  };
  if (isFlowChart()) {
    pushComponents();
    pushLinks();
  } else {
    pushLinks();
    pushComponents();
  }
  for (auto *e : sorted) out.push_back({Slot::Kind::over, e, 0});
  for (size_t i = 0; i < foreground_.size(); ++i) out.push_back({Slot::Kind::foreground, nullptr, int(i)});
  if (isFlowChart())
    for (size_t i = 0; i < select_.size(); ++i) out.push_back({Slot::Kind::select, nullptr, int(i)});
}

// Builds a separate small list and leaves order_ alone, so a stale order need not be laid out.
// Canvas items are all included, wherever they lie.
DiagramEditorCanvas::Slots DiagramEditorCanvas::slotsNear(const QRectF &box) const {
  std::vector<ComponentEntry *> components = componentAreas_.query(box);
  std::sort(components.begin(), components.end(), stackedBelow);
  std::vector<LinkEntry *> links = linkAreas_.query(box);
  std::sort(links.begin(), links.end(), [](const LinkEntry *a, const LinkEntry *b) { return a->data->id < b->data->id; });
  Slots out;
  layOutOrder(out, components, links);
  return out;
}

// An under part with gestures counts with its full bounds, so that a spot where it paints nothing
// still finds the entry.
void DiagramEditorCanvas::placeInGrid(ComponentEntry &e) {
  // What it paints on and where its views take the pointer.
  const QRectF under = hasGestures(e.under) ? itemBounds(e.under) : paintedBounds(e.under);
  const QRectF area = unite(unite(e.componentBounds, e.overBounds), under);
  if (sameRect(area, e.gridArea)) return;
  // Removal needs the area the entry was filed under, so gridArea changes only after both grid
  // calls.
  componentAreas_.remove(&e, e.gridArea);
  componentAreas_.insert(&e, area);
  e.gridArea = area;
}

void DiagramEditorCanvas::placeInGrid(LinkEntry &e) {
  // A hidden link is filed under an empty rectangle, and its real bounds return once it is
  // visible.
  const QRectF area = e.visible ? e.bounds : QRectF();
  if (sameRect(area, e.gridArea)) return;
  linkAreas_.remove(&e, e.gridArea);
  linkAreas_.insert(&e, area);
  e.gridArea = area;
}

// The flush runs a pending rebuild and lays out a stale order before the walk. The slot's kind
// decides which type its untyped entry pointer is cast to.
QStringList DiagramEditorCanvas::paintOrder() {
  flush();
  QStringList out;
  for (const Slot &slot : order_) {
    switch (slot.kind) {
    case Slot::Kind::background:
      out << QStringLiteral("background");
      break;
    case Slot::Kind::foreground:
      out << QStringLiteral("foreground");
      break;
    case Slot::Kind::select:
      out << QStringLiteral("select");
      break;
    case Slot::Kind::under:
      break;  // the framework's under views are empty
    case Slot::Kind::over: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      // Depends on the over items alone, so the entry's visible flag does not suppress this line.
      if (!e.over.items.empty()) out << QStringLiteral("over:") + e.data->id;
      break;
    }
    case Slot::Kind::component: {
      const auto &e = *static_cast<ComponentEntry *>(slot.entry);
      if (e.visible) out << QStringLiteral("component:") + e.data->id;
      break;
    }
    case Slot::Kind::link: {
      const auto &e = *static_cast<LinkEntry *>(slot.entry);
      if (e.visible) out << QStringLiteral("link:") + e.data->id;
      break;
    }
    }
  }
  return out;
}
