/*
 * Stacks an optional app bar over a padded body column and keeps the palette in step with the
 * theme. The bar's shadow belongs to no layout, so resizeEvent() places it by hand. Without a bar
 * there is no shadow either, and the title and back button accessors return null.
 */
#include "pages/page_scaffold.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "ui_kit/theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcPages, "pages", QtWarningMsg)

PageScaffold::PageScaffold(const AppContext &context, const QString &title,
                           std::optional<AdaptiveAppBar::Options> bar, QWidget *parent)
    : QWidget(parent), context_(context) {
  setAutoFillBackground(true);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  if (bar) {
    bar_ = new AdaptiveAppBar(title, context_.router, context_.theme, *bar, this);
    outer->addWidget(bar_);
  }
  body_ = new QVBoxLayout;
  body_->setContentsMargins(24, 24, 24, 24);
  outer->addLayout(body_, 1);
  if (bar_) {
    shadow_ = new AppBarShadow(this);
    shadow_->raise();
  }
  if (context_.theme)
    connectGuarded(context_.theme, &ThemeHolder::changed, this, lcPages, "theme change", [this] { applyTheme(); });
  // Virtual dispatch cannot reach a subclass from this constructor, so only the base part runs
  // here. Later theme changes go through the virtual call above.
  PageScaffold::applyTheme();
}

QLabel *PageScaffold::titleLabel() const { return bar_ ? bar_->titleLabel() : nullptr; }

QAbstractButton *PageScaffold::backButton() const { return bar_ ? bar_->backButton() : nullptr; }

void PageScaffold::applyTheme() {
  if (shadow_ && bar_) shadow_->setColor(bar_->shadowColor());
  if (!context_.theme) return;
  setPalette(apptheme::toPalette(context_.theme->current()));
}

void PageScaffold::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (shadow_) {
    // The shadow lies over the top of the body, so it is raised above widgets added since.
    shadow_->setGeometry(0, AdaptiveAppBar::kHeight, width(), shadow_->height());
    shadow_->raise();
  }
}
