// Page requests, panels, the tool list and the canvas size on load.
#include "editor_fixture.h"
#include "editor/editor_machine_testing.h"
#include "editor/text_panel_state.h"

#include <QSignalSpy>

// The highlight of the insert panel, set where no operation of the model goes.
struct TextPanelStateTesting {
  // The field is handed out by reference, so an assignment writes straight into the panel state
  // and runs none of its switching code.
  static QString &type(TextPanelState &s) { return s.toolPanelType_; }
};

TEST_F(EditorTest, SettersNotifyAsDocumented) {
  using Op = std::function<void(EditorMachine &)>;
  struct Case {
    const char *name;
    Op op;
    int notifies;
  };
  // The rows run in order on one machine. The last row expects 0 notifications only because the
  // row before it has already lifted the lock, so these two can't be swapped or separated.
  const QList<Case> cases{
      {"title focus", [](EditorMachine &m) { m.askFocus(FocusAsk::title); }, 0},
      {"caret", [](EditorMachine &m) { m.askFocus(FocusAsk::caret); }, 0},
      {"outline bar", [](EditorMachine &m) { m.setIsSearchBarShow(false); }, 1},
      {"table focus", [](EditorMachine &m) { m.reportTableFocus(true); }, 0},
      {"editor focus", [](EditorMachine &m) { m.reportTextFocus(false); }, 1},
      {"flow menu", [](EditorMachine &m) { m.showFlowMenu(true); }, 0},
      {"lock lifted", [](EditorMachine &m) { m.switchSecreting(); }, 1},
      {"lock already lifted", [](EditorMachine &m) { m.switchSecreting(); }, 0},
  };
  // Made before the loop so that it gathers the focus requests of every row; they are checked
  // together after the loop.
  QSignalSpy asks(em.get(), &EditorMachine::focusAsked);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new counter for each row, so that a count holds the notifications of that row's operation
    // alone.
    EditorNotifications changed(em.get());
    c.op(*em);
    EXPECT_EQ(changed.count(), c.notifies);
  }
  // The panels over the text tell their own changes.
  TextPanelState panels;
  QSignalSpy panelChanges(&panels, &TextPanelState::changed);
  panels.show(QRectF(0, 0, 1, 1));
  panels.showSelect(QRectF(0, 0, 1, 1));
  panels.hideEmoji();
  // Three calls, three signals in total: hideEmoji tells a change although no emoji panel was
  // opened here.
  EXPECT_EQ(panelChanges.count(), 3);
  // The rows for the table focus and the flow menu expect no notification, yet their values must
  // have been stored.
  EXPECT_TRUE(em->requests().isTableInputFocus && em->layers().isFlowMenuVisible);
  // The asks for the keyboard go to the page as they come.
  ASSERT_EQ(asks.count(), 2);
  EXPECT_EQ(asks[0][0].value<FocusAsk>(), FocusAsk::title);
  EXPECT_EQ(asks[1][0].value<FocusAsk>(), FocusAsk::caret);
}

TEST_F(EditorTest, EmptyFlagRefreshesLater) {
  QSignalSpy changed(em.get(), &EditorMachine::requestsChanged);
  em->setIsCurEntityEmpty(true);
  // Setting the same value again adds no second signal: the count below stays at 1.
  em->setIsCurEntityEmpty(true);
  EXPECT_TRUE(waitFor([&] { return changed.count() >= 1; }));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(em->layers().isShowTip);
  em->setIsCurEntityEmpty(false);
  em->setIsCurEntityEmpty(true);
  // Still 1 straight after both calls, so the setter doesn't signal from within itself; the
  // signals come once the event loop runs.
  EXPECT_EQ(changed.count(), 1);
  // Two flips give two more signals, 1 + 2 = 3. They are not folded into one, although the flag
  // ends on the value it had before them.
  EXPECT_TRUE(waitFor([&] { return changed.count() >= 3; }));
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(EditorTest, SwitchItemMovesWithinTheList) {
  struct Case {
    QString from;
    int delta;
    QString to;
  };
  const int n = int(tools::toolList().size());
  // The target index is clamped to the list. One step back from index 0 stays at 0, and three
  // steps on from n - 3 would give n, one past the end, so it stops at n - 1. An unknown type
  // starts from index 0 and two steps lead to index 2.
  const QList<Case> cases{
      {"image", -1, "image"},
      {"image", 1, "todo"},
      {tools::toolList()[n - 3].type, 3, tools::toolList()[n - 1].type},
      {"unknown", 2, "file"},  // no match counts as the first entry
  };
  TextPanelState panels;
  for (const Case &c : cases) {
    SCOPED_TRACE(qPrintable(c.from));
    TextPanelStateTesting::type(panels) = c.from;
    panels.switchItem(c.delta);
    EXPECT_EQ(panels.toolPanelType(), c.to);
  }
}

TEST_F(EditorTest, DuplicateToolTypes) {
  // The type "a" stands at index 0 and at index 2, and the two lookups disagree about it.
  // switchItem starts from the last match, 2 + 1 = 3, which is "c"; from the first match it would
  // be "b". getCurrentKey takes the first match and so returns K1.
  TextPanelState panels({{"a", "", "K1", "", ""}, {"b", "", "K2", "", ""}, {"a", "", "K3", "", ""}, {"c", "", "K4", "", ""}});
  TextPanelStateTesting::type(panels) = QStringLiteral("a");
  panels.switchItem(1);
  EXPECT_EQ(panels.toolPanelType(), "c");  // counted from the later "a"
  EXPECT_EQ(panels.getCurrentKey(QStringLiteral("a")), "K1");
  EXPECT_EQ(panels.getCurrentKey(QStringLiteral("z")), "");
}

TEST_F(EditorTest, ToolListTable) {
  const auto &list = tools::toolList();
  // An ASSERT, since the checks below index the list up to 29.
  ASSERT_EQ(list.size(), 30);
  EXPECT_EQ(list[0], (tools::ToolEntry{"image", "assets/images/video2.png", "Ctrl + M", "![alt](url) + 空格",
                                       "插入图片/视频"}));
  EXPECT_EQ(list[6].md, "|----|");
  EXPECT_EQ(list[11].md, "```+ 空格");
  EXPECT_EQ(list[29], (tools::ToolEntry{"clearTxt", "assets/images/eraser.png", "Ctrl + R", "", "清除文本样式"}));
  QStringList types;
  for (const auto &e : list) types << e.type;
  // If the size is still 30 after this, no type occurs twice, so looking up the first or the last
  // match gives the same entry in the real list.
  types.removeDuplicates();
  EXPECT_EQ(types.size(), 30);
}

TEST_F(EditorTest, LinkPanelOffsets) {
  TextPanelState panels;
  panels.showLink(QRectF(1, 1, 2, 2), QStringLiteral("a"), 3, 7);
  EXPECT_EQ(panels.linkStart(), 3);
  EXPECT_EQ(panels.linkEnd(), 7);
  // A link without offsets never keeps those of the previous one.
  panels.showLink(QRectF(1, 1, 2, 2), QStringLiteral("b"));
  EXPECT_FALSE(panels.linkStart());
  EXPECT_FALSE(panels.linkEnd());
  EXPECT_EQ(panels.linkText(), "b");
  panels.hideLink();
  EXPECT_FALSE(panels.isShowLink() || panels.linkRect());
  EXPECT_EQ(panels.linkText(), "");
}

TEST_F(EditorTest, OutlineListFollowsTheBar) {
  const QList<QVariantMap> outline{{{"indent", 0}, {"text", "h"}, {"id", "x"}}};
  em->setIsSearchBarShow(true, outline);
  EXPECT_EQ(em->requests().outlineList, outline);
  // The outline is passed along with false on purpose: hiding the bar empties the list whatever is
  // handed in.
  em->setIsSearchBarShow(false, outline);
  EXPECT_TRUE(em->requests().outlineList.isEmpty());
  EXPECT_FALSE(em->requests().isSearchBarShow);
}

TEST_F(EditorTest, RememberedSelections) {
  const DocumentSelection sel = DocumentSelection::collapsed({QStringLiteral("n"), TextNodePosition(1)});
  em->rememberCaret(sel, 2);
  // Without an index the call leaves the remembered one alone, so 2 from the call before is still
  // there.
  em->rememberCaret(sel);
  EXPECT_EQ(em->requests().lastSelectionIndex, 2);
  em->forgetCaret();
  EXPECT_FALSE(em->requests().lastSelection || em->requests().lastSelectionIndex);
}

TEST_F(EditorTest, CanvasSizeOnLoad) {
  struct Case {
    const char *name;
    int width, height;
    double pdf;
    int columns, rows;
  };
  // A page tile is 900 wide and, without a PDF, 1286 high. A note of one tile still gets the
  // minimum of 4 columns and 3 rows. Beyond that a started tile counts in full: 3958 is three
  // tiles and 100 more, so 4 rows, and 4000 / 900 is about 4.4, so 5 columns.
  const QList<Case> cases{
      {"new note", 900, 1286, 0, 4, 3},
      {"grown note", 900, 3958, 0, 4, 4},
      {"wide note", 4000, 1286, 0, 5, 3},
      {"pdf pages", 900, 1286, 600, 4, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto note = makeNote(QStringLiteral("cs"), {.height = c.height, .width = c.width});
    em->reInit(note);
    // Set after reInit has sized the page, so updatePaintSize has to run again to take it into
    // account.
    EditorMachineTesting::exported(*em).pdfPageHeight = c.pdf;
    em->updatePaintSize();
    EXPECT_EQ(em->geometry().pageColumns, c.columns);
    EXPECT_EQ(em->geometry().pageRows, c.rows);
    EXPECT_EQ(em->geometry().paintWidth, c.columns * 900);
    EXPECT_EQ(em->geometry().paintHeight, c.rows * em->pageTileHeight());
    // The rendered height is three tiles even for the grown note, which has four rows.
    EXPECT_EQ(em->geometry().renderHeight, 3 * em->pageTileHeight());
  }
}

TEST_F(EditorTest, RenderWindowFollowsPage) {
  auto note = makeNote(QStringLiteral("rw"));
  em->reInit(note);
  EXPECT_EQ(em->geometry().rendPageList, (QStringList{"1-1", "1-2", "1-3", "1-4", "2-1", "2-2", "2-3", "2-4", "3-1", "3-2",
                                           "3-3", "3-4"}));
  // The window of 3 rows by 4 columns starts one page before the current one in both directions.
  // From row 3 and column 3 it runs from "2-2" to "4-5", and its offset is one tile each way,
  // (900, 1286).
  EditorMachineTesting::state(*em).geometry.currentPage = 3;
  EditorMachineTesting::state(*em).geometry.currentPageX = 3;
  em->updateRenderList();
  EXPECT_EQ(em->geometry().renderOffset, QPointF(900, 1286));
  EXPECT_EQ(em->geometry().rendPageList.first(), "2-2");
  EXPECT_EQ(em->geometry().rendPageList.last(), "4-5");
  // A missing drawing controller turns the value into 0, so the check fails instead of passing
  // unnoticed. The width is 4 columns of 900.
  EXPECT_EQ(em->note().drawingController ? em->geometry().renderWidth : 0, 3600);
}

// An export counts partly covered pages, so a last page row is not left out.
TEST_F(EditorTest, ExportAreaCountsPagesByCeiling) {
  auto note = makeNote(QStringLiteral("ex"));
  em->reInit(note);
  EditorMachineTesting::state(*em).geometry.maxWidth = 1900;
  EditorMachineTesting::state(*em).geometry.maxHeight = 3000;
  // With false the minimum size is not applied: 1900 / 900 is about 2.1 and gives 3 columns, where
  // a load gives at least 4. The rows follow the same way, 3000 / 1286 being about 2.3. The render
  // list then names only the first column of each row.
  em->updatePaintSize(false);
  em->updateRenderList(false);
  EXPECT_EQ(em->geometry().pageColumns, 3);
  EXPECT_EQ(em->geometry().pageRows, 3);
  EXPECT_EQ(em->geometry().rendPageList, (QStringList{"1-1", "2-1", "3-1"}));
  // 2 * 1286: an exact multiple must not add an empty third row.
  EditorMachineTesting::state(*em).geometry.maxHeight = 2572;  // exactly two rows
  em->updatePaintSize(false);
  EXPECT_EQ(em->geometry().pageRows, 2);
}
