#include "pages/page_scaffold.h"

#include "ui_kit/router.h"
#include "ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kBarHeight = 48;

QString rgba(const QColor &c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
}  // namespace

PageScaffold::PageScaffold(const AppContext &context, const QString &title, bool showBack, QWidget *parent)
    : QWidget(parent), context_(context) {
  setAutoFillBackground(true);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("pageBar"));
  bar_->setFixedHeight(kBarHeight);
  bar_->setAttribute(Qt::WA_StyledBackground);
  auto *barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(12, 0, 12, 0);
  back_ = new QPushButton(QStringLiteral("返回"), bar_);
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setFlat(true);
  back_->setVisible(showBack);
  connect(back_, &QPushButton::clicked, this, [this] {
    if (context_.router) context_.router->pop();
  });
  title_ = new QLabel(title, bar_);
  title_->setObjectName(QStringLiteral("pageTitle"));
  title_->setAlignment(Qt::AlignCenter);
  // A spacer as wide as the back button keeps the title centred.
  auto *balance = new QWidget(bar_);
  balance->setFixedWidth(back_->sizeHint().width());
  balance->setVisible(showBack);
  barLayout->addWidget(back_);
  barLayout->addWidget(title_, 1);
  barLayout->addWidget(balance);
  outer->addWidget(bar_);

  body_ = new QVBoxLayout;
  body_->setContentsMargins(24, 24, 24, 24);
  outer->addLayout(body_, 1);

  if (context_.theme) connect(context_.theme, &ThemeHolder::changed, this, [this] { applyTheme(); });
  PageScaffold::applyTheme();
}

void PageScaffold::applyTheme() {
  if (!context_.theme) return;
  const apptheme::AppTheme &t = context_.theme->current();
  setPalette(apptheme::toPalette(t));
  bar_->setStyleSheet(QStringLiteral("#pageBar { background: %1; border-bottom: %2px solid %3; }"
                                     "#pageBar QLabel, #pageBar QPushButton { color: %4; }")
                          .arg(rgba(t.appBar.background))
                          .arg(t.dividerThickness)
                          .arg(rgba(t.colorScheme.outline))
                          .arg(rgba(t.appBar.foreground)));
  title_->setFont(t.textTheme.titleSmall.font());
  back_->setFont(t.textTheme.bodyMedium.font());
}
