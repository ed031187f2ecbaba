/*
 * Builds the home window's columns and keeps the note area measured. rebuild() works out the
 * editor size from the top-level window, gives it to the editor machine and the right column, and
 * refreshes the view; it runs at construction, on a resize and after settings changes. The first
 * show queues the start-up work, where userInit() checks the account and may lead to a sync
 * through dataInit(), while fontsInit() requests the fonts.
 */
#include "pages/home_page.h"
#include "dataMachine/note_services.h"

#include "pages/sync_outlet.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/user_label.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcHomePage, "ui.homepage", QtWarningMsg)

HomePage::HomePage(const AppContext &context, EditorMachine *editorMachine, QWidget *parent)
    : PageScaffold(context, QString(), std::nullopt, parent), editorMachine_(editorMachine) {
  setObjectName(QStringLiteral("homePage"));
  body()->setContentsMargins(0, 0, 0, 0);
  AppContext c = context;
  // A machine passed to the constructor replaces the one in the copied context; with null the
  // context's own stays.
  if (editorMachine_) c.editorMachine = editorMachine_;
  actions_ = new HomeActions(c, this);
  view_ = new HomeView(c, actions_, this);
  body()->addWidget(view_);
  view_->left()->userLabel()->setSyncRun([this] { dataInit(); });
  if (c.noteMachine)
    // The switches (menu, search column) set the editor's width.
    connectGuarded(c.noteMachine, &NoteMachine::settingsChanged, this, [this] {
      // Several settings changes in one turn of the event loop end in a single rebuild. The flag
      // is cleared before rebuild(), so a change made during it queues another.
      if (queued_) return;
      queued_ = true;
      QTimer::singleShot(0, this, [this] {
        queued_ = false;
        rebuild();
      });
    });
  HomePage::applyTheme();
  rebuild();
}

// At a window width of 1000 with the menu shown, bar 2 leaves 567 and any other bar 799. With the
// menu hidden the results are 767 and 999.
int HomePage::editorWidth(int windowWidth, bool showMenu, int bar) {
  const int k = showMenu ? (bar == 2 ? 433 : 201) : (bar == 2 ? 233 : 1);
  return windowWidth - k;
}

void HomePage::rebuild() {
  NoteMachine *store = context().noteMachine;
  QWidget *win = window();
  const int w = win ? win->width() : width(), h = win ? win->height() : height();
  // Without a store the menu counts as shown and bar as 2, which gives the narrowest editor.
  const int ew = editorWidth(w, store ? NoteServices::of(*store).settings().showMenu() : true, store ? NoteServices::of(*store).settings().bar() : 2);
  const int eh = h - 44;
  if (editorMachine_) {
    editorMachine_->reportContentSize(QSizeF(ew, eh));
    if (context().theme) editorMachine_->exports().usePageBackground(context().theme->current().colorScheme.secondary);
  }
  view_->right()->setEditorSize(ew, eh);
  view_->refresh();
}

void HomePage::applyTheme() { PageScaffold::applyTheme(); }

void HomePage::resizeEvent(QResizeEvent *event) {
  PageScaffold::resizeEvent(event);
  rebuild();
}

void HomePage::showEvent(QShowEvent *event) {
  PageScaffold::showEvent(event);
  if (started_) return;
  started_ = true;
  // After the first frame, without waiting for either.
  QTimer::singleShot(0, this, [this] {
    guarded(lcHomePage, "start", [this] {
      userInit();
      fontsInit();
    });
  });
}

void HomePage::userInit() {
  NoteMachine *store = context().noteMachine;
  if (!store) return;
  // A keyring may answer late: the refresh waits for the token, the window does not.
  QPointer<HomePage> self(this);
  // The page may be gone when the token or the account reply arrives, so both callbacks go through
  // the QPointer. An empty token or site address ends the start-up check without a message.
  NoteServices::of(*store).account().tokenStore().whenLoaded(this, [self] {
    NoteMachine *store = self ? self->context().noteMachine : nullptr;
    if (!store || NoteServices::of(*store).account().tokenStore().token().isEmpty() || NoteServices::of(*store).deployment().siteUrl().isEmpty()) return;
    // An expired or missing login signs out locally inside getUserInfoApi.
    NoteServices::of(*store).account().getUserInfoApi([self](const QVariantMap &result) {
      if (!self) return;
      // A sync starts only if the status is OK and cloud is true. With another status the reply's
      // msg, if there is one, is shown as an error.
      if (result.value(QStringLiteral("status")) == QLatin1String("OK")) {
        if (result.value(QStringLiteral("cloud")).toBool()) self->dataInit();
        return;
      }
      if (result.contains(QStringLiteral("msg")) && self->context().toast)
        self->context().toast->error(result.value(QStringLiteral("msg")).toString());
    });
  });
}

void HomePage::fontsInit() {
  NoteMachine *store = context().noteMachine;
  if (!store) return;
  // The downloads are requested one after another without waiting for a result, and the callback
  // ignores failures.
  for (const char *name : {"simfang", "simfang-Bold", "notoColorEmoji"})
    NoteServices::of(*store).settings().downloadFontFromUrl(QLatin1String(name), [](bool, const QString &) {});
}

// This also serves the user label's sync action, so both ways start the same run.
void HomePage::dataInit() { AppSyncOutlet::startRun(context(), SyncCopy::home); }
