/*
 * Keeps a slider, a number and the editor's penWidth in step. A slider move goes through moved
 * into penWidth, whose signal comes back to showValue; syncing_ breaks the loop when showValue
 * itself moves the slider. The drawing controller gets the width in dragEnded, at release or after
 * a change without a drag. Visibility, colours and place are settled in refresh.
 */
#include "note_page/line_picker.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "drawing_board/drawing_controller.h"
#include "editor/drawing_tools.h"
#include "editor/editor_machine.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cmath>

Q_LOGGING_CATEGORY(lcLinePicker, "note_page.line_picker", QtWarningMsg)

LinePicker::LinePicker(EditorMachine *em, QWidget *parent) : PickerPanel(parent), em_(em) {
  setObjectName(QStringLiteral("linePicker"));
  setFixedSize(kWidth, kHeight);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("widthSlider"));
  slider_->setRange(1 * kScale, 50 * kScale);
  // In hundredths, a single step is 0.1 of width and a page step is 5.
  slider_->setSingleStep(kScale / 10);
  slider_->setPageStep(5 * kScale);
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->setGeometry(12, 16, kWidth - 24, 28);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("widthText"));
  label_->setAlignment(Qt::AlignCenter);
  QFont f = label_->font();
  f.setPixelSize(22);
  label_->setFont(f);
  label_->setGeometry(0, 50, kWidth, 36);
  connectGuarded(slider_, &QSlider::valueChanged, this, lcLinePicker, "width slider", [this](int v) { moved(v); });
  connectGuarded(slider_, &QSlider::sliderReleased, this, lcLinePicker, "width slider end", [this] { dragEnded(); });
  connectGuarded(em_.data(), &EditorMachine::penWidthChanged, this, lcLinePicker, "width value", [this] { showValue(); });
  showValue();
  hide();
}

void LinePicker::showValue() {
  const double v = em_->penWidth().value();
  // Rounding matters: 1.15 * 100 gives 114.999... in binary, and cutting it to 114 would push the
  // slider back one position.
  const int position = int(std::lround(v * kScale));
  if (slider_->value() != position) {
    // The slider clamps a width outside 1 to 50; the flag keeps moved from writing the clamped
    // value back to penWidth.
    syncing_ = true;
    slider_->setValue(position);
    syncing_ = false;
  }
  slider_->setToolTip(QString::number(v));
  const QString whole = QString::number(std::trunc(v), 'f', 0);
  if (label_->text() != whole) label_->setText(whole);
}

void LinePicker::moved(int position) {
  if (syncing_) return;
  em_->setPenWidth(double(position) / kScale);
  // A change without a drag (a click on the track) ends at once.
  if (!slider_->isSliderDown()) dragEnded();
}

void LinePicker::dragEnded() {
  // A move while the panel is hidden, or without a drawing controller, stays in penWidth and goes
  // no further.
  if (!isVisible() || !em_->note().drawingController) return;
  drawing_tools::chooseWidth(*em_, *em_->note().drawingController, em_->penWidth().value());
}

QPoint LinePicker::handleCentre(double value) const {
  QStyleOptionSlider opt;
  opt.initFrom(slider_);
  opt.orientation = Qt::Horizontal;
  opt.minimum = slider_->minimum();
  opt.maximum = slider_->maximum();
  opt.sliderPosition = opt.sliderValue = slider_->value();
  const QStyle *style = slider_->style();
  const QRect groove = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider_);
  const QRect handle = style->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider_);
  const int position = int(std::lround(value * kScale));
  // The handle's left edge travels the groove less one handle width, so half a handle is added for
  // the centre. For 25.5 the position is 2550 and (2550 - 100) / 4900 = 0.5, the middle of that
  // travel.
  const int x = QStyle::sliderPositionFromValue(opt.minimum, opt.maximum, position, groove.width() - handle.width());
  return {groove.x() + x + handle.width() / 2, handle.center().y()};
}

void LinePicker::refresh(bool paintOnTop, const Colors &colors, int areaWidth) {
  const bool shown = paintOnTop && em_->layers().isPickWeight && em_->note().drawingController;
  setVisible(shown);
  if (!shown) return;
  setBackground(colors.background);
  // surface_ starts as an invalid colour, so the first valid one is applied; after that the style
  // sheet is rebuilt only for a new colour. The handle's height is 4 + 6 + 6 = 16, equal to its
  // width, so radius 8 makes it round.
  if (colors.surface != surface_) {
    surface_ = colors.surface;
    slider_->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #9e9e9e; border-radius: 2px; }"
                                          "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                                          "QSlider::handle:horizontal { background: %1; width: 16px; margin: -6px 0;"
                                          " border-radius: 8px; }")
                               .arg(colors.surface.name()));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, colors.surface);
    label_->setPalette(pal);
  }
  showValue();
  placeIn(areaWidth);
}
