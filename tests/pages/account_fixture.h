// The store at the loopback service with recording toasts and dialogs and a
// real router whose routes are labels, for the account steps and pages.
#pragma once
#include "dataMachine/sync_fixture.h"
#include "dataMachine/note_services.h"
#include "ui_kit/app_context.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/router.h"

#include <QLabel>
#include <QStackedWidget>

class AccountStepsTest : public SyncTest {
protected:
  void SetUp() override {
    SyncTest::SetUp();
    for (const char *r : {"/", "/login", "/account", "/info"})
      router.addRoute(r, [r] { return new QLabel(QString::fromLatin1(r)); });
    router.pushNamed("/");
  }
  AppContext context(NoteMachine &m) {
    AppContext c;
    c.noteMachine = &m;
    c.settings = &NoteServices::of(m).settings();
    c.account = &NoteServices::of(m).account();
    c.router = &router;
    c.toast = &toasts;
    c.dialogs = &dialogs;
    return c;
  }
  QStringList toastTexts() const {
    QStringList out;
    for (const auto &t : toasts.shown) out << QString::fromLatin1(toastKindName(t.kind)) + ":" + t.text;
    return out;
  }
  // Answers the newest password dialog.
  void answerSecret(std::optional<QString> text) {
    ASSERT_FALSE(dialogs.requests.isEmpty());
    ASSERT_EQ(dialogs.requests.last().kind, RecordingDialogs::Kind::secret);
    dialogs.requests.last().onInput(text);
  }

  QStackedWidget stack;
  Router router{&stack};
  RecordingToasts toasts;
  RecordingDialogs dialogs;
  QObject page;
};

