// The two palettes inside the flowchart's shape menu: the basic shapes (in a
// box 340 high) and the notes, lanes and sequence shapes (in a box 650 high).
// Each is made for the flowchart's policy set, which receives what is dropped
// from it; the menu owns the widget.
#pragma once

class MyPolicySet;
class QWidget;

namespace note_page {

QWidget *makeBasicPalette(MyPolicySet *flow, QWidget *parent);
QWidget *makeOtherPalette(MyPolicySet *flow, QWidget *parent);

}  // namespace note_page
