// DefaultDocumentLayout: the document as one column of rows, one per node,
// each with a 46-wide gutter, and the answers to every geometric question
// about it. Component states are kept by node id, so a node keeps its laid-out
// text and caret while it stays in the document.
// Laziness: bringing the layout up to date rebuilds only the component views
// of rows whose node, selection share or neighbour changed (the node list is
// walked only when it changed). A row's text is laid out only when it is
// painted or asked about; until then its height is an estimate, made from its
// text's length and, for a sort of node met before, without building its
// view (the builders of text nodes answer by class, block type, list type and
// indent). Every query
// lays out the rows it answers about first. When a row above the visible part
// replaces its estimate, the anchor callback asks the host to scroll by the
// difference so that what is on screen stays put. Rows far from the painted
// part drop their text layout again and keep their measured height. A long
// text is laid out a chunk at a time (SelectableTextView): the chunks that
// paints and queries reach at once, the others a few milliseconds per turn of
// the event loop, its row's height growing as they come.
//
// Implementation by concern: default_document_layout.cpp (rows),
// default_document_layout_paint.cpp (painting and the caret),
// default_document_layout_queries.cpp (queries), default_document_layout_laying.cpp
// (long texts over the event loop's turns, far layouts dropped),
// default_document_layout_drag.cpp (the block drag); the row record is in
// default_document_layout_row.h.
#pragma once
#include "rich_editor/core/document.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/view/components.h"

#include <QHash>
#include <QStringList>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaretBlinkController;
class QPainter;
class QTimer;
class QWidget;

class DefaultDocumentLayout : public DocumentLayout {
public:
  static constexpr qreal kGutter = 46;
  static constexpr qreal kTopSpace = 4;
  static constexpr qreal kBottomSpace = 300;
  static constexpr qreal kMinRowHeight = 20;

  // `host` is the widget the layout paints in and hosts block widgets on.
  explicit DefaultDocumentLayout(QWidget *host);
  ~DefaultDocumentLayout() override;

  void setDocument(MutableDocumentPtr document);
  const MutableDocumentPtr &document() const { return document_; }
  void setSelection(const std::optional<DocumentSelection> &selection);
  const std::optional<DocumentSelection> &selection() const { return selection_; }
  void setShowCaret(bool show);
  void setComponentBuilders(QList<NodeComponentBuilder> builders);
  void setExtensions(LayoutExtensions extensions);
  void setTheme(const EditorTheme &theme);
  const EditorTheme &theme() const { return theme_; }
  // Width of the layout box, and its top-left corner in the host.
  void setGeometry(QPointF origin, qreal width);
  QPointF origin() const { return origin_; }
  qreal width() const { return width_; }
  // Called whenever something needs repainting (host coordinates) or the
  // content height changed.
  void setRepaintCallback(std::function<void(const QRectF &)> fn) { repaint_ = std::move(fn); }
  void setHeightChangedCallback(std::function<void(qreal)> fn) { heightChanged_ = std::move(fn); }
  // Called after each turn that laid out more of a long text.
  void setLaidOutMoreCallback(std::function<void()> fn) { laidOutMore_ = std::move(fn); }
  // The top of the part on screen (layout coordinates), and the scroll the
  // host makes when rows above it change height (positive: towards the end).
  void setAnchor(std::function<qreal()> visibleTop, std::function<void(qreal)> shift) {
    visibleTop_ = std::move(visibleTop);
    anchorShift_ = std::move(shift);
  }
  // Lays out the rows that meet [top, bottom] (layout coordinates).
  void ensureLaidOut(qreal top, qreal bottom) const;

  // Brings components, rows and positions up to date.
  void ensureLayout() const;
  // The block widgets' rows are measured again (a widget asked for a new height).
  void remeasureWidgetRows();
  qreal contentHeight() const;
  // Paints the rows that meet `clip` (layout coordinates).
  void paint(QPainter &painter, const QRectF &clip) const;

  // Block drag state.
  bool isDragging() const { return dragging_; }
  const QString &draggedNodeId() const { return draggedNodeId_; }
  std::optional<int> dropIndex() const { return dropIndex_; }
  void startDrag(const QString &nodeId);
  // Drop index under a layout point while dragging: the row whose lower 16
  // strip, or the first row's upper strip (-1), holds the point.
  std::optional<int> dropIndexAt(QPointF layoutOffset) const;
  void setDropIndex(std::optional<int> index);
  // Ends the drag; moves the dragged node when `drop` and a drop index is set,
  // and reports the move through the document's change callback. Answers
  // whether the document changed.
  bool endDrag(bool drop);

  // Row queries used by the view and the gestures.
  std::optional<QRectF> rowRect(const QString &nodeId) const;
  std::optional<QRectF> componentRectInLayout(const QString &nodeId) const;
  ComponentState *componentState(const QString &nodeId) const;
  // The node id of the row at a layout point (gaps belong to no row).
  std::optional<QString> nodeIdAtOffset(QPointF layoutOffset) const;
  // The caret rectangle in layout coordinates, when a caret is shown.
  std::optional<QRectF> caretRect() const;
  CaretBlinkController &caretController() const { return *caret_; }
  int rowCount() const;
  // Rectangles of the gutter icons of the base row (drag handle, insert hint).
  std::optional<QRectF> dragHandleRect() const;
  std::optional<QRectF> insertHintRect() const;
  // Shows input-method composing text in a text node (empty text clears it).
  void setPreedit(const QString &nodeId, int offset, const QString &text, int cursor);
  bool hasPreedit() const { return !preeditNodeId_.isEmpty(); }
  const QString &preeditText() const { return preeditText_; }
  // Work counters for tests of incremental work: component views built, text
  // layouts made, and rows whose text layout is held now.
  int buildCount() const { return buildCount_; }
  int layoutCount() const { return layoutCount_; }
  int laidOutRowCount() const { return realizedCount_; }
  // Whether a row's long text is still being laid out in the event loop's turns.
  bool isLayingOut() const { return !laying_.isEmpty(); }
  // Whether the line at the position is laid out (a long text's may come later).
  bool isLaidOutAt(const DocumentPosition &position) const;
  // Rows holding a text layout beyond this many drop the ones far from the painted part.
  static constexpr int kKeptLayouts = 400;
  // Documents of at most this many rows are laid out whole.
  static constexpr int kEagerRows = 100;

  // DocumentLayout
  std::optional<DocumentPosition> getDocumentPositionAtOffset(QPointF layoutOffset) const override;
  std::optional<DocumentPosition> getDocumentPositionNearestToOffset(QPointF layoutOffset) const override;
  std::optional<DocumentSelection> getDocumentSelectionInRegion(QPointF baseOffset,
                                                                QPointF extentOffset) const override;
  std::optional<QRectF> getRectForPosition(const DocumentPosition &position) const override;
  DocumentComponent *getComponentByNodeId(const QString &nodeId) const override;
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF layoutOffset) const override;
  QPointF getDocumentOffsetFromAncestorOffset(QPointF ancestorOffset, const QObject *ancestor) const override;
  QPointF getGlobalOffsetFromDocumentOffset(QPointF layoutOffset) const override;

private:
  struct Row;
  struct Sketch;
  // The sizes a sort of text row estimates its height from: font size, line height, inset, padding.
  using EstimateBases = std::vector<std::array<float, 4>>;
  void sync() const;
  void syncStructure() const;
  bool rebuildRow(int index, int first, int last, int baseIndex, int extentIndex, bool neighbourChanged) const;
  void markDirty();
  void markAllForRepaint();
  void requestRepaint(const QRectF &layoutRect) const;
  void flushRepaint() const;
  std::optional<DocumentNodeSelection> computeNodeSelection(int index, int firstSelected, int lastSelected,
                                                            int baseIndex, int extentIndex) const;
  // Brings the layout and every row's top up to date.
  void prepare() const;
  void ensureTops() const;
  void invalidateTops(int from) const;
  qreal componentWidth() const;
  qreal estimateHeight(Row &row) const;
  std::unique_ptr<ComponentView> buildView(const Row &row) const;
  // The sketch of the node's sort (a new one, kind unknown, when the sort has
  // none yet), or null for nodes estimated from their views.
  Sketch *sketchFor(const DocumentNode &node) const;
  // Gives the row its component state and lays it out at the current width.
  void realize(Row &row) const;
  bool isFresh(const Row &row) const;
  bool isAboveView(const Row &row) const;
  Row *realizedRow(const QString &nodeId) const;
  // The row of the node with that key: found through the document's index while the rows
  // follow its node list, by a scan of the rows otherwise; null when no row has it.
  Row *rowOfKey(const QUuid &key) const;
  void dropFarLayouts(int firstPainted, int lastPainted) const;
  // A row whose text is still being laid out in chunks is laid out further in
  // the event loop's turns; its height is taken as more of it is laid out.
  void noteLaying(const Row &row) const;
  void layOutMoreRows();
  void takeHeight(Row &row) const;
  void notifyHeight() const;
  Row *rowAtY(qreal y) const;
  int rowIndexAtY(qreal y) const;
  void detachRow(Row &row) const;
  void updateCaret() const;
  qreal gapAfter(int i) const;

  QWidget *host_;
  MutableDocumentPtr document_;
  Notifier::Handle documentListener_ = 0;
  std::optional<DocumentSelection> selection_;
  bool showCaret_ = false;
  QList<NodeComponentBuilder> builders_;
  LayoutExtensions extensions_;
  EditorTheme theme_;
  QPointF origin_;
  qreal width_ = 600;
  std::function<void(const QRectF &)> repaint_;
  std::function<void(qreal)> heightChanged_;
  std::function<void()> laidOutMore_;
  std::function<qreal()> visibleTop_;
  std::function<void(qreal)> anchorShift_;
  QString preeditNodeId_, preeditText_;
  std::unique_ptr<CaretBlinkController> caret_;

  // Drag state.
  QString draggedNodeId_;
  std::optional<int> dropIndex_;
  bool dragging_ = false;

  mutable std::vector<std::unique_ptr<Row>> rows_;  // document order
  mutable std::vector<Sketch> sketches_;
  mutable EstimateBases estimateBases_;  // the rows' estimates refer to these
  mutable bool needsSync_ = true;
  mutable bool rebuildAll_ = true;
  mutable bool structureChanged_ = true;
  mutable quint64 seenStructure_ = 0;
  mutable QList<QUuid> changedKeys_;           // nodes that notified since the last sync
  mutable std::vector<Row *> selectedRows_;    // rows holding a share of the selection
  mutable std::vector<Row *> widgetRows_;      // realized rows hosting a child widget
  mutable int topsValidTo_ = 0;                // rows before this index have a valid top (and the end, past the last)
  mutable bool inSync_ = false;
  mutable bool painting_ = false;
  mutable bool syncQueued_ = false;
  mutable bool heightQueued_ = false;
  mutable qreal contentHeight_ = 0;
  mutable qreal notifiedHeight_ = -1;
  mutable QRectF pendingRepaint_;
  mutable qreal pendingShift_ = 0;
  mutable int restyleFrom_ = -1, restyleTo_ = -1;  // stretch of rows whose neighbours changed
  mutable std::optional<QRectF> lastCaret_;
  mutable QList<QUuid> laying_;  // the nodes of rows whose text is laid out in chunks
  std::unique_ptr<QTimer> layingTimer_;
  mutable int buildCount_ = 0;
  mutable int layoutCount_ = 0;
  mutable int realizedCount_ = 0;
};
