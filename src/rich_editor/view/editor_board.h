// EditorBoard: a vertical scroll view for the text editor (the developer tool
// and tests; the note page hosts the editor itself). The editor takes the
// viewport's width and its own content height; the board is the editor's
// scroll host and keeps the caret on screen.
#pragma once
#include <QScrollArea>

class EditorView;

class EditorBoard : public QScrollArea {
  Q_OBJECT
public:
  explicit EditorBoard(EditorView *editor, QWidget *parent = nullptr);
  ~EditorBoard() override;
  EditorView *editor() const { return editor_; }
  // Scrolls so that the rectangle (editor coordinates) is visible.
  void ensureVisible(const QRectF &editorRect, int margin = 50);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void fitEditor();
  EditorView *editor_;
};
