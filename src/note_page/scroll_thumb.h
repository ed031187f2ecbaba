// ScrollThumb: one of the two scroll thumbs over the page area (not zoomed
// with the canvas). The vertical one is 12 wide at 1 from the right edge, the
// horizontal one 12 high at 1 from the bottom; each is as long as the visible
// share of the canvas (at least 90) and shows the grabbing cursor. Dragging
// the vertical thumb moves the canvas 1.1 times the dragged share of it, the
// horizontal one 1.2 times; the gestures' growth calls follow every step.
#pragma once
#include <QPointer>
#include <QWidget>

class EditorMachine;
class PageGestures;

class ScrollThumb : public QWidget {
  Q_OBJECT
public:
  ScrollThumb(Qt::Orientation orientation, EditorMachine *editorMachine, PageGestures *gestures,
              QWidget *parent = nullptr);

  Qt::Orientation orientation() const { return orientation_; }
  // Places the thumb in a page area G wide (without the side column) and H high.
  void place(int G, int H);
  void setColors(const QColor &fill, const QColor &border);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void dragTo(double local);

  Qt::Orientation orientation_;
  EditorMachine *em_;
  QPointer<PageGestures> gestures_;
  QColor fill_, border_;
  bool dragging_ = false;
  int G_ = 0, H_ = 0;
};
