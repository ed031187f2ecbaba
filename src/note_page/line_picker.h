// LinePicker: the stroke-width picker of the drawing layer. While the
// controller's isPickWeight is set, a panel 160 x 100 centred at the top of
// the page area (6 below its top): a continuous slider from 1 to 50 (an
// integer scale of hundredths) at the controller's penWidth, and below it the
// whole part of that value. Moving the slider sets penWidth, whose change
// (penWidthChanged) repaints this panel alone; the pen's width is set once, when the drag ends (the whole
// part of the value), and the picker closes. Hidden while the flag is clear.
#pragma once
#include "note_page/picker_panel.h"

#include <QPointer>

class EditorMachine;
class QLabel;
class QSlider;

class LinePicker : public PickerPanel {
  Q_OBJECT
public:
  static constexpr int kWidth = 160, kHeight = 100, kScale = 100;
  struct Colors {
    QColor background, surface;
  };
  explicit LinePicker(EditorMachine *em, QWidget *parent = nullptr);

  void refresh(bool paintOnTop, const Colors &colors, int areaWidth);
  QSlider *slider() const { return slider_; }
  QLabel *valueLabel() const { return label_; }
  // Where the slider's handle centre stands at value (slider coordinates).
  QPoint handleCentre(double value) const;

private:
  // Brings the slider and the text up to penWidth.
  void showValue();
  void moved(int position);
  void dragEnded();

  QPointer<EditorMachine> em_;
  QSlider *slider_ = nullptr;
  QLabel *label_ = nullptr;
  QColor surface_;
  bool syncing_ = false;
};
