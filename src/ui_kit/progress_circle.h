// A spinning arc in one colour: the loading views of the note area and the
// right column.
#pragma once
#include <QWidget>

class ProgressCircle : public QWidget {
  Q_OBJECT
public:
  explicit ProgressCircle(int size, QWidget *parent = nullptr);
  void setColor(const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  QColor color_{0x44, 0x8A, 0xFF};
  int angle_ = 0;
  int timer_ = 0;
};
