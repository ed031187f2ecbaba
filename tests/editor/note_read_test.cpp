// A note read ahead (on a worker) and then loaded: its decoded layers serve
// only the texts the note still holds.
#include "drawing_board/drawing_controller.h"
#include "editor/note_read.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "editor_fixture.h"

namespace {

const QString kAheadStroke = QStringLiteral(
    R"({"paintType":"simpleLine","startPoint":{"x":1.0,"y":2.0},"endPoint":{"x":3.0,"y":4.0},)"
    R"("path":"[{\"x\":1.0,\"y\":2.0},{\"x\":3.0,\"y\":4.0}]","color":"4278190080","thickness":1.6,)"
    R"("xLeft":1.0,"xRight":3.0,"yTop":2.0,"yBottom":4.0})");

// Read on the test's thread from what the store holds of its data folder.
NoteRead readAhead(const NoteMachine &store, const QString &id) { return note_read::read(store.files().snapshot(), id); }

TEST_F(EditorTest, LayersReadAheadServeOnlyTheTextsTheNoteHolds) {
  const QByteArray mind = diagram_texts::defaultMindData;
  makeNote(QStringLiteral("r1"), {.flowChartContent = mind, .paint = QStringList{kAheadStroke}});

  NoteRead read = readAhead(*store, QStringLiteral("r1"));
  ASSERT_TRUE(read.file.entity);
  ASSERT_EQ(read.layers.strokes.records.size(), 1u);
  EntityPtr note = read.file.entity;
  em->reInit(note, std::move(read.layers));
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 2);
  ASSERT_EQ(em->note().drawingController->historyData().size(), 1u);
  EXPECT_TRUE(em->note().drawingController->historyData()[0].valid);
  EXPECT_EQ(em->note().drawingController->getHistoryData(), QStringList{kAheadStroke});

  // The note changed after the read: its own texts are read instead.
  read = readAhead(*store, QStringLiteral("r1"));
  note = read.file.entity;
  note->update({.flowChartContent = diagram_texts::emptyDiagramData, .paint = QStringList{kAheadStroke, kAheadStroke}});
  em->reInit(note, std::move(read.layers));
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
  EXPECT_EQ(em->note().drawingController->historyData().size(), 2u);

  // A layer that could not be read ahead opens as the substitute, as one
  // read on the spot does.
  makeNote(QStringLiteral("r2"), {.flowChartContent = QByteArrayLiteral("{\"components\":7}")});
  read = readAhead(*store, QStringLiteral("r2"));
  ASSERT_TRUE(read.layers.flow.error);
  em->reInit(read.file.entity, std::move(read.layers));
  EXPECT_EQ(em->damagedLayers(), (QList<EditorLayer>{EditorLayer::flow}));
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
}

// The text is read into its document ahead too; the page takes that document
// only while the note holds the text it was read from.
TEST_F(EditorTest, TextReadAheadServesOnlyTheTextTheNoteHolds) {
  makeNote(QStringLiteral("r3"), {.content = QStringLiteral("a\n\n**b**\n\n\n\n")});
  NoteRead read = readAhead(*store, QStringLiteral("r3"));
  ASSERT_TRUE(read.layers.text.document);
  const MutableDocumentPtr ahead = read.layers.text.document;
  em->reInit(read.file.entity, std::move(read.layers));
  EXPECT_EQ(em->note().documentEditor->documentPtr(), ahead);
  EXPECT_EQ(markdown::dumpDocument(*ahead),
            markdown::dumpDocument(*markdown::deserializeMarkdownToDocument(QStringLiteral("a\n\n**b**\n\n"))));

  read = readAhead(*store, QStringLiteral("r3"));
  EntityPtr note = read.file.entity;
  note->update({.content = QStringLiteral("c")});
  em->reInit(note, std::move(read.layers));
  ASSERT_EQ(em->note().documentEditor->document().nodes().size(), 1);
  EXPECT_EQ(markdown::dumpDocument(em->note().documentEditor->document()),
            markdown::dumpDocument(*markdown::deserializeMarkdownToDocument(QStringLiteral("c"))));
}

// A note already in memory is read ahead from its own texts, with the same
// check: what it holds when the page takes them.
TEST_F(EditorTest, ANoteInMemoryIsReadAheadFromTheTextsItHolds) {
  makeNote(QStringLiteral("r4"), {.content = QStringLiteral("x\n\n"),
                                  .flowChartContent = diagram_texts::defaultMindData,
                                  .paint = QStringList{kAheadStroke}});
  const EntityPtr note = readAhead(*store, QStringLiteral("r4")).file.entity;
  ASSERT_TRUE(note && note->isContentLoaded());
  ReadLayers layers = note_read::read(LayerTexts::of(*note));
  const MutableDocumentPtr ahead = layers.text.document;
  ASSERT_TRUE(ahead);
  ASSERT_EQ(layers.strokes.records.size(), 1u);
  em->reInit(note, std::move(layers));
  EXPECT_EQ(em->note().documentEditor->documentPtr(), ahead);
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 2);
  EXPECT_EQ(em->note().drawingController->historyData().size(), 1u);

  layers = note_read::read(LayerTexts::of(*note));
  note->update({.content = QStringLiteral("y"), .flowChartContent = diagram_texts::emptyDiagramData});
  em->reInit(note, std::move(layers));
  EXPECT_EQ(markdown::dumpDocument(em->note().documentEditor->document()),
            markdown::dumpDocument(*markdown::deserializeMarkdownToDocument(QStringLiteral("y"))));
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
  EXPECT_EQ(em->note().drawingController->historyData().size(), 1u);
}

// The picture's area reaches one past the farthest shape of the flowchart
// (beyond the margins), whether the layer is as it was read ahead or a shape
// has moved since.
TEST_F(EditorTest, TheExportAreaReachesTheFarthestShapeOfALayerReadAhead) {
  auto shape = [](const char *id, double x, double y) {
    return QStringLiteral(R"({"id":"%1","position":[%2,%3],"size":[100.0,50.0],"min_size":[10.0,10.0],"leve":0,)"
                          R"("isShow":1,"direction":"right","theme":"color","type":"rect","z_order":0,"parent_id":null,)"
                          R"("children_ids":[],"connections":[],"dynamic_data":{"color":"4294901760",)"
                          R"("borderColor":"4278190080","textColor":"4278190080","text":""}})")
        .arg(QLatin1String(id))
        .arg(x, 0, 'f', 2)
        .arg(y, 0, 'f', 2);
  };
  makeNote(QStringLiteral("r5"), {.flowChartContent = QStringLiteral(R"({"components":[%1,%2],"links":[]})")
                                                          .arg(shape("a", 3000.75, -20), shape("b", 12.5, 2500.25))
                                                          .toUtf8()});
  const EntityPtr note = readAhead(*store, QStringLiteral("r5")).file.entity;
  ASSERT_TRUE(note);
  em->reInit(note, note_read::read(LayerTexts::of(*note)));
  CanvasModel &model = em->diagramContext(EditorLayer::flow)->canvasModel();
  ASSERT_TRUE(model.loadedPlaces());
  EXPECT_EQ(em->exports().getTrueSquare(), QSizeF(3001 + 460, std::max(2501.0 + 300, em->pageTileHeight())));
  model.getComponent(QStringLiteral("b")).move({4000, 3000});
  ASSERT_FALSE(model.loadedPlaces());
  EXPECT_EQ(em->exports().getTrueSquare(), QSizeF(4013 + 460, std::max(5501.0 + 300, em->pageTileHeight())));
}

}  // namespace
