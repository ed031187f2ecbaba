// ShapeMenu: the flowchart's shape menu at the left of the page area, 156
// wide on the secondary colour with corners of radius 6, scrolling
// vertically: the heading "| 基础图形", the basic palette in a box 340 high,
// the heading "| 注释、泳道、时序", the other palette in a box 650 high
// (flow_palettes.h). The page places it from 16 below the top to 62 above
// the bottom while the menu is shown.
#pragma once
#include <QFrame>

class MyPolicySet;
class QLabel;
class QScrollArea;

class ShapeMenu : public QFrame {
  Q_OBJECT
public:
  static constexpr int kWidth = 156;
  static constexpr int kBasicHeight = 340;
  static constexpr int kOtherHeight = 650;

  ShapeMenu(MyPolicySet *flow, QWidget *parent = nullptr);

  // Changes only what differs.
  void setColors(const QColor &fill, const QColor &heading);
  QLabel *heading(int i) const { return headings_[i]; }
  QWidget *basicPalette() const { return basic_; }
  QWidget *otherPalette() const { return other_; }
  QScrollArea *scroller() const { return scroll_; }

private:
  QScrollArea *scroll_ = nullptr;
  QLabel *headings_[2] = {};
  QWidget *basic_ = nullptr;
  QWidget *other_ = nullptr;
  QString style_;
};
