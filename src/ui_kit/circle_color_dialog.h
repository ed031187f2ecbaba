// ColorDialogSpecific: the colour dialog of ten plain circles (the main
// colours of red, deep orange, yellow, green, blue accent, deep purple,
// teal, brown, blue grey and pink) without shades. It opens with the check
// mark on the starting colour when that is a circle, but answers only a
// circle the user clicked, and then its light tint ("确认" without a click
// answers none). DialogService::specificColor() shows it over the window.
#pragma once
#include "ui_kit/color_dialog.h"

class ColorDialogSpecific : public ColorDialog {
  Q_OBJECT
public:
  struct Circle {
    QRgb circle;
    QRgb tint;
  };
  // The ten circles in their order.
  static const QList<Circle> &circles();
  // The position of the circle whose tint is `tint`; none for another colour.
  static std::optional<int> indexOfTint(QRgb tint);

  ColorDialogSpecific(QColor themeColor, const Colors &colors, QWidget *parent = nullptr);

protected:
  QColor answerOf(const QColor &chosen) const override;
};
