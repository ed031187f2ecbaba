// The home window over a real store in a temporary data folder, with
// recording toast and dialog services.
#pragma once
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"
#include "editor/editor_machine.h"
#include "pages/home_page.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/note_list.h"

#include <QStackedWidget>
#include <QTest>

class Home : public StoreTest {
protected:
  QWidget window;
  QStackedWidget *stack = nullptr;
  NoteServices::Owned store;
  std::unique_ptr<EditorMachine> editor;
  std::unique_ptr<Router> router;
  ThemeHolder theme;
  RecordingToasts toasts;
  RecordingDialogs dialogs;
  AppContext context;
  HomePage *home = nullptr;

  void SetUp() override {
    StoreTest::SetUp();
    HomeActions::delays() = {1, 5};
    EditorMachine::delays().contentWidth = 1;
  }
  void TearDown() override {
    delete home;
    home = nullptr;
    StoreTest::TearDown();
  }
  // readOpenNote false: the store leaves the open note to the window's
  // note-read worker, as the program's does. settled false: returns once
  // the window is shown, the actions it started still running.
  void open(QSize size = {1160, 720}, bool readOpenNote = true, bool settled = true) {
    if (readOpenNote) {
      store = load();
    } else {
      store = NoteServices::make(NoteMachine::Options{.startInit = false, .readOpenNote = false});
      store->init();
    }
    editor = std::make_unique<EditorMachine>();
    editor->setStore(store.get());
    stack = new QStackedWidget(&window);
    router = std::make_unique<Router>(stack);
    context = {.noteMachine = store.get(), .editorMachine = editor.get(), .router = router.get(), .toast = &toasts,
               .dialogs = &dialogs, .theme = &theme, .settings = &NoteServices::of(*store).settings(), .account = &NoteServices::of(*store).account(),
               .assistant = &NoteServices::of(*store).assistant(), .sync = &NoteServices::of(*store).sync()};
    home = new HomePage(context, editor.get(), &window);
    window.resize(size);
    home->setGeometry(window.rect());
    window.show();
    home->rebuild();
    if (settled) settle();
  }
  // Runs the event loop until the deferred steps and a search ran and what
  // they queued for the event loop ran too.
  void settle() {
    ASSERT_TRUE(waitFor([&] { return home->actions()->pending() == 0 && !store->search().isRunning(); }));
    ASSERT_TRUE(testenv::runQueued());
  }
  ListDrawer *list() const { return home->view()->centre()->list(); }
  void clickRow(int row) {
    ListDrawer *l = list();
    const QRect r = l->visualRect(l->listModel()->index(row));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.topLeft() + NoteRowDelegate::contentRect().center());
    settle();
  }
  int rowOf(const QString &id) const {
    for (int i = 0; i < list()->listModel()->rowCount(); ++i)
      if (list()->listModel()->row(i).id == id) return i;
    return -1;
  }
};
