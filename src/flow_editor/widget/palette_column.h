// PaletteColumn: the two shape palettes one above the other (DraggableMenu,
// then DraggableMenuOther) in a column 156 wide on the colour scheme's
// secondary colour, scrolling vertically. The note page shows it at the left
// of the page area while the flowchart is on top and its shape menu is shown.
#pragma once
#include "flow_editor/widget/menu.h"

#include <QScrollArea>

class DraggableMenu;
class DraggableMenuOther;
class MyPolicySet;

class PaletteColumn : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int kWidth = 156;

  explicit PaletteColumn(MyPolicySet &policy, QWidget *parent = nullptr);

  // The palettes' colours and the column's background (the fill); a new
  // theme builds the entries again.
  void setTheme(const menu::Theme &theme);
  DraggableMenu *basic() const { return basic_; }
  DraggableMenuOther *other() const { return other_; }

private:
  DraggableMenu *basic_ = nullptr;
  DraggableMenuOther *other_ = nullptr;
};
