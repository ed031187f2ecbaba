// Loading a note into the controller, dropping it, and refresh.
#include "base/device.h"
#include "editor/editor_machine_testing.h"
#include "editor/text_panel_state.h"
#include "drawing_board/drawing_controller.h"
#include "editor_fixture.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/serialization/markdown_serialization.h"

using diagram_texts::defaultMindData;
using diagram_texts::emptyDiagramData;

// Checks what the controller holds after a note is opened with reInit, reloaded in part with
// reInitContent, dropped with setIsInit(true) or announced with refresh. reInit turns the content
// into a document and a first undo entry, the strokes into the drawing board and the two diagram
// texts into canvas models, with a default for a diagram that is absent or cannot be read. Opening
// a note must leave its stored texts and mode as they are, so several tests compare the record or
// the bytes of the file before and after. State is read back through the groups note(), layers(),
// histories(), geometry() and requests().
TEST_F(EditorTest, ConstructorDefaults) {
  // Set before the controller is made, because it takes its first content size from the device.
  Device::info().set(QStringLiteral("width"), 1234.0);
  Device::info().set(QStringLiteral("height"), 567.0);
  // A controller of its own is needed: the fixture has already given em a store, a clock and a
  // content size.
  EditorMachine fresh;
  EXPECT_EQ(fresh.geometry().contentWidth, 1234.0);
  EXPECT_EQ(fresh.geometry().contentHeight, 567.0);
  EXPECT_EQ(fresh.layers().mode, EditorLayer::text);
  EXPECT_TRUE(fresh.requests().isSecreting);
  // The page's panels start over the whole tool list, the first highlighted.
  const TextPanelState panels;
  EXPECT_EQ(panels.toolPanelType(), "image");
  EXPECT_EQ(panels.toolList().size(), 30);
  EXPECT_EQ(panels.toolList(), tools::toolList());
  EXPECT_TRUE(fresh.geometry().matrix.isIdentity());
  EXPECT_EQ(fresh.penWidth().value(), 2.0);
  // Two columns hold until a note is opened; the fixture's area of 1160 then gives four.
  EXPECT_EQ(fresh.geometry().pageColumns, 2);
  EXPECT_EQ(fresh.geometry().currentPage, 1);
  EXPECT_EQ(fresh.defaultDiagramData(EditorLayer::mind), defaultMindData);
  EXPECT_EQ(fresh.defaultDiagramData(EditorLayer::flow), emptyDiagramData);
  EXPECT_FALSE(fresh.note().entity);
}

// How the stored content becomes the document, the first undo entry and the flags.
TEST_F(EditorTest, ReInitReadsContent) {
  struct Case {
    const char *name;
    std::optional<QString> content;
    QString title;
    QString docMarkdown;  // what the document holds, written back
    // The stored content as it is, without the clean-up the document gets. Only absent content
    // differs: it becomes two breaks.
    QString entry0;
    bool empty;
  };
  // Breaks count in pairs: four breaks alone are an empty note, three are not. Surplus breaks at
  // the end are left out of the document, so abc with five breaks reads like abc with two, while
  // breaks between two texts are kept.
  const QList<Case> cases{
      {"absent", std::nullopt, "t", markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("\n\n")),
       "\n\n", true},
      // A save's closing blank line is no paragraph: the note saved again is the text it was.
      {"closing blank line", QStringLiteral("line one\n\nline two\n\n"), "t", "line one\n\nline two\n\n",
       "line one\n\nline two\n\n", false},
      {"only breaks", QStringLiteral("\n\n\n\n"), "t",
       markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("\n\n")), "\n\n\n\n", true},
      {"empty", QStringLiteral(""), "t",
       markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("")), "", true},
      {"odd breaks", QStringLiteral("\n\n\n"), "t",
       markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("\n\n")), "\n\n\n", false},
      {"odd breaks after text", QStringLiteral("a\n\n\n"), "t", "a\n\n", "a\n\n\n", false},
      {"five trailing breaks", QStringLiteral("abc\n\n\n\n\n"), "t",
       markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("abc\n\n")),
       "abc\n\n\n\n\n", false},
      {"breaks inside kept", QStringLiteral("a\n\n\n\nb"), "",
       markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("a\n\n\n\nb")), "a\n\n\n\nb",
       false},
      {"insert marker dropped", QStringLiteral("x![placeholder::::l]()y"), "t",
       markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("xy")),
       "x![placeholder::::l]()y", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto note = makeNote(QStringLiteral("n1"), {}, c.title);
    // Assigned after makeNote has written the file, so the content exists only in the record and
    // reInit has to take it from there.
    note->content = c.content;
    em->reInit(note);
    ASSERT_TRUE(em->note().documentEditor);
    EXPECT_EQ(markdown::serializeDocumentToMarkdown(em->note().documentEditor->document()), c.docMarkdown);
    // The same controller loads one case after another, so a single entry also shows that loading
    // starts the history afresh.
    ASSERT_EQ(em->histories().historyList.size(), 1);
    EXPECT_EQ(em->histories().historyList[0], (TextHistoryEntry{c.entry0, "0-0"}));
    // The time comes from the clock given to the controller, which stands still here.
    EXPECT_EQ(em->histories().historyTime, clock);
    EXPECT_EQ(em->requests().isCurEntityEmpty, c.empty);
    // An untitled note's page starts in the title field, another's at the caret.
    EXPECT_EQ(em->note().openingFocus, c.title.isEmpty() ? FocusAsk::title : FocusAsk::caret);
    EXPECT_EQ(em->note().titleController->text(), c.title);
    // The document may have been tidied, but the record must keep its exact text: opening a note
    // is not an edit.
    EXPECT_EQ(note->content, c.content);
  }
}

TEST_F(EditorTest, ReInitBuildsEveryLayer) {
  auto note = makeNote(QStringLiteral("n1"), {.content = QStringLiteral("hello"), .paint = QStringList{kStroke}});
  // Puts the controller in the state between two notes, so that reInit can be seen to end it.
  em->setIsInit(true);
  EXPECT_TRUE(em->note().isInit);
  em->reInit(note);
  EXPECT_FALSE(em->note().isInit);
  EXPECT_EQ(em->note().entity, note);  // the store's own record
  ASSERT_TRUE(em->note().editContext);
  // The edit context must refer to the very editor and composer the controller holds. With copies,
  // an edit made through one would not show in the other.
  EXPECT_EQ(&em->note().editContext->editor(), em->note().documentEditor.get());
  EXPECT_EQ(&em->note().editContext->composer(), em->note().composer.get());
  EXPECT_FALSE(em->note().composer->selection());
  ASSERT_TRUE(em->note().drawingController);
  EXPECT_EQ(em->note().drawConfig.data(), em->note().drawingController->drawConfig());
  EXPECT_EQ(em->note().drawingController->getHistoryData(), QStringList{kStroke});
  ASSERT_TRUE(em->diagramContext(EditorLayer::flow) && em->diagramContext(EditorLayer::mind));
  EXPECT_EQ(editorType(em->diagramContext(EditorLayer::flow)), "FlowChart");
  EXPECT_EQ(editorType(em->diagramContext(EditorLayer::mind)), "MindMap");
  // No map is stored, so the layer holds the default one: a centre topic and one branch.
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::mind)), 2);
  EXPECT_TRUE(em->note().editorGlobalKey && em->note().boardGlobalKey && em->note().globalKey);
  // A new note in a 1160 x 676 area: 4 x 3 pages.
  EXPECT_EQ(em->geometry().pageColumns, 4);
  EXPECT_EQ(em->geometry().pageRows, 3);
  EXPECT_EQ(em->geometry().paintWidth, 3600);
  EXPECT_EQ(em->geometry().paintHeight, 3858);
  EXPECT_EQ(em->geometry().rendPageList.first(), "1-1");
  // 4 columns by 3 rows: the whole canvas is in the render list at the start.
  EXPECT_EQ(em->geometry().rendPageList.size(), 12);
}

TEST_F(EditorTest, DiagramLayersLoadStoredTexts) {
  const QByteArray oneBox = QByteArrayLiteral(
      R"({"components":[{"id":"a","position":[1.0,2.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"type":"rect","z_order":1,"parent_id":null,"children_ids":[],"connections":[],"dynamic_data":{"color":"4294967295","borderColor":"4278190080","textColor":"4278190080"}}],"links":[]})");
  struct Case {
    const char *name;
    QByteArray flow, mind;
    QByteArray flowEntry, mindEntry;
    int flowCount, mindCount;
  };
  // A stored mind map without components is replaced by the default map, on the canvas and as the
  // first undo entry, and does not count as damaged. A flowchart without components is simply
  // empty.
  const QList<Case> cases{
      {"nothing stored", "", "", emptyDiagramData, defaultMindData, 0, 2},
      {"empty mind map text", "", emptyDiagramData, emptyDiagramData, defaultMindData, 0, 2},
      {"flowchart stored", oneBox, "", oneBox, defaultMindData, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto note = makeNote(QStringLiteral("d1"), {.mindMapContent = c.mind, .flowChartContent = c.flow});
    em->reInit(note);
    EXPECT_EQ(em->histories().flowHistoryList, QList<QByteArray>{c.flowEntry});
    EXPECT_EQ(em->histories().mindHistoryList, QList<QByteArray>{c.mindEntry});
    // Unlike the text history, whose time is set from the clock on loading, the flowchart history
    // starts at zero.
    EXPECT_EQ(em->histories().flowHistoryTime, 0);
    EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), c.flowCount);
    EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::mind)), c.mindCount);
    EXPECT_TRUE(em->damagedLayers().isEmpty());
  }
}

// A stored diagram the reader rejects: the note opens with the substitute,
// and the stored text stays byte for byte until the user changes the layer.
TEST_F(EditorTest, DamagedDiagramOpensAndIsNotOverwritten) {
  // Two ways to be unreadable: this one is valid JSON, but its component has a number as id and
  // none of the other fields of a box; the one below is not JSON at all.
  const QByteArray badFlow = QByteArrayLiteral(R"({"components":[{"id":7}],"links":[]})");
  const QByteArray badMind = QByteArrayLiteral("not json");
  auto note = makeNote(QStringLiteral("bad"), {.mode = QStringLiteral("FLOW"), .mindMapContent = badMind,
                                                .flowChartContent = badFlow});
  em->reInit(note);
  // The flowchart comes first in the list, then the mind map, and both are reported although only
  // the flowchart is on top.
  EXPECT_EQ(em->damagedLayers(), (QList<EditorLayer>{EditorLayer::flow, EditorLayer::mind}));
  EXPECT_EQ(em->histories().flowHistoryList, QList<QByteArray>{emptyDiagramData});
  EXPECT_EQ(em->histories().mindHistoryList, QList<QByteArray>{defaultMindData});
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::flow)), 0);
  EXPECT_EQ(componentCount(em->diagramContext(EditorLayer::mind)), 2);

  // Leaving both layers with the note given, undo and redo at the ends, and a
  // reset to the substitute write nothing into those keys.
  em->switchMode(EditorLayer::mind, {.entity = note});
  em->switchMode(EditorLayer::text, {.entity = note});
  em->historyUndo(EditorLayer::flow);
  em->historyRedo(EditorLayer::mind);
  em->resetDiagram(EditorLayer::flow, note);
  em->resetDiagram(EditorLayer::mind, note);
  EXPECT_EQ(note->flowChartContent, badFlow);
  EXPECT_EQ(note->mindMapContent, badMind);
  const OJson file = stored(QStringLiteral("bad"));
  EXPECT_EQ(file["flowChartContent"], badFlow.toStdString());
  EXPECT_EQ(file["mindMapContent"], badMind.toStdString());
  // The new mode proves that the file was written after loading, so the damaged texts came through
  // a real save and were not just left in an untouched file.
  EXPECT_EQ(file["mode"], "TEXT");

  // A changed layer is the user's: it is saved from then on.
  em->diagramHistoryAdd(EditorLayer::mind, em->defaultDiagramData(EditorLayer::flow));
  em->historyUndo(EditorLayer::mind);  // back to the substitute: still not written
  EXPECT_EQ(note->mindMapContent, badMind);
  em->historyRedo(EditorLayer::mind);
  // Redo returns to the changed text, and this time it replaces the damaged one in the note.
  EXPECT_EQ(note->mindMapContent, emptyDiagramData);
  // Repairing one layer leaves the other alone: the flowchart is still damaged and still
  // protected.
  EXPECT_EQ(em->damagedLayers(), (QList<EditorLayer>{EditorLayer::flow}));
}

TEST_F(EditorTest, StoredModeOutsideTheFourOpensText) {
  auto note = makeNote(QStringLiteral("m1"), {.mode = QStringLiteral("SKETCH")});
  const QByteArray before = storedBytes("m1");
  em->reInit(note);
  EXPECT_EQ(em->layers().mode, EditorLayer::text);
  // The unknown mode stays in the record, so opening and closing such a note does not lose it.
  EXPECT_EQ(note->mode, "SKETCH");
  EXPECT_EQ(storedBytes("m1"), before);
}

TEST_F(EditorTest, StoredModeOpensThatLayerWithoutSaving) {
  for (const QString mode : {"PAINT", "MIND", "FLOW"}) {
    SCOPED_TRACE(qPrintable(mode));
    auto note = makeNote(QStringLiteral("m2"), {.mode = mode});
    // Bytes are compared instead of parsed values, so a rewrite that only changed the layout of
    // the file would show as well.
    const QByteArray before = storedBytes("m2");
    em->reInit(note);
    EXPECT_EQ(layerName(em->layers().mode), mode);
    EXPECT_EQ(em->note().drawConfig.data()->active(), mode == "PAINT");
    EXPECT_EQ(em->layers().isFlowMenuVisible, mode == "FLOW");
    EXPECT_EQ(storedBytes("m2"), before);
  }
}

TEST_F(EditorTest, CleanDataDropsTheNoteAndKeepsTheLock) {
  auto note = makeNote(QStringLiteral("c1"));
  em->reInit(note);
  // Sets both picture flags checked below. Together with the position and the lock, it gives the
  // drop something to undo; on untouched defaults those checks would pass without it.
  em->exports().askPictureExport(true);
  EditorMachineTesting::state(*em).geometry.position = 500;
  em->switchSecreting();
  EditorNotifications changed(em.get());
  em->setIsInit(true);
  // Dropping the note clears many members but tells listeners once.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(em->note().isInit);
  EXPECT_FALSE(em->note().entity);
  EXPECT_FALSE(em->note().documentEditor || em->note().editContext || em->note().composer || em->note().drawingController || em->diagramContext(EditorLayer::flow) ||
               em->diagramContext(EditorLayer::mind) || em->note().titleController || em->note().editorGlobalKey);
  EXPECT_TRUE(em->histories().historyList.isEmpty());
  // The note had a title and so opened at the caret; title is the value held when no note is open.
  EXPECT_EQ(em->note().openingFocus, FocusAsk::title);
  EXPECT_FALSE(EditorMachineTesting::exported(*em).pictureAsked);
  EXPECT_FALSE(EditorMachineTesting::exported(*em).pictureTextOnly);
  EXPECT_EQ(em->geometry().position, 0);
  EXPECT_TRUE(em->geometry().rendPageList.isEmpty());
  // Carried across notes.
  EXPECT_FALSE(em->requests().isSecreting);
}

// Work still pending for a closed note keeps its objects alive.
TEST_F(EditorTest, ObjectsOfAClosedNoteStayUsable) {
  auto note = makeNote(QStringLiteral("k1"), {.content = QStringLiteral("kept")});
  em->reInit(note);
  // This copy shares ownership, as pending work would. The controller lets go of its own pointer
  // in the next call.
  std::shared_ptr<EditContext> context = em->note().editContext;
  em->setIsInit(true);
  // Goes through the context to the editor, so the context must keep the editor alive too and not
  // merely point at it.
  EXPECT_EQ(markdown::serializeDocumentToMarkdown(context->editor().document()),
            markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("kept")));
  // No page is on screen, so callers must be ready for an empty layout.
  EXPECT_FALSE(context->documentLayout());
}

TEST_F(EditorTest, EntityToEditorLoadsOnce) {
  auto note = makeNote(QStringLiteral("e1"));
  // True means the note was loaded, false that it was the open note already and nothing was done.
  EXPECT_TRUE(em->entityToEditor(note));
  em->historyAdd(QStringLiteral("x"), QStringLiteral("0-1"));
  EXPECT_FALSE(em->entityToEditor(note));
  EXPECT_EQ(em->histories().historyList.size(), 1);  // merged into entry 0, not reloaded
  // A reload would have put the two breaks of an empty note back into entry 0, so finding x shows
  // that the second call kept the edit.
  EXPECT_EQ(em->histories().historyList[0].cont, "x");
}

TEST_F(EditorTest, ReInitContentReplacesOnlyTheText) {
  auto note = makeNote(QStringLiteral("r1"), {.content = QStringLiteral("one")});
  em->reInit(note);
  // Kept to compare the pointer later: the same object must survive a reload of the text.
  const auto drawing = em->note().drawingController;
  note->update({.content = QStringLiteral("two![placeholder::::l]()\n\n\n")});
  // Emptied first, so the caret found below can only have been set by reInitContent.
  EditorMachineTesting::state(*em).note.openingFocus.reset();
  em->reInitContent(note);
  // The insert marker is dropped here as it is in a full load.
  EXPECT_EQ(markdown::serializeDocumentToMarkdown(em->note().documentEditor->document()),
            markdown::serializeDocumentToMarkdown(*markdown::deserializeMarkdownToDocument("two\n\n\n")));
  EXPECT_EQ(em->note().openingFocus, FocusAsk::caret);
  EXPECT_EQ(em->note().drawingController, drawing);
  // The undo history starts over with the new text, so undo cannot lead back to the text that was
  // replaced.
  EXPECT_EQ(em->histories().historyList.size(), 1);
}

TEST_F(EditorTest, RefreshFlags) {
  auto note = makeNote(QStringLiteral("f1"));
  em->reInit(note);
  // Each refresh tells every group (the default): counted by one of them.
  QSignalSpy changed(em.get(), &EditorMachine::noteLoaded);
  QSignalSpy asks(em.get(), &EditorMachine::focusAsked);
  const DocumentSelection sel = DocumentSelection::collapsed({QStringLiteral("x"), TextNodePosition(0)});

  EditorMachineTesting::state(*em).requests.lastSelection = sel;
  // Set to a value other than the default, to show that dropping the selection leaves the index
  // alone.
  EditorMachineTesting::state(*em).requests.lastSelectionIndex = 3;
  EditorMachineTesting::state(*em).layers.isShowTip = false;
  // In the text layer a mode switch asks for the caret and drops the remembered selection, but
  // does not turn on the tip.
  em->refresh({.isSwitchMode = true});
  ASSERT_EQ(asks.count(), 1);
  EXPECT_EQ(asks[0][0].value<FocusAsk>(), FocusAsk::caret);
  EXPECT_FALSE(em->requests().lastSelection);
  EXPECT_EQ(em->requests().lastSelectionIndex, 3);
  EXPECT_FALSE(em->layers().isShowTip);

  EditorMachineTesting::state(*em).requests.lastSelection = sel;
  // A change to or from empty also drops the selection, and it is what turns the tip on.
  em->refresh({.isEmptyChange = true});
  EXPECT_FALSE(em->requests().lastSelection);
  EXPECT_TRUE(em->layers().isShowTip);

  EditorMachineTesting::state(*em).layers.mode = EditorLayer::paint;
  EditorMachineTesting::state(*em).requests.lastSelection = sel;
  // With drawing on top there is no caret to place, so the same flag neither asks for focus nor
  // drops the selection.
  em->refresh({.isSwitchMode = true});
  EXPECT_EQ(asks.count(), 1);
  EXPECT_TRUE(em->requests().lastSelection);
  // One notification for each of the three refreshes, including the last, which left the selection
  // and the focus alone.
  EXPECT_EQ(changed.count(), 3);
}
