// What the note page shows over its layers: the placeholder and the hint of
// an empty note with their links, the tip box and the title on the canvas,
// the flowchart's menu toggle and shape menu, the PDF page buttons, the tags
// row with its chips.
#include "note_page_fixture.h"
#include "dataMachine/note_services.h"

#include "base/focus_node.h"
#include "editor/editor_machine_testing.h"
#include "note_page/editor_board.h"
#include "note_page/empty_note_hint.h"
#include "note_page/lock_panel.h"
#include "note_page/page_links.h"
#include "note_page/page_panels.h"
#include "note_page/pdf_page_buttons.h"
#include "note_page/place_holder.h"
#include "flow_editor/widget/palette_column.h"
#include "note_page/tags_row.h"
#include "ui_kit/fake_services.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolButton>

namespace {
// Takes the shell's place for the hint links: it notes the parent ids and counts the PDF requests
// without acting on them, so a test can check what a link asked for.
class RecordingLinks : public PageLinks {
public:
  void addChild(const QString &parentId) override { children << parentId; }
  void insertPdf() override { ++pdfs; }
  QStringList children;
  int pdfs = 0;
};

// Overlays expected over an empty text note. The lists are compared whole, so the order of the
// names matters as much as their presence.
const QStringList kBare{"placeholder", "hint", "vThumb", "hThumb"};
}  // namespace

// The helpers go through page() on each call, so they follow a note that a test closes and opens
// again in a loop.
class PagePanelsTest : public NotePageTest {
protected:
  PagePanels *panels() const { return page()->panels(); }
  // Null while the widget itself is not embedded in a scene. The embedding test relies on this to
  // tell a panel that has not been embedded from one that is embedded but hidden.
  QGraphicsProxyWidget *proxyOf(QWidget *w) const { return w->graphicsProxyWidget(); }
  // Runs the queued refresh of a controller change.
  bool settled(const std::function<bool()> &done) { return waitFor(done); }
  // Goes through the hint's three lines and emits the signal on any whose markup contains the
  // link's href, so no mouse position has to be worked out. If no line matches, nothing is emitted
  // and only the caller's later checks show it. The loop goes on after a match and asks for the
  // hint again, so the hint must still exist once the link has been handled.
  void emitLink(EmptyNoteHint::Link link) {
    // The label that holds the link reports it as a click on it would.
    for (int i = 0; i < 3; ++i)
      if (panels()->hint()->line(i)->text().contains(EmptyNoteHint::hrefOf(link)))
        emit panels()->hint()->line(i)->linkActivated(EmptyNoteHint::hrefOf(link));
  }
};

// Text in the note removes both the placeholder and the hint, while any other content in the table
// removes only the hint.
TEST_F(PagePanelsTest, AnEmptyNoteShowsTheHintOnlyWhileNothingElseIsInIt) {
  struct Case {
    const char *what;
    std::function<void(Entity &)> change;
    QStringList overlays;
  };
  const QStringList placeholderOnly{"placeholder", "vThumb", "hThumb"};
  // An empty mind map byte array counts as no content, so that note still shows both. One whose
  // root has a text counts as content and loses the hint.
  const QList<Case> cases{
      {"nothing", [](Entity &) {}, kBare},
      {"the untouched mind map", [](Entity &e) { e.update({.mindMapContent = QByteArray()}); }, kBare},
      {"a stroke", [](Entity &e) { e.update({.paint = QStringList{"{}"}}); }, placeholderOnly},
      {"a PDF background", [](Entity &e) { e.update({.bgFilePath = QStringLiteral("{FILE}/a.pdf")}); }, placeholderOnly},
      {"a mind map", [](Entity &e) { e.update({.mindMapContent = QByteArrayLiteral(R"({"text":"主题"})")}); }, placeholderOnly},
      {"a flowchart",
       [](Entity &e) { e.update({.flowChartContent = QByteArrayLiteral(R"({"components":[{"id":"a"}],"links":[]})")}); },
       placeholderOnly},
      {"text", [](Entity &e) { e.update({.content = QStringLiteral("正文")}); }, QStringList{"vThumb", "hThumb"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The body of two line breaks counts as empty: the first case leaves it unchanged and still
    // expects both the placeholder and the hint.
    Entity e = entity("e1", "", "\n\n");
    c.change(e);
    open({e}, "e1");
    // Compared without waiting, so the overlays have to be right by the time open returns.
    EXPECT_EQ(page()->shownOverlays(), c.overlays);
    close();
  }
}

TEST_F(PagePanelsTest, TheHintReadsAsItsThreeLinesWithTheTipTextInTheFirstLink) {
  open({entity("e1", "", "\n\n")}, "e1");
  // The lines hold link markup. Passing them through a text document leaves only the readable
  // words, so the expected strings need no tags.
  auto plain = [&](int i) {
    QTextDocument d;
    d.setHtml(panels()->hint()->line(i)->text());
    return d.toPlainText();
  };
  EXPECT_EQ(plain(0), "Ctrl+/ 打开/关闭插入面板、查看快捷键提示");
  EXPECT_EQ(plain(1), "每个笔记同时也是文件夹, 点击右上角更多菜单+新建子笔记");
  EXPECT_EQ(plain(2), "文本、 手写/白板 、 思维导图 、 流程图 、 ->AI问答(Ctrl+Y) 、 录音 、 PDF文件 "
                      "等，都是笔记的一种信息形式，可以单独使用，也可多种信息形式叠加使用");
  EXPECT_EQ(panels()->placeholder()->text(), "请输入正文");
  // On the canvas: the placeholder under the text board, the hint over it.
  QGraphicsProxyWidget *board = page()->proxy(note_page::PageLayer::textBoard);
  EXPECT_LT(proxyOf(panels()->placeholder())->zValue(), board->zValue());
  EXPECT_GT(proxyOf(panels()->hint())->zValue(), board->zValue());
  EXPECT_EQ(proxyOf(panels()->hint())->pos(), QPointF(84, 206));
  EXPECT_EQ(proxyOf(panels()->placeholder())->pos(), QPointF(84, 99));

  // The first character typed hides both.
  page()->editorFocus();
  QTest::keyClicks(page()->textEditor(), "a");
  EXPECT_TRUE(settled([&] { return !page()->shownOverlays().contains("placeholder"); }));
  // Not waited for: the hint has to go in the same refresh as the placeholder.
  EXPECT_FALSE(page()->shownOverlays().contains("hint"));
}

// Three kinds of link are covered: those that switch the layer, those handed on to PageLinks, and
// the AI link, which here only raises a warning.
TEST_F(PagePanelsTest, TheHintLinksSwitchLayersAskTheShellOrWarnWithoutAnAccount) {
  struct Case {
    EmptyNoteHint::Link link;
    EditorLayer mode;
  };
  for (const Case &c : {Case{EmptyNoteHint::Link::paint, EditorLayer::paint}, Case{EmptyNoteHint::Link::mind, EditorLayer::mind},
                        Case{EmptyNoteHint::Link::flow, EditorLayer::flow}}) {
    // Opened anew for each link, because the link before has left the note on another layer.
    open({entity("e1", "", "\n\n")}, "e1");
    emitLink(c.link);
    EXPECT_EQ(em->layers().mode, c.mode);
    // Each layer link also sets bar to 1 and turns showMenu off. All of this is read right after
    // the signal, so the link must take effect at once.
    EXPECT_EQ(NoteServices::of(*machine).settings().bar(), 1);
    EXPECT_FALSE(NoteServices::of(*machine).settings().showMenu());
    close();
  }

  open({entity("e1", "", "\n\n")}, "e1");
  RecordingLinks links;
  RecordingToasts toasts;
  page()->setLinks(&links);
  page()->setToastService(&toasts);
  emitLink(EmptyNoteHint::Link::newChild);
  emitLink(EmptyNoteHint::Link::pdf);
  EXPECT_EQ(links.children, QStringList{"e1"});
  EXPECT_EQ(links.pdfs, 1);
  emitLink(EmptyNoteHint::Link::ai);
  // Exactly one toast also shows that the child and PDF links before it raised none.
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
  EXPECT_EQ(toasts.shown[0].text, "此功能需要和账号关联，请先注册/登录");
  // The first link opens the insert panel at the end of the last node.
  emitLink(EmptyNoteHint::Link::insertPanel);
  EXPECT_TRUE(panelState()->isShowToolPanel());
  EXPECT_EQ(panelState()->toolPanelType(), "image");
}

// A page is built without measuring the canvas panels it does not show: each
// is embedded in the canvas when it first shows.
TEST_F(PagePanelsTest, TheCanvasPanelsAreEmbeddedWhenTheyFirstShow) {
  open({entity("e1", "标题")}, "e1");
  EXPECT_EQ(proxyOf(panels()->placeholder()), nullptr);
  EXPECT_EQ(proxyOf(panels()->hint()), nullptr);
  EXPECT_EQ(proxyOf(panels()->tipBox()), nullptr);
  em->switchMode(EditorLayer::paint, {.entity = em->note().entity});
  ASSERT_TRUE(settled([&] { return page()->shownOverlays().contains("tip"); }));
  ASSERT_NE(proxyOf(panels()->tipBox()), nullptr);
  EXPECT_TRUE(proxyOf(panels()->tipBox())->isVisible());
  // Showing the tip must not embed the other panels along with it.
  EXPECT_EQ(proxyOf(panels()->placeholder()), nullptr);
  em->switchMode(EditorLayer::text, {.entity = em->note().entity});
  ASSERT_TRUE(settled([&] { return !page()->shownOverlays().contains("tip"); }));
  // Leaving the layer hides the tip but keeps it embedded; proxyOf would return null for a widget
  // taken out of the scene.
  EXPECT_FALSE(proxyOf(panels()->tipBox())->isVisible());
}

TEST_F(PagePanelsTest, ACanvasLayerShowsTheTipUnderItAndTheTitleOnTopOfTheCanvas) {
  Entity e = entity("e1", "旧标题", "\n\n", "2.3.0");
  open({e}, "e1");
  em->switchMode(EditorLayer::paint, {.entity = em->note().entity});
  ASSERT_TRUE(settled([&] { return page()->shownOverlays().contains("canvasTitle"); }));
  // The body is empty here too, yet a canvas layer shows the tip and neither the placeholder nor
  // the hint.
  EXPECT_EQ(page()->shownOverlays(), (QStringList{"tip", "canvasTitle", "vThumb", "hThumb"}));
  QGraphicsProxyWidget *top = page()->proxy(note_page::PageLayer::paintBoard);
  // The stacking from bottom to top is paint background, tip, paint board, title. The tip
  // therefore lies beneath the strokes' board, while the title stays above it.
  EXPECT_LT(proxyOf(panels()->tipBox())->zValue(), top->zValue());
  EXPECT_GT(proxyOf(panels()->tipBox())->zValue(), page()->proxy(note_page::PageLayer::paintBg)->zValue());
  EXPECT_GT(panels()->canvasTitleProxy()->zValue(), top->zValue());
  EXPECT_EQ(proxyOf(panels()->tipBox())->pos(), QPointF(74, 91));
  EXPECT_EQ(panels()->tipBox()->tip(), em->layers().placeholderText);
  // A note of the middle version class: 16 further left, where the text layer shows the title.
  EXPECT_EQ(panels()->canvasTitleProxy()->pos(), QPointF(68, page()->board()->titleField()->y()));
  // The title is 168 narrower than the text but never under 138. A text width of 1000 gives 832;
  // one of 300 would give 132, so 138 is used. The lower bound takes over below 306.
  EXPECT_EQ(panels()->canvasTitle()->width(), std::max(page()->textWidth() - 168, 138));

  // The same title as the text board's, saved as it is typed.
  QLineEdit *title = panels()->canvasTitle();
  EXPECT_EQ(title->text(), "旧标题");
  page()->titleFocusNode()->requestFocus();
  ASSERT_TRUE(waitFor([&] { return title->hasFocus(); }));
  // Selected first so that the typed text replaces the old title instead of being added to it.
  title->selectAll();
  QTest::keyClicks(title, "Plan B");
  // The text board's field must follow at once, while the machine's entity is given time to catch
  // up.
  EXPECT_EQ(page()->board()->titleField()->text(), "Plan B");
  EXPECT_TRUE(waitFor([&] { return machine->getEntityById("e1")->title == "Plan B"; }));
  // Created after the typing, so that only what Return asks for is counted.
  QSignalSpy asks(em.get(), &EditorMachine::focusAsked);
  QTest::keyClick(title, Qt::Key_Return);
  ASSERT_EQ(asks.count(), 1);
  EXPECT_EQ(asks[0][0].value<FocusAsk>(), FocusAsk::caret);

  em->switchMode(EditorLayer::text);
  ASSERT_TRUE(settled([&] { return !page()->shownOverlays().contains("canvasTitle"); }));
  // A hidden title that kept the focus could go on taking the typed keys.
  EXPECT_FALSE(title->hasFocus());
}

// Runs two note versions through three canvas layers, going back to the text layer each time so
// that the title has to appear afresh for every combination.
TEST_F(PagePanelsTest, EveryCanvasLayerShowsTheTitleWhereTheTextLayerDoesAboveTheFirstLine) {
  for (const char *version : {"2.7.0", "2.3.0"}) {
    open({entity("e1", "标题", "正文", QString::fromLatin1(version))}, "e1");
    // The text layer's title field on the canvas (the board sits at 0, 0).
    const QRect text = page()->board()->titleField()->geometry();
    // The text layer's field serves as the reference below, which only makes sense while its row
    // is shown.
    ASSERT_TRUE(page()->board()->titleRowShown());
    for (EditorLayer layer : {EditorLayer::paint, EditorLayer::mind, EditorLayer::flow}) {
      // Only the paint layer is given the note; the mind map and the flowchart get a null entity
      // and must show the title all the same.
      em->switchMode(layer, {.entity = layer == EditorLayer::paint ? em->note().entity : EntityPtr()});
      ASSERT_TRUE(settled([&] { return page()->shownOverlays().contains("canvasTitle"); }));
      const QRectF shown(panels()->canvasTitleProxy()->pos(), panels()->canvasTitle()->size());
      EXPECT_EQ(shown.topLeft(), QPointF(text.topLeft())) << version << " " << int(layer);
      EXPECT_EQ(shown.height(), text.height()) << version << " " << int(layer);
      // Pins the left edge itself, 84 or 16 less. Without it, both titles could move together and
      // the comparison above would still hold.
      EXPECT_EQ(shown.left(), QString::fromLatin1(version) == "2.7.0" ? 84 : 68);
      // The first line of text begins below the title row.
      EXPECT_LE(shown.bottom(), note_page::EditorBoard::kTitleHeight) << version << " " << int(layer);
      em->switchMode(EditorLayer::text);
      ASSERT_TRUE(settled([&] { return !page()->shownOverlays().contains("canvasTitle"); }));
    }
    close();
  }
}

TEST_F(PagePanelsTest, TheFlowchartToggleHidesAndShowsTheShapeMenuAndMovesTheTip) {
  open({entity("e1", "标题", "\n\n")}, "e1");
  em->switchMode(EditorLayer::flow);
  // The flowchart comes on top with its menu shown.
  ASSERT_TRUE(settled([&] { return page()->shownOverlays().contains("shapeMenu"); }));
  QToolButton *toggle = panels()->flowToggle();
  const int H = page()->pageArea()->height();
  // The toggle moves with the menu, from x 152 when it is open to 10 when it is closed, and its
  // height on the page stays the same. For a page area 700 high, y is 350 - 46 = 304.
  EXPECT_EQ(toggle->pos(), QPoint(152, H / 2 - 46));
  EXPECT_EQ(toggle->toolTip(), "收起组件栏");
  EXPECT_EQ(proxyOf(panels()->tipBox())->pos(), QPointF(214, 91));
  PaletteColumn *menu = page()->paletteColumn();
  EXPECT_EQ(menu->heading(0)->text(), "| 基础图形");
  EXPECT_EQ(menu->heading(1)->text(), "| 注释、泳道、时序");
  const QStringList shown = page()->shownOverlays();
  // Overlays are listed from the bottom up, so the last two names are the topmost: the shape menu
  // lies over its toggle.
  EXPECT_EQ(shown.mid(shown.size() - 2), (QStringList{"flowToggle", "shapeMenu"}));

  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(settled([&] { return !page()->shownOverlays().contains("shapeMenu"); }));
  EXPECT_FALSE(em->layers().isFlowMenuVisible);
  EXPECT_EQ(toggle->pos(), QPoint(10, H / 2 - 46));
  EXPECT_EQ(toggle->toolTip(), "展开组件栏");
  EXPECT_EQ(proxyOf(panels()->tipBox())->pos(), QPointF(74, 91));
  // What is on screen (the window's backing store) no longer shows the tip
  // where its right end was.
  const QPoint left = page()->view()->mapFromScene(QPointF(74 + 830 + 40, 170));
  // The point goes from scene to viewport to window coordinates, because the grabbed image covers
  // the whole window. Its x is 944, between the tip's right end with the menu closed (74 + 830 =
  // 904) and with it open (214 + 830 = 1044).
  const QPoint inWindow = viewport()->mapTo(window.get(), left);
  const QColor tipFill = panels()->tipBox()->palette().color(QPalette::Window);
  EXPECT_TRUE(waitFor([&] {
    // Grabs what the window already shows. Rendering the widget anew would paint the tip in its
    // new place and hide a missed repaint.
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    // The bounds check comes first, since reading a pixel outside the image is invalid; a point
    // outside makes the wait fail.
    return shown.rect().contains(inWindow) && QColor(shown.pixel(inWindow)) != tipFill;
  }));

  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(settled([&] { return page()->shownOverlays().contains("shapeMenu"); }));
  EXPECT_EQ(toggle->pos(), QPoint(152, H / 2 - 46));
}

TEST_F(PagePanelsTest, ThePdfButtonsMoveTheCanvasByOneVisibleHeight) {
  Entity e = entity("e1", "标题");
  // A tall note, so that the canvas has room to move down by two visible heights.
  e.update({.height = 8000});
  open({e}, "e1");
  EXPECT_FALSE(page()->shownOverlays().contains("pdfButtons"));
  // Sets the page height directly in the machine's state, so no PDF has to be loaded. The refresh
  // that follows makes the page take notice of it.
  EditorMachineTesting::exported(*em).pdfPageHeight = 1286;
  em->refresh();
  ASSERT_TRUE(settled([&] { return page()->shownOverlays().contains("pdfButtons"); }));
  // Under the scroll thumbs.
  EXPECT_EQ(page()->shownOverlays().mid(0, 3), (QStringList{"pdfButtons", "vThumb", "hThumb"}));
  PdfPageButtons *buttons = panels()->pdfButtons();
  const int G = page()->pageArea()->width(), H = page()->pageArea()->height();
  EXPECT_EQ(buttons->pos(), QPoint(G - 14 - 28, H / 2 - 100));
  EXPECT_EQ(buttons->nextButton()->toolTip(), "下一页");
  EXPECT_EQ(buttons->previousButton()->toolTip(), "上一页");
  EXPECT_EQ(buttons->pageText(), "1");

  QTest::mouseClick(buttons->nextButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(em->geometry().position, H);
  QTest::mouseClick(buttons->nextButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(em->geometry().position, 2 * H);
  // The label is waited for because it follows with a refresh, while the position is checked at
  // once. It is compared with the machine's current page, since the number reached depends on the
  // window's height.
  EXPECT_TRUE(settled([&] { return buttons->pageText() == QString::number(em->geometry().currentPage); }));
  QTest::mouseClick(buttons->previousButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(em->geometry().position, H);
}

TEST_F(PagePanelsTest, TagChipsShowMarkupLiterallyAndTheirClearButtonRemovesTheTag) {
  Entity e = entity("e1", "标题");
  e.update({.tags = QStringList{"工作", "<b>x</b>", "<img src=a.png>"}});
  Entity other = entity("e2", "别的");
  other.update({.tags = QStringList{"工作"}});
  open({e, other}, "e1");
  // Puts the tags in the machine's own list too, so that the checks on which tag leaves it and
  // which stays have something to work on.
  for (const QString tag : {"工作", "<b>x</b>", "<img src=a.png>"}) machine->addTag(tag);
  TagsRow *row = panels()->tagsRow();
  ASSERT_TRUE(page()->shownOverlays().endsWith("tags"));
  const QList<QLabel *> chips = row->findChildren<QLabel *>(QStringLiteral("tagText"));
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[1]->text(), "#<b>x</b>");
  // Plain text format is what keeps the markup literal. With QLabel's default automatic format,
  // the second tag would appear as a bold x and the third as an image.
  EXPECT_EQ(chips[1]->textFormat(), Qt::PlainText);
  EXPECT_EQ(chips[2]->text(), "#<img src=a.png>");
  const QRect area = page()->pageArea()->rect();
  // QRect::right() is left + width - 1, hence the extra 1 for a gap of 16. In an area 1160 wide,
  // the row's right() is 1143; bottom() works the same way with a gap of 20.
  EXPECT_EQ(row->geometry().right(), area.width() - 16 - 1);
  EXPECT_EQ(row->geometry().bottom(), area.height() - 20 - 1);

  // A tag no other note carries leaves the tag list too; one that another carries stays.
  QTest::mouseClick(row->clearButton(1), Qt::LeftButton);
  EXPECT_EQ(machine->getEntityById("e1")->tags, (QStringList{"工作", "<img src=a.png>"}));
  // Read back from the note's file right after the click, so removing a tag must save the note
  // without delay.
  EXPECT_EQ(Entity::fromJson(readJson(Entity::filePathFor("e1")), "2.7.0", "e1", 0).tags,
            (QStringList{"工作", "<img src=a.png>"}));
  EXPECT_FALSE(machine->state().tagList.contains("<b>x</b>"));
  // Indices follow the chips that remain; the first is still the tag that the other note carries
  // as well.
  QTest::mouseClick(row->clearButton(0), Qt::LeftButton);
  EXPECT_EQ(machine->getEntityById("e1")->tags, QStringList{"<img src=a.png>"});
  EXPECT_TRUE(machine->state().tagList.contains("工作"));
  // findChildren also returns hidden children and those waiting for deferred deletion, so a count
  // of one means the old chips have really left the row.
  EXPECT_EQ(row->findChildren<QLabel *>(QStringLiteral("tagText")).size(), 1);
}

// With far more tags than one line can hold, the row must still keep within the page area, at
// least 16 from its left edge.
TEST_F(PagePanelsTest, FiveHundredTagsStayInsideThePageArea) {
  Entity e = entity("e1", "标题");
  QStringList tags;
  for (int i = 0; i < 500; ++i) tags << QStringLiteral("标签%1").arg(i);
  e.update({.tags = tags});
  open({e}, "e1");
  TagsRow *row = panels()->tagsRow();
  ASSERT_TRUE(row->isVisible());
  EXPECT_TRUE(page()->pageArea()->rect().contains(row->geometry()));
  EXPECT_GE(row->geometry().left(), 16);
  // Narrower page areas keep it inside too.
  em->reportContentSize(QSizeF(500, em->geometry().contentHeight));
  ASSERT_TRUE(settled([&] { return page()->pageArea()->width() == 500; }));
  // Checked as soon as the new width is seen, so the row has to be laid out again together with
  // the page area.
  EXPECT_TRUE(page()->pageArea()->rect().contains(row->geometry()));
}

TEST_F(PagePanelsTest, ALockedNoteHidesTheTagsAndKeepsTheFocusFromTheCanvasTitle) {
  Entity secret = entity("s1", "机密");
  secret.isSecret = true;
  secret.update({.tags = QStringList{"私密"}});
  open({secret}, "s1");
  // The note has a tag, yet no tags row is listed. The lock comes last, which puts it above the
  // other overlays.
  EXPECT_EQ(page()->shownOverlays(), (QStringList{"vThumb", "hThumb", "lock"}));
  em->switchMode(EditorLayer::paint, {.entity = em->note().entity});
  ASSERT_TRUE(settled([&] { return page()->shownOverlays().contains("canvasTitle"); }));
  EXPECT_TRUE(page()->shownOverlays().endsWith("lock"));
  page()->titleFocusNode()->requestFocus();
  // Lets the queued focus request run its course; without this, the next check could pass merely
  // because nothing had happened yet.
  EXPECT_TRUE(testenv::runQueued());
  EXPECT_FALSE(panels()->canvasTitle()->hasFocus());

  em->switchSecreting();
  em->switchMode(EditorLayer::text);
  // A lock still shown would be last in the list, so ending with the tags also proves that it has
  // gone.
  ASSERT_TRUE(settled([&] { return page()->shownOverlays().endsWith("tags"); }));
}
