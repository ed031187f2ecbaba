#include "note_page/flow_palettes.h"

#include <QWidget>

namespace note_page {

// No shapes yet: empty boxes keep the menu's layout.
QWidget *makeBasicPalette(MyPolicySet *, QWidget *parent) { return new QWidget(parent); }
QWidget *makeOtherPalette(MyPolicySet *, QWidget *parent) { return new QWidget(parent); }

}  // namespace note_page
