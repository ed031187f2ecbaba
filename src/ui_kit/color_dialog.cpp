/*
 * Builds the colour card, keeps track of the choice and reports it once. Both constructors fill
 * mains_ and end in makeButtons(), which adds the buttons and has showShades() mark and place
 * everything. Clicks on swatches arrive in chooseMain() or choose(), and both buttons end in
 * answer(). shadeColor_ is what gets answered and marked_ is what carries the check mark; they
 * differ only in the plain mode before the first click.
 */
#include "ui_kit/color_dialog.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "ui_kit/color_palette.h"
#include "ui_kit/color_swatch.h"
#include "ui_kit/small_outline_btn.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

Q_LOGGING_CATEGORY(lcColorDialog, "ui.color_dialog", QtWarningMsg)

namespace {
constexpr int kPadding = 16, kButtonGap = 12;
// Width of a full line: with swatches 45 across, 6 * 45 + 5 * 9 = 315.
constexpr int kLineWidth = ColorDialog::kPerLine * ColorSwatch::kSize + (ColorDialog::kPerLine - 1) * ColorDialog::kSpacing;
}  // namespace

ColorDialog::ColorDialog(std::optional<QColor> color, const Colors &colors, QWidget *parent)
    : QWidget(parent), colors_(colors), shadeColor_(color), marked_(color) {
  // Must be known before makeButtons(), which shows the shades of main_.
  if (color) main_ = color_palette::swatchOf(*color);
  const QList<color_palette::Swatch> &palette = color_palette::mainColors();
  for (int i = 0; i < palette.size(); ++i) {
    auto *s = new ColorSwatch(palette[i].main, palette[i].name, this);
    connectGuarded(s, &QAbstractButton::clicked, this, lcColorDialog, "main colour", [this, i] { chooseMain(i); });
    mains_ << s;
  }
  makeButtons();
}

ColorDialog::ColorDialog(const QList<QColor> &circles, std::optional<QColor> marked, const Colors &colors,
                         QWidget *parent)
    : QWidget(parent), colors_(colors), marked_(marked), plain_(true) {
  for (int i = 0; i < circles.size(); ++i) {
    auto *s = new ColorSwatch(circles[i], circles[i].name(QColor::HexArgb), this);
    connectGuarded(s, &QAbstractButton::clicked, this, lcColorDialog, "circle", [this, i] { chooseMain(i); });
    mains_ << s;
  }
  makeButtons();
}

// Call it after mains_ is filled. The buttons must exist before showShades(), because that ends in
// place(), which moves them.
void ColorDialog::makeButtons() {
  setObjectName(QStringLiteral("colorDialog"));
  setAttribute(Qt::WA_TranslucentBackground);
  SmallOutlineBtn::Style cancel{.width = 70, .height = 32, .text = QStringLiteral("取消"), .fontSize = 12,
                                .textColor = colors_.primary, .fontWeight = 400, .borderColor = colors_.primary,
                                .fillColor = Qt::transparent};
  cancel_ = new SmallOutlineBtn(cancel, [this] { answer(std::nullopt); }, this);
  SmallOutlineBtn::Style ok{.width = 70, .height = 32, .text = QStringLiteral("确认"), .fontSize = 12,
                            .textColor = Qt::white, .fontWeight = 400, .borderColor = colors_.primary,
                            .fillColor = colors_.primary};
  // shadeColor_ and the virtual answerOf() are read at the click, so a derived class is fully
  // constructed by then.
  ok_ = new SmallOutlineBtn(ok, [this] { answer(shadeColor_ ? std::optional(answerOf(*shadeColor_)) : std::nullopt); },
                            this);
  showShades();
}

// The shades are replaced first, so that the marking in choose() reaches the new ones.
void ColorDialog::chooseMain(int index) {
  if (index < 0 || index >= mains_.size()) return;
  if (!plain_) {
    main_ = index;
    showShades();
  }
  choose(mains_[index]->color());
}

void ColorDialog::choose(const QColor &c) {
  shadeColor_ = c;
  marked_ = c;
  mark();
}

void ColorDialog::showShades() {
  // The old swatches are destroyed later, but leave the list at once, so mark() and place() no
  // longer see them.
  for (ColorSwatch *s : shades_) s->deleteLater();
  shades_.clear();
  if (main_) {
    const color_palette::Swatch &swatch = color_palette::mainColors()[*main_];
    for (const color_palette::Shade &shade : swatch.shades) {
      auto *s = new ColorSwatch(shade.color, swatch.name + u' ' + shade.name, this);
      const QColor c = shade.color;
      connectGuarded(s, &QAbstractButton::clicked, this, lcColorDialog, "shade", [this, c] { choose(c); });
      // A child added to a parent that is already visible stays hidden until it is shown.
      s->show();
      shades_ << s;
    }
  }
  mark();
  place();
}

// Two swatches can be marked together: choosing red marks its main swatch and also its shade 500,
// which has the same value.
void ColorDialog::mark() {
  // The main swatch is marked while its own colour is chosen, a shade while it is.
  for (ColorSwatch *s : mains_) s->setMarked(marked_ && s->color().rgba() == marked_->rgba());
  for (ColorSwatch *s : shades_) s->setMarked(marked_ && s->color().rgba() == marked_->rgba());
}

void ColorDialog::answer(std::optional<QColor> c) {
  if (answered_) return;
  // Set before the signal, so a second click or a call from within a slot is ignored.
  answered_ = true;
  emit answered(c);
}

// Ten shades make lines of 6 and 4. The second is 4 * 45 + 3 * 9 = 207 wide and starts at 16 +
// (315 - 207) / 2 = 70. The height returned, 2 * 54 = 108, includes the spacing after the last
// line.
int ColorDialog::placeLines(const QList<ColorSwatch *> &swatches, int y) {
  const int step = ColorSwatch::kSize + kSpacing;
  int used = 0;
  for (int start = 0; start < swatches.size(); start += kPerLine) {
    const int n = std::min<int>(kPerLine, swatches.size() - start);
    const int lineWidth = n * ColorSwatch::kSize + (n - 1) * kSpacing;
    const int x0 = kPadding + (kLineWidth - lineWidth) / 2;
    for (int k = 0; k < n; ++k) swatches[start + k]->move(x0 + k * step, y + used);
    used += step;
  }
  return used;
}

void ColorDialog::place() {
  int y = kPadding;
  y += placeLines(mains_, y);
  if (!shades_.isEmpty()) y += kSpacing + placeLines(shades_, y + kSpacing);
  // Takes back that trailing spacing, so exactly kButtonGap lies between the last swatches and the
  // buttons.
  y += kButtonGap - kSpacing;
  const int right = kPadding + kLineWidth;
  ok_->move(right - ok_->width(), y);
  cancel_->move(ok_->x() - kButtonGap - cancel_->width(), y);
  // The card is sized anew on each call, since its height follows the number of shade lines.
  setFixedSize(right + kPadding, y + ok_->height() + kPadding);
}

void ColorDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(card, colors_.background);
}
