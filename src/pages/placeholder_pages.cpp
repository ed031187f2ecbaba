/*
 * Builds pages that have only an app bar and an empty body, with the two concrete pages supplying
 * just their titles.
 */
#include "pages/placeholder_pages.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const AppContext &context, const QString &title, QWidget *parent,
                                 AdaptiveAppBar::Options bar)
    : PageScaffold(context, title, bar, parent) {
  // The stretch is the body's only item.
  body()->addStretch();
}

AccountSyncPage::AccountSyncPage(const AppContext &context, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("账号与同步"), parent) {}

UserInfoPage::UserInfoPage(const AppContext &context, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("用户信息"), parent) {}
