// PickerPanel: the base of the drawing layer's small pickers over the page
// area: a panel with rounded corners and a faint border on a background
// colour, placed centred 6 below the top of the page area.
#pragma once
#include <QColor>
#include <QWidget>

class PickerPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTop = 6;
  using QWidget::QWidget;

protected:
  void setBackground(const QColor &background);
  // Centred in a page area areaWidth wide, over its siblings.
  void placeIn(int areaWidth);
  void paintEvent(QPaintEvent *event) override;

private:
  QColor background_;
};
