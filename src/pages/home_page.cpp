#include "pages/home_page.h"

#include "ui_kit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

HomePage::HomePage(const AppContext &context, EditorMachine *editorMachine, QWidget *parent)
    : PageScaffold(context, QString(), std::nullopt, parent), editorMachine_(editorMachine) {
  headline_ = new QLabel(QStringLiteral("Korvane"), this);
  headline_->setObjectName(QStringLiteral("homeHeadline"));
  headline_->setAlignment(Qt::AlignCenter);
  body()->addStretch();
  body()->addWidget(headline_);
  body()->addStretch();
  HomePage::applyTheme();
}

void HomePage::applyTheme() {
  PageScaffold::applyTheme();
  if (!context().theme || !headline_) return;
  const apptheme::AppTheme &t = context().theme->current();
  headline_->setFont(t.textTheme.headlineSmall.font());
  QPalette p = headline_->palette();
  p.setColor(QPalette::WindowText, t.colorScheme.onSurface);
  headline_->setPalette(p);
}
