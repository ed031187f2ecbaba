// DraggableMenuOther: the palette of texts, notes, lines, lanes and sequence
// shapes, one entry per type of the policy set's otherShapeTypes in list
// order, laid out as DraggableMenu lays out its cells, with cells sized by
// type (55 x 30 unless cellSize says otherwise).
#pragma once
#include "flow_editor/widget/draggable_menu.h"

class DraggableMenuOther : public DraggableMenu {
  Q_OBJECT
public:
  explicit DraggableMenuOther(FlowPolicySet &policy, QWidget *parent = nullptr, const menu::Theme &theme = {});

  static QSize cellSize(const QString &type);
};
