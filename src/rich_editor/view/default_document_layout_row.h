// The row record of DefaultDocumentLayout, shared by the files that implement
// it: default_document_layout.cpp (rows: matching the node list, building,
// estimating, laying out and placing them), default_document_layout_paint.cpp
// (painting, the caret, the gutter icons, input-method text),
// default_document_layout_queries.cpp (row and position queries),
// default_document_layout_laying.cpp (long texts laid out over turns) and
// default_document_layout_drag.cpp (the block drag). Not for other users.
#pragma once
#include "rich_editor/view/block_pool.h"
#include "rich_editor/view/default_document_layout.h"

#include <algorithm>

struct DefaultDocumentLayout::Row {
  // Rows come from a pool of their own: a long note has one a paragraph.
  static void *operator new(std::size_t) { return pool().take(); }
  static void operator delete(void *row) { pool().give(row); }

  DocumentNodePtr node;  // the row stands for the node of this id (the node may be replaced)
  // What few rows hold, kept apart (a long note has a row per paragraph): the realized
  // component, whose text is laid out; the newest view while not realized (a text row gives
  // it up once its height is estimated and builds it again when it is laid out); the node's
  // share of the selection.
  struct Held {
    std::unique_ptr<ComponentState> state;
    std::unique_ptr<ComponentView> view;
    std::optional<DocumentNodeSelection> share;
  };
  std::unique_ptr<Held> held;
  qreal top = 0;
  qreal height = 0;
  float gap = 0;
  float heightWidth = -1;  // the width `height` belongs to (widths are whole pixels)
  // What a text row's height estimate is made from: its font size, line
  // height, the width its gutter and box take, the box's own height, and its
  // text's width in font sizes (a wide character 1, others 0.52) and line breaks.
  struct Estimate {
    float size = 0, lineHeight = 0, inset = 0, padding = 0;
    float advance = 0;
    int breaks = 0;
  };
  // A long note has a row per paragraph, so the estimate is kept in parts: the text's own
  // measures here, the four sizes its sort shares in the layout's table (estimateBase 0: none).
  float advance = 0;
  int breaks = 0;
  int index = 0;
  quint16 estimateBase = 0;
  ComponentKind kind = ComponentKind::unknown;
  bool shown : 1 = false;  // a builder answered
  bool dirty : 1 = true;
  bool built : 1 = false;
  bool hasExtent : 1 = false;
  bool showCaret : 1 = false;
  bool measured : 1 = false;  // `height` comes from a layout at heightWidth, not an estimate

  std::optional<Estimate> estimate(const EstimateBases &bases) const {
    if (!estimateBase) return std::nullopt;
    const auto &b = bases[estimateBase - 1];
    return Estimate{b[0], b[1], b[2], b[3], advance, breaks};
  }
  void setEstimate(const Estimate &e, EstimateBases &bases) {
    const std::array<float, 4> b{e.size, e.lineHeight, e.inset, e.padding};
    auto it = std::find(bases.begin(), bases.end(), b);
    if (it == bases.end()) {
      if (bases.size() >= 0xFFFF) {  // no room: estimated again from a view each time
        estimateBase = 0;
        return;
      }
      it = bases.insert(bases.end(), b);
    }
    estimateBase = quint16(it - bases.begin() + 1);
    advance = e.advance;
    breaks = e.breaks;
  }
  ComponentState *state() const { return held ? held->state.get() : nullptr; }
  ComponentView *view() const { return held ? held->view.get() : nullptr; }
  std::optional<DocumentNodeSelection> selection() const { return held ? held->share : std::nullopt; }
  void setState(std::unique_ptr<ComponentState> state) {
    if (state || held) hold().state = std::move(state);
    release();
  }
  void setView(std::unique_ptr<ComponentView> view) {
    if (view || held) hold().view = std::move(view);
    release();
  }
  void setSelection(const std::optional<DocumentNodeSelection> &selection) {
    if (selection == this->selection()) return;
    hold().share = selection;
    release();
  }
  const ComponentView *currentView() const { return state() ? &state()->view() : view(); }

private:
  static BlockPool &pool() {
    static BlockPool &rows = *new BlockPool(sizeof(Row));  // never destroyed: rows may outlive static objects
    return rows;
  }
  Held &hold() {
    if (!held) held = std::make_unique<Held>();
    return *held;
  }
  void release() {
    if (held && !held->state && !held->view && !held->share) held.reset();
  }
};

// What the builders answered for the first text node of a sort (its class,
// a paragraph's block type, a list item's type and indent): rows of that sort
// not on show take their kind and estimate from it without a view built.
struct DefaultDocumentLayout::Sketch {
  const std::type_info *type = nullptr;
  QString blockType;
  int listType = -1, indent = 0;
  ComponentKind kind = ComponentKind::unknown;
  Row::Estimate estimate;
};
