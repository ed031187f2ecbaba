// The text layer's view: a custom-painted widget that shows a document through
// a DefaultDocumentLayout. The layout column is at most maxWidth wide and
// centred; every paint and query first brings the layout up to date. The view
// knows nothing of zoom or scrolling: it is as high as its content and an
// enclosing EditorBoard scrolls it.
#pragma once
#include "rich_editor/view/default_document_layout.h"

#include <QWidget>

class EditorView : public QWidget {
  Q_OBJECT
public:
  explicit EditorView(QWidget *parent = nullptr);
  ~EditorView() override;

  DefaultDocumentLayout &documentLayout() { return layout_; }
  const DefaultDocumentLayout &documentLayout() const { return layout_; }

  void setDocument(MutableDocumentPtr document) { layout_.setDocument(std::move(document)); }
  void setSelection(const std::optional<DocumentSelection> &selection) { layout_.setSelection(selection); }
  void setShowCaret(bool show) { layout_.setShowCaret(show); }
  void setTheme(const EditorTheme &theme);
  void setMaxWidth(qreal width);
  qreal maxWidth() const { return maxWidth_; }

  // Height of the content at the current width.
  int contentHeight() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // View ↔ layout coordinates.
  QPointF toLayout(QPointF viewPoint) const { return viewPoint - layout_.origin(); }
  QPointF fromLayout(QPointF layoutPoint) const { return layoutPoint + layout_.origin(); }

signals:
  void contentHeightChanged(int height);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void placeLayout();
  DefaultDocumentLayout layout_;
  qreal maxWidth_ = 900;
};
