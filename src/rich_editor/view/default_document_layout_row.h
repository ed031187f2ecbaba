// The row record of DefaultDocumentLayout, shared by the files that implement
// it: default_document_layout.cpp (rows: matching the node list, building,
// estimating, laying out and placing them), default_document_layout_paint.cpp
// (painting, the caret, the gutter icons, input-method text),
// default_document_layout_queries.cpp (row and position queries) and
// default_document_layout_drag.cpp (the block drag). Not for other users.
#pragma once
#include "rich_editor/view/default_document_layout.h"

struct DefaultDocumentLayout::Row {
  DocumentNodePtr node;  // the row stands for the node of this id (the node may be replaced)
  std::unique_ptr<ComponentState> state;  // the realized component: its text is laid out
  // The newest view while not realized. A text row gives it up once its height is
  // estimated and builds it again when it is laid out.
  std::unique_ptr<ComponentView> view;
  // The node's share of the selection; few rows hold one, so it is kept apart.
  std::unique_ptr<const DocumentNodeSelection> share;
  const DocumentNode *prevNode = nullptr;
  qreal top = 0;
  qreal height = 0;
  qreal gap = 0;
  qreal heightWidth = -1;  // the width `height` belongs to
  // What a text row's height estimate is made from: its font size, line
  // height, the width its gutter and box take, the box's own height, and its
  // text's width in font sizes (a wide character 1, others 0.52) and line breaks.
  struct Estimate {
    float size = 0, lineHeight = 0, inset = 0, padding = 0;
    float advance = 0;
    int breaks = 0;
  };
  std::optional<Estimate> estimate;
  int index = 0;
  ComponentKind kind = ComponentKind::unknown;
  bool shown = false;  // a builder answered
  bool dirty = true;
  bool built = false;
  bool hasExtent = false;
  bool showCaret = false;
  bool measured = false;  // `height` comes from a layout at heightWidth, not an estimate

  std::optional<DocumentNodeSelection> selection() const {
    return share ? std::optional<DocumentNodeSelection>(*share) : std::nullopt;
  }
  void setSelection(const std::optional<DocumentNodeSelection> &selection) {
    if (selection != this->selection()) share = selection ? std::make_unique<const DocumentNodeSelection>(*selection) : nullptr;
  }
  const ComponentView *currentView() const { return state ? &state->view() : view.get(); }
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
