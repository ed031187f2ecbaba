// ColorSwatch: one round swatch of the colour dialog, 45 across, filled with
// its colour; the selected one carries a check mark in a colour that reads on
// it. A click emits clicked() as any button.
#pragma once
#include <QAbstractButton>
#include <QColor>

class ColorSwatch : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr int kSize = 45;
  ColorSwatch(const QColor &color, const QString &name, QWidget *parent = nullptr);

  QColor color() const { return color_; }
  void setMarked(bool marked);
  bool isMarked() const { return marked_; }
  QSize sizeHint() const override { return {kSize, kSize}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor color_;
  bool marked_ = false;
};
