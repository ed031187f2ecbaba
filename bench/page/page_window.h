// One large note alone in the note area (NoteArea) of a 1200 x 800 window
// offscreen, over a store and controller of its own in a temporary data
// folder, opened as the note list opens it. The note page benchmarks share it.
#pragma once
#include "base/device.h"
#include "dataMachine/note_services.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "editor/editor_machine.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "note_page/page_view.h"
#include "ui_kit/app_context.h"
#include "widgets/home_actions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Runs the loop until `done`, false after `ms`.
inline bool waitFor(const std::function<bool()> &done, int ms = 60000) {
  QDeadlineTimer t(ms);
  while (!done()) {
    if (t.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct PageWindow {
  // `makeNote` gets the data folder (its "file" folder may be filled there).
  explicit PageWindow(const std::function<EntityPtr(const QString &folder)> &makeNote) {
    QDir(dir.path()).mkpath(QStringLiteral("entity"));
    file::useDataFolder(dir.path());
    // The store loads the note from the data folder, where the blocks find "file/".
    store_testing::writeStore({makeNote(dir.path())});
    machine = NoteServices::make(NoteMachine::Options{.startInit = false});
    machine->init();
    note = machine->state().currentEntity;
    Device::setInfo({{"dpr", 1.0}, {"width", 1200.0}, {"height", 800.0}, {"type", "Pc"}});
    em = std::make_unique<EditorMachine>();
    em->setStore(machine.get());
    em->reportContentSize(QSizeF(1200, 800));
    context.noteMachine = machine.get();
    context.editorMachine = em.get();
    HomeActions::delays().step = 0;
    actions = std::make_unique<HomeActions>(context);
    window = std::make_unique<NoteArea>(machine.get(), em.get());
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
  }
  // The note list's open request, then the first painted page.
  void open() {
    actions->openFromList(note->id);
    QDeadlineTimer t(10000);
    while (!(window->page() && window->page()->isVisible() && em->note().entity == note) && !t.hasExpired())
      QCoreApplication::processEvents();
    window->page()->view()->viewport()->repaint();
  }
  QTemporaryDir dir;
  ConstEntityPtr note;
  NoteServices::Owned machine;
  std::unique_ptr<EditorMachine> em;
  AppContext context;
  std::unique_ptr<HomeActions> actions;
  std::unique_ptr<NoteArea> window;
};
