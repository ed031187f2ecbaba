// The text layer's view: a custom-painted widget that shows a document through
// a DefaultDocumentLayout. The layout column is at most maxWidth wide and
// centred; every paint and query first brings the layout up to date. The view
// knows nothing of zoom or scrolling: it is as high as its content and a host
// scrolls it (EditorBoard, or the note page that embeds the editor in a graphics
// proxy). The host tells the view what part of it is on screen and scrolls it
// on request; the view tells the host where the caret is.
#pragma once
#include "rich_editor/view/default_document_layout.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// What the widget that scrolls the editor offers it, in editor coordinates:
// the part of the editor on screen, and scrolling by dy (positive: towards the
// end), answering how far it really moved.
struct EditorScrollHost {
  std::function<QRectF()> visibleRect;
  std::function<qreal(qreal dy)> scrollBy;
};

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

  // The host is asked while `context` lives; a null context removes it.
  void setScrollHost(QObject *context, EditorScrollHost host);
  bool hasScrollHost() const { return !hostContext_.isNull(); }
  // The part of the view on screen: the host's answer, or the whole view.
  QRectF visibleRect() const;
  // Asks the host to scroll; answers how far it moved (0 without a host).
  qreal scrollBy(qreal dy);

signals:
  void contentHeightChanged(int height);
  // The caret moved or the text around it changed: the host keeps this
  // rectangle (view coordinates) on screen.
  void caretRectChanged(const QRectF &rect);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void placeLayout();
  DefaultDocumentLayout layout_;
  qreal maxWidth_ = 900;
  QPointer<QObject> hostContext_;
  EditorScrollHost host_;
};
