// A controller over a fresh data folder, writing through a store of its own
// (not loaded), with a hand-moved clock and short timers, plus helpers to make
// and read back note files.
#pragma once
#include "dataMachine/machine_testing.h"
#include "dataMachine/note_services.h"
#include "dataMachine/store_fixture.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"
#include "editor/editor_machine_testing.h"

#include <QFileInfo>
#include <QSignalSpy>

// One stored stroke record: a plain pen line from (10, 10) to (20, 20).
inline const QString kStroke = QStringLiteral(
    R"({"paintType":"simpleLine","startPoint":{"x":10.0,"y":10.0},"endPoint":{"x":20.0,"y":20.0},)"
    R"("path":"[{\"x\":10.0,\"y\":10.0},{\"x\":20.0,\"y\":20.0}]","color":"4278190080","thickness":1.6,)"
    R"("xLeft":10.0,"xRight":20.0,"yTop":10.0,"yBottom":20.0})");

// The components of a diagram layer's model.
inline int componentCount(const DiagramEditorContext *context) {
  return context ? int(context->canvasModel().components().size()) : -1;
}
inline QString editorType(const DiagramEditorContext *context) { return context->canvasState().editorType; }
// An edit of a diagram layer as the canvas makes it: the model emptied and
// filled from a layer text.
inline void editLayer(DiagramEditorContext *context, EditorLayer layer, const QByteArray &json) {
  CanvasModel &model = context->canvasModel();
  model.removeAllComponents();
  model.putLoaded(diagram_layers::read(layer, json));
}
inline void editLayer(DiagramEditorContext *context, EditorLayer layer, const QString &json) {
  editLayer(context, layer, json.toUtf8());
}

class EditorTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    EditorMachine::delays() = EditorMachine::Delays{.tip = 60, .emptyChange = 10, .pickers = 5, .snapBack = 30,
                                                    .growth = 40, .autoFit = 10, .contentWidth = 10};
    store = NoteServices::make(NoteMachine::Options{.startInit = false});
    em = std::make_unique<EditorMachine>();
    em->setStore(store.get());
    em->setClock([this] { return clock; });
    EditorMachineTesting::state(*em).geometry.contentWidth = 1160;
    EditorMachineTesting::state(*em).geometry.contentHeight = 676;
  }
  void TearDown() override {
    em.reset();
    store.reset();
    EditorMachine::delays() = EditorMachine::Delays{};
  }

  // A note written to its file, as the store hands it over.
  EntityPtr makeNote(const QString &id, const Entity::Update &u = {}, const QString &title = QStringLiteral("t")) {
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = id, .title = title});
    e->update(u);
    store_testing::writeNoteFile(*e);
    return e;
  }
  OJson stored(const QString &id) const { return readJson(Entity::filePathFor(id)); }
  QByteArray storedBytes(const QString &id) const { return read(Entity::filePathFor(id)); }

  qint64 clock = 1'000'000;
  NoteServices::Owned store;
  std::unique_ptr<EditorMachine> em;
};
