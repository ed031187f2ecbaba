// Pages of the route table that are not built yet: each shows its title and
// a back button. The real pages replace these classes one by one.
#pragma once
#include "pages/page_scaffold.h"

class PlaceholderPage : public PageScaffold {
  Q_OBJECT
public:
  PlaceholderPage(const AppContext &context, const QString &title, QWidget *parent = nullptr,
                  AdaptiveAppBar::Options bar = {});
};

class AccountSyncPage : public PlaceholderPage {
  Q_OBJECT
public:
  explicit AccountSyncPage(const AppContext &context, QWidget *parent = nullptr);
};

class UserInfoPage : public PlaceholderPage {
  Q_OBJECT
public:
  explicit UserInfoPage(const AppContext &context, QWidget *parent = nullptr);
};
