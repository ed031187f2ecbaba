/*
 * Paints a fixed-height title bar with a back button, and a separate fading strip for its shadow.
 * Colours and font come from the theme holder, fetched again on every change signal, with black on
 * white when there is none. Positions depend on the width alone and are set on each resize, so a
 * theme change repaints without laying out again.
 */
#include "ui_kit/adaptive_app_bar.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

Q_LOGGING_CATEGORY(lcAppBar, "ui.appbar", QtWarningMsg)

namespace {
constexpr int kIcon = 24, kIconTop = 24, kLeadingWidth = 56;

// The back chevron: an ink-feedback tap area with a left-pointing chevron.
class BackChevron : public QAbstractButton {
public:
  explicit BackChevron(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("backButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("返回"));
    // Makes Qt repaint when the pointer enters or leaves, which the hover ink in paintEvent relies
    // on.
    setAttribute(Qt::WA_Hover);
  }
  // Set by the bar's applyTheme, which also asks for the repaint.
  QColor color;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF icon((width() - kIcon) / 2.0, kIconTop, kIcon, kIcon);
    if (isDown() || underMouse()) {
      QColor ink = color;
      ink.setAlphaF(isDown() ? 0.16f : 0.07f);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      // The smaller side bounds the circle: a 56 wide button gives a radius of at most 28, a tight
      // 24 wide one at most 12.
      const double r = std::min(width(), height() - kIconTop + 8) / 2.0;
      p.drawEllipse(icon.center(), r, r);
    }
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = icon.center();
    QPainterPath chevron;
    // Drawn around the icon's centre, 7 wide and 14 high, with its tip on the left.
    chevron.moveTo(c + QPointF(3.5, -7));
    chevron.lineTo(c + QPointF(-3.5, 0));
    chevron.lineTo(c + QPointF(3.5, 7));
    p.drawPath(chevron);
  }
};
}  // namespace

AdaptiveAppBar::AdaptiveAppBar(const QString &title, Router *router, ThemeHolder *theme, QWidget *parent)
    : AdaptiveAppBar(title, router, theme, Options{}, parent) {}

AdaptiveAppBar::AdaptiveAppBar(const QString &title, Router *router, ThemeHolder *theme, const Options &options,
                               QWidget *parent)
    : QWidget(parent), router_(router), theme_(theme), options_(options) {
  setObjectName(QStringLiteral("appBar"));
  setFixedHeight(kHeight);
  back_ = new BackChevron(this);
  // On the last route the pop does nothing.
  connectGuarded(back_, &QAbstractButton::clicked, this, lcAppBar, "back", [this] {
    if (router_) router_->pop();
  });
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("pageTitle"));
  title_->setAlignment(Qt::AlignCenter);
  if (theme_) connect(theme_, &ThemeHolder::changed, this, &AdaptiveAppBar::applyTheme);
  // The signal tells only of later changes, so the first colours are applied here.
  applyTheme();
}

QColor AdaptiveAppBar::titleColor() const {
  if (options_.alwaysBlackTitle) return Qt::black;
  return theme_ ? theme_->current().colorScheme.surface : QColor(Qt::black);
}

QColor AdaptiveAppBar::shadowColor() const {
  return theme_ ? theme_->current().appBar.shadow : QColor(0, 0, 0, 0x42);
}

// Runs without a theme too: the default AppTheme is then only a placeholder, and each value used
// is replaced by a fixed colour or, for the family, left as the label has it.
void AdaptiveAppBar::applyTheme() {
  const apptheme::AppTheme t = theme_ ? theme_->current() : apptheme::AppTheme{};
  background_ = theme_ ? t.appBar.background : QColor(Qt::white);
  QFont f = title_->font();
  if (theme_) f.setFamily(t.fontFamily);
  f.setPixelSize(16);
  f.setWeight(QFont::Normal);
  f.setLetterSpacing(QFont::AbsoluteSpacing, options_.alwaysBlackTitle ? 1.0 : 0.5);
  title_->setFont(f);
  QPalette p = title_->palette();
  p.setColor(QPalette::WindowText, titleColor());
  title_->setPalette(p);
  // The cast holds because the constructor makes back_ a BackChevron and nothing here replaces it.
  static_cast<BackChevron *>(back_)->color = theme_ ? t.appBar.foreground : QColor(Qt::black);
  back_->update();
  update();
}

void AdaptiveAppBar::layoutParts() {
  const int lead = options_.tightBack ? kIcon : kLeadingWidth;
  back_->setGeometry(0, 0, lead, height());
  // The title is centred on the bar, clear of the leading area on both sides.
  const int side = std::max(lead, kLeadingWidth);
  // The same margin on both sides keeps the title centred: a 400 wide bar gives x 56 and width
  // 288, also with the 24 wide tight button. Below 112 the width stops at 0 instead of going
  // negative.
  title_->setGeometry(side, 0, std::max(0, width() - 2 * side), height());
}

void AdaptiveAppBar::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void AdaptiveAppBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), background_);
}

AppBarShadow::AppBarShadow(QWidget *parent) : QWidget(parent), color_(0, 0, 0, 0x42) {
  // Clicks pass through the strip to what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(4);
}

void AppBarShadow::setColor(const QColor &color) {
  color_ = color;
  update();
}

void AppBarShadow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  QColor top = color_;
  // Starts at nine tenths of the colour's own opacity: the default alpha 0x42 is about 0.26, so
  // the top edge gets about 0.23.
  top.setAlphaF(std::min(1.0f, float(color_.alphaF()) * 0.9f));
  // Keeps the same hue at alpha 0, so the strip fades out without shifting towards another colour.
  QColor end = color_;
  end.setAlpha(0);
  g.setColorAt(0, top);
  g.setColorAt(1, end);
  p.fillRect(rect(), g);
}
