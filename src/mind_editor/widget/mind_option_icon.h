// MindOptionIcon: the mind map's round icon button as a widget, for panels
// beside the canvas (the canvas panel's mind-map buttons). It paints the
// same look as the node overlays' buttons, with room around the circle for
// its shadow; a click runs the button's clicked() signal.
#pragma once
#include "mind_editor/look/option_icon_look.h"

#include <QAbstractButton>

class MindOptionIcon : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr int kMargin = 3;
  explicit MindOptionIcon(OptionIconLook look, QWidget *parent = nullptr);

  const OptionIconLook &look() const { return look_; }
  void setLook(const OptionIconLook &look);
  // The colour scheme's surface colour (the glyph's colour unless the look gives one).
  void setSurface(QRgb surface);

protected:
  void paintEvent(QPaintEvent *event) override;
  bool hitButton(const QPoint &pos) const override;

private:
  OptionIconLook look_;
  QRgb surface_ = 0xFF000000;
};
