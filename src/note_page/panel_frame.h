// PanelFrame: the box of a panel over the text layer: a rounded box with a
// fill, a 1-pixel border and a painted soft shadow around it. The widget is
// larger than the box by the shadow's margin on every side; place it with
// placeBox (the box's top left in the parent) and lay children out inside
// boxRect(). Colours change in place and repaint only when they differ.
#pragma once
#include <QColor>
#include <QWidget>

class PanelFrame : public QWidget {
  Q_OBJECT
public:
  struct Look {
    QColor fill, border, shadow;
    double radius = 6;
    double shadowDy = 2;  // the shadow's offset downwards
    bool operator==(const Look &) const = default;
  };
  static constexpr int kMargin = 8;  // room for a blur of 6 moved 2

  explicit PanelFrame(QWidget *parent = nullptr);

  void setLook(const Look &look);
  const Look &look() const { return look_; }
  // The box's size; the widget is kMargin larger on every side.
  void setBoxSize(QSize size);
  QSize boxSize() const { return box_; }
  // Moves the widget so that the box's top left is at `topLeft` of the parent.
  void placeBox(QPoint topLeft);
  QPoint boxPos() const { return pos() + QPoint(kMargin, kMargin); }
  QRect boxRect() const { return QRect(QPoint(kMargin, kMargin), box_); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  Look look_;
  QSize box_;
};
