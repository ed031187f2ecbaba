// The frameless window's own chrome: drag areas that move the window (a
// double click maximises or restores it), 4-pixel resize strips on chosen
// edges, and the three caption buttons. Both ask the platform first
// (startSystemMove / startSystemResize) and move or resize by hand when it refuses.
#pragma once
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QWidget>

// Makes a widget a drag-to-move area of its window. Installed as an event
// filter on the widget; children that take the mouse themselves keep it.
class WindowDragArea : public QObject {
  Q_OBJECT
public:
  // Installs itself on `area` and is owned by it.
  static WindowDragArea *install(QWidget *area);
  static void toggleMaximized(QWidget *window);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  explicit WindowDragArea(QWidget *area);
  QPoint pressGlobal_, windowStart_;
  bool pressed_ = false, manual_ = false;
};

// A transparent strip that resizes the window from the given edges.
class ResizeStrip : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSize = 4;
  ResizeStrip(Qt::Edges edges, QWidget *parent);
  Qt::Edges edges() const { return edges_; }

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  Qt::Edges edges_;
  bool manual_ = false;
  QPoint pressGlobal_;
  QRect startGeometry_;
};

// The caption buttons at the right end of the top bar: minimise, maximise
// (restore while maximised) and close. 138 wide; drawn for the theme's brightness.
class WindowButtons : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 138;
  explicit WindowButtons(QWidget *parent = nullptr);
  void setDark(bool dark);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  class CaptionButton;
  CaptionButton *min_ = nullptr, *max_ = nullptr, *close_ = nullptr;
  bool dark_ = false;
  bool watching_ = false;
};
