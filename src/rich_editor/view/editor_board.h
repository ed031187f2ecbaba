// EditorBoard: the vertical scroll view the note page puts the text editor
// in. The editor takes the viewport's width and its own content height.
#pragma once
#include <QScrollArea>

class EditorView;

class EditorBoard : public QScrollArea {
  Q_OBJECT
public:
  explicit EditorBoard(EditorView *editor, QWidget *parent = nullptr);
  EditorView *editor() const { return editor_; }
  // Scrolls so that the rectangle (editor coordinates) is visible.
  void ensureVisible(const QRectF &editorRect, int margin = 50);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void fitEditor();
  EditorView *editor_;
};
