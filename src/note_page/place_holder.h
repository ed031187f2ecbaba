// PlaceHolder: the tip box of the canvas layers. A box 830 x 160, padded 10,
// in the theme's tertiary-container colour, holding the tip text left-aligned
// and centred vertically (16 px, weight 400, letter spacing 1, in the surface
// colour). It takes no pointer: the layer beneath stays usable around it.
#pragma once
#include <QWidget>

class QLabel;

class PlaceHolder : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 830;
  static constexpr int kHeight = 160;

  explicit PlaceHolder(QWidget *parent = nullptr);

  // Changes only what differs from what is shown.
  void setTip(const QString &text);
  void setColors(const QColor &fill, const QColor &text);
  QString tip() const;

private:
  QLabel *label_ = nullptr;
  QColor fill_, text_;
};
