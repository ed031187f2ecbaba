// The settings page over a real store in a temporary data folder, in a router
// with stand-in pages for the routes it opens, and recording toast and dialog
// services.
#pragma once
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"
#include "settings/settings_page.h"
#include "settings/settings_page_state.h"
#include "settings/settings_row.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"

#include <QStackedWidget>
#include <QTest>

class SettingsFixture : public StoreTest {
protected:
  QWidget window;
  QStackedWidget *stack = nullptr;
  NoteServices::Owned store;
  std::unique_ptr<Router> router;
  ThemeHolder theme;
  RecordingToasts toasts;
  RecordingDialogs dialogs;
  AppContext context;

  void open() {
    store = load();
    stack = new QStackedWidget(&window);
    router = std::make_unique<Router>(stack);
    context = {.noteMachine = store.get(), .router = router.get(), .toast = &toasts, .dialogs = &dialogs,
               .theme = &theme, .settings = &NoteServices::of(*store).settings(), .account = &NoteServices::of(*store).account()};
    router->addRoute("/", [] { return new QWidget; });
    router->addRoute("/settings", [this] { return new SettingsPage(context); });
    for (const char *r : {"/keymap", "/import", "/export", "/account"}) router->addRoute(r, [] { return new QWidget; });
    router->pushNamed("/");
    router->pushNamed("/settings");
    window.resize(900, 700);
    stack->setGeometry(window.rect());
    window.show();
  }
  void TearDown() override {
    delete stack;
    stack = nullptr;
    StoreTest::TearDown();
  }
  SettingsPage *page() const { return qobject_cast<SettingsPage *>(router->currentPage()); }
  SettingsRow *row(SettingsPage::Row r) const { return page()->row(r); }
  // A click on the row's right part, as a user taps it.
  void tap(SettingsPage::Row r) const { QTest::mouseClick(row(r)->actionArea(), Qt::LeftButton); }
  // Runs queued work (the page's coalesced refresh, the store's answers).
  void settle() const { ASSERT_TRUE(testenv::runQueued()); }
  void signIn() {
    NoteServices::of(*store).account().setUserInfo({{QStringLiteral("id"), QStringLiteral("u1")}});
    NoteServices::of(*store).account().getUserFromLocal();
  }
  RecordingDialogs::Request &last() { return dialogs.requests.last(); }
  QStringList shownTitles() const {
    QStringList out;
    for (SettingsRow *r : page()->rows())
      if (r->isVisibleTo(page())) out << r->title();
    return out;
  }
};
