// The note page of a stored note in a 1000 x 700 note area, for the page's
// tests: the store, the controller, the text autosave and the note area.
#pragma once
#include "dataMachine/store_fixture.h"
#include "dataMachine/note_services.h"
#include "editor/editor_machine.h"
#include "editor/text_panel_state.h"
#include "editor/text_autosave.h"
#include "note_page/editor_board.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "note_page/page_view.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/color_dialog.h"
#include "ui_kit/small_outline_btn.h"

#include <QSignalSpy>
#include <QTest>

class NotePageTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    TextAutosave::delays() = {.save = 20, .heightCheck = 10};
  }
  void TearDown() override {
    close();
    TextAutosave::delays() = {};
    StoreTest::TearDown();
  }

  // Stores the notes, loads the store and shows the page of `open` in a 1000 x 700 note area.
  void open(const QList<Entity> &notes, const QString &openId) {
    for (const Entity &e : notes) writeJson(Entity::filePathFor(e.id), e.toJson());
    writeJson("db.json", index(notes));
    machine = load();
    em = std::make_unique<EditorMachine>();
    em->setStore(machine.get());
    em->reportContentSize(QSizeF(1000, 700));
    autosave = std::make_unique<TextAutosave>(machine.get(), em.get());
    window = std::make_unique<NoteArea>(machine.get(), em.get(), autosave.get());
    window->resize(1000, 700);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window.get());
    (void)QTest::qWaitForWindowActive(window.get());
    machine->switchEntity(openId);
    em->reInit(machine->state().currentEntity);
    window->refreshNow();
    settleRequests();
  }
  // Runs the event loop until the request steps of the page's last refresh
  // ran (a locked note has none), and what they queued (the caret reveal).
  void settleRequests() {
    ASSERT_TRUE(page());
    if (!page()->isLocked()) {
      QSignalSpy done(page(), &NotePage::requestsDone);
      ASSERT_TRUE(waitFor([&] { return done.count() >= 1; }));
    }
    ASSERT_TRUE(testenv::runQueued());
  }
  Entity entity(const QString &id, const QString &title, const QString &content = QStringLiteral("第一段\n\n第二段"),
                const QString &version = QStringLiteral("2.7.0")) {
    Entity e(version, {.id = id, .title = title});
    e.update({.content = content});
    e.version = version;
    return e;
  }
  // Lets the page, the controller and the store go (open() makes new ones).
  void close() {
    window.reset();
    autosave.reset();
    em.reset();
    machine.reset();
  }
  NotePage *page() const { return window->page(); }
  // The page's panels over the text.
  TextPanelState *panelState() const { return page()->panelState(); }
  // Clicks "确认" (or "取消") of the colour dialog shown over the window.
  bool answerColorDialog(bool confirm) {
    ColorDialog *card = nullptr;
    const bool shown = waitFor([&] {
      for (ColorDialog *c : window->findChildren<ColorDialog *>())
        if (c->isVisible()) card = c;
      return card != nullptr;
    });
    if (!shown) return false;
    QTest::mouseClick(confirm ? card->okButton() : card->cancelButton(), Qt::LeftButton);
    return true;
  }
  QWidget *viewport() const { return page()->view()->viewport(); }
  // The viewport point of a canvas point.
  QPoint at(QPointF canvas) const { return em->geometry().matrix.map(canvas).toPoint(); }
  // A mouse drag over the text of node `node` from one offset to another, as
  // a user selects with the mouse.
  void dragSelect(int node, int from, int to) {
    RichEditor *text = page()->textEditor();
    const QString id = em->note().documentEditor->document().getNodeAt(node)->id();
    auto pointAt = [&](int offset) {
      const QRectF r = *text->documentLayout().getRectForPosition({id, TextNodePosition(offset)});
      return at(text->mapTo(page()->board(), QPoint(int(r.left()) + (offset ? 0 : 1), int(r.center().y()))));
    };
    const QPoint start = pointAt(from), end = pointAt(to);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, start);
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(viewport(), start + (end - start) * i / 8);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, end);
  }

  NoteServices::Owned machine;
  std::unique_ptr<EditorMachine> em;
  std::unique_ptr<TextAutosave> autosave;
  std::unique_ptr<NoteArea> window;
};
