// A side column whose width follows a target: the first target is taken at
// once, later ones animate over 300 ms with an ease-in-out curve from the
// current width. The layout that holds the column reads currentWidth() when
// widthChanged() fires.
#pragma once
#include <QWidget>

class QVariantAnimation;

class AnimatedColumn : public QWidget {
  Q_OBJECT
public:
  static constexpr int kDurationMs = 300;
  explicit AnimatedColumn(QWidget *parent = nullptr);

  void setTargetWidth(int width);
  int targetWidth() const { return target_; }
  int currentWidth() const { return current_; }
  bool isAnimating() const;

signals:
  void widthChanged(int width);

private:
  void setCurrent(int width);

  QVariantAnimation *anim_ = nullptr;
  int target_ = -1;
  int current_ = 0;
};
