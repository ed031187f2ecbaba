// PaletteColumn: the flowchart's shape menu: the heading "| 基础图形" over the
// basic palette (DraggableMenu), the heading "| 注释、泳道、时序" over the
// other palette (DraggableMenuOther), in a column 156 wide on the colour
// scheme's secondary colour with corners of radius 6 and a shadow (blur 6),
// scrolling vertically; headings 12 px bold in the ink colour. The note page shows it at the left
// of the page area while the flowchart is on top and its shape menu is shown.
#pragma once
#include "flow_editor/shapes/menu.h"

#include <QColor>
#include <QScrollArea>

class DraggableMenu;
class DraggableMenuOther;
class QLabel;
class FlowPolicySet;

class PaletteColumn : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int kWidth = 156;

  // Built in `theme`'s colours: the same theme set later builds nothing again.
  explicit PaletteColumn(FlowPolicySet &policy, QWidget *parent = nullptr, const menu::Theme &theme = {});

  // The palettes' colours and the column's background (the fill); a new
  // theme builds the entries again.
  void setTheme(const menu::Theme &theme);
  // The shadow's colour (none: black).
  void setShadowColor(const QColor &color);
  DraggableMenu *basic() const { return basic_; }
  DraggableMenuOther *other() const { return other_; }
  QLabel *heading(int i) const { return headings_[i]; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  class BoxShadow;

  QRgb fill_ = 0xFFFFFFFF;
  BoxShadow *shadow_ = nullptr;
  QLabel *headings_[2] = {};
  DraggableMenu *basic_ = nullptr;
  DraggableMenuOther *other_ = nullptr;
};
