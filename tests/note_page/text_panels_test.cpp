// The panels over the text layer on a real page: the insert popup opened with
// Ctrl+/ and driven by keys and clicks, the selection bar's buttons, the link
// bar's texts and actions, notifications that change nothing, and the title
// row (legacy offsets, emoji button, Enter back into the text).
#include "note_page_fixture.h"
#include "base/focus_node.h"
#include "editor/editor_machine.h"
#include "note_page/editor_board.h"
#include "note_page/emoji_tool_panel.h"
#include "note_page/insert_commands.h"
#include "note_page/link_tool_panel.h"
#include "note_page/page_taps.h"
#include "note_page/panel_places.h"
#include "note_page/select_tool_panel.h"
#include "note_page/text_panels.h"
#include "note_page/insert_panel.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/tool_entry_look.h"

#include <QLineEdit>
#include <QToolButton>
#include <QUrl>

class TextPanelsTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    InsertCommands::delays() = {.paste = 30, .upload = 10, .panel = 10};
    PageTaps::delays() = {.noteLink = 10, .webLink = 10, .panel = 10};
    PageTaps::urlOpener() = [this](const QUrl &url) {
      opened << url.toString();
      return true;
    };
  }
  void TearDown() override {
    InsertCommands::delays() = {};
    PageTaps::delays() = {};
    PageTaps::urlOpener() = [](const QUrl &) { return false; };
    NotePageTest::TearDown();
  }
  void openNote(const QString &content, const QString &version = QStringLiteral("2.7.0")) {
    open({entity("n1", "标题", content, version), entity("n2", "计划", "计划正文")}, "n1");
    page()->setToastService(&toasts);
    page()->setDialogs(&dialogs);
  }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  void select(int node, int base, int extent) {
    const QString id = doc().getNodeAt(node)->id();
    em->note().composer->setSelection(DocumentSelection{{id, TextNodePosition(base)}, {id, TextNodePosition(extent)}});
  }
  TextPanels *panels() const { return page()->textPanels(); }
  InsertPanel *popup() const { return panels()->insertPanel(); }
  QWidget *area() const { return page()->pageArea(); }
  panel_places::Anchor anchorOf(const QRectF &r) const { return {r, panels()->textRectInArea(r), area()->size()}; }
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(page()->textEditor(), Qt::Key(k), m); }

  RecordingToasts toasts;
  RecordingDialogs dialogs;
  QStringList opened;
};

TEST_F(TextPanelsTest, CtrlSlashOpensTheInsertPopupAtTheCaretAndKeysDriveIt) {
  openNote(QStringLiteral("第一段\n\n第二段"));
  page()->editorFocus();
  select(1, 1, 1);
  key(Qt::Key_Slash, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return popup()->isVisible(); }));
  const QRectF caret = *panelState()->toolPanelRect();
  EXPECT_EQ(popup()->boxPos(), panel_places::insertPanel(anchorOf(caret), popup()->boxSize()));
  EXPECT_EQ(popup()->boxSize(), QSize(400, 420));
  EXPECT_EQ(popup()->rows().size(), 30);
  EXPECT_EQ(popup()->highlighted(), "image");
  // UP on the first entry stays there; DOWN moves the highlight.
  key(Qt::Key_Up);
  EXPECT_TRUE(waitFor([&] { return popup()->highlighted() == "image"; }));
  key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return popup()->highlighted() == "todo"; }));
  // Enter runs the highlighted entry: the paragraph becomes a checkbox item;
  // the popup closes a moment later.
  key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return dynamic_cast<ListItemNode *>(doc().getNodeAt(1).get()) != nullptr; }));
  EXPECT_TRUE(waitFor([&] { return !popup()->isVisible(); }));
  // ESC closes a popup opened again.
  key(Qt::Key_Slash, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return popup()->isVisible(); }));
  key(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !popup()->isVisible(); }));
}

TEST_F(TextPanelsTest, TheInsertPopupScrollsToItsLastRowAndAClickRunsARow) {
  openNote(QStringLiteral("正文"));
  page()->editorFocus();
  select(0, 1, 1);
  panelState()->show(QRectF(100, 60, 1, 20));
  ASSERT_TRUE(waitFor([&] { return popup()->isVisible(); }));
  EXPECT_TRUE(popup()->visibleRowRect("clearTxt").isEmpty());
  for (int i = 0; i < 29; ++i) key(Qt::Key_Down);
  EXPECT_TRUE(waitFor([&] { return popup()->highlighted() == "clearTxt"; }));
  EXPECT_EQ(popup()->visibleRowRect("clearTxt").height(), panel_places::kInsertRowHeight);
  key(Qt::Key_Down);  // the last entry keeps the highlight
  EXPECT_EQ(panelState()->toolPanelType(), "clearTxt");
  // A click on the "H2" row makes the paragraph a heading.
  popup()->setScrollOffset(0);
  panelState()->hide();
  panelState()->show(QRectF(100, 60, 1, 20));
  ASSERT_TRUE(waitFor([&] { return popup()->isVisible(); }));
  popup()->setScrollOffset(10 * panel_places::kInsertRowHeight);
  const QRect row = popup()->visibleRowRect("H2");
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(popup(), Qt::LeftButton, {}, row.center());
  EXPECT_TRUE(waitFor([&] {
    const auto *p = dynamic_cast<ParagraphNode *>(doc().getNodeAt(0).get());
    return p && p->blockType() && p->blockType()->id() == "header2";
  }));
}

TEST_F(TextPanelsTest, TheSelectionBarShowsTheInlineEntriesAndRunsThem) {
  openNote(QStringLiteral("一二三四"));
  page()->editorFocus();
  dragSelect(0, 0, 2);
  SelectToolPanel *bar = panels()->selectPanel();
  ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
  EXPECT_EQ(bar->boxPos(), panel_places::selectBar(anchorOf(*panelState()->selectRect()), bar->boxSize()));
  const QStringList tips = bar->tooltips();
  ASSERT_EQ(tips.size(), 9);
  EXPECT_EQ(tips.first(), "超链接/笔记（Ctrl + L | [txt](url) + 空格）");
  EXPECT_EQ(tips.last(), "清除文本样式（Ctrl + R）");
  for (const char *never : {"image", "H1", "copy"}) EXPECT_FALSE(bar->button(never)) << never;
  // The bar closes a moment after the entry ran; the selection stays expanded,
  // so the composer's report of the new style opens it again 100 ms later:
  // the close itself is waited for, not a state that may already have passed.
  bool closed = false;
  const QMetaObject::Connection watch = QObject::connect(panelState(), &TextPanelState::changed, [&] {
    if (!panelState()->isShowSelect()) closed = true;
  });
  QTest::mouseClick(bar->button("block"), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] {
    const auto *p = dynamic_cast<TextNode *>(doc().getNodeAt(0).get());
    return p && !p->text()->getAllAttributionsAt(0).isEmpty();
  }));
  EXPECT_TRUE(waitFor([&] { return closed; }, 30000));
  QObject::disconnect(watch);
}

// The bar's pictures follow its last colours, whether they came while it was hidden or shown.
TEST(SelectToolPanelLook, PicturesFollowTheLastColoursHiddenOrShown) {
  SelectToolPanel bar(tools::toolList(), {});
  auto expectPictures = [&](const SelectToolPanel::Colors &c) {
    const QList<tools::ToolEntry> entries = tools::toolList().mid(panel_places::kSelectFirst);
    ASSERT_EQ(entries.size(), bar.buttons().size());
    for (int i = 0; i < entries.size(); ++i) {
      const QColor own = tool_entry_look::fixedColor(entries[i].type).value_or(c.surface);
      const QImage wanted = tool_entry_look::icon(entries[i].type, entries[i].icon, own, 20, bar.devicePixelRatioF()).toImage();
      EXPECT_EQ(bar.buttons()[i]->icon().pixmap(QSize(20, 20)).toImage(), wanted) << entries[i].type.toStdString();
    }
  };
  const SelectToolPanel::Colors first{Qt::yellow, Qt::gray, Qt::darkBlue, Qt::black};
  const SelectToolPanel::Colors second{Qt::white, Qt::gray, Qt::darkRed, Qt::black};
  bar.setColors(first);
  bar.setColors(second);
  bar.show();
  expectPictures(second);
  bar.setColors(first);
  expectPictures(first);
}

// A selection made with the mouse shows its bar below the line; a click
// elsewhere on that line reaches the text (it deselects) and styles nothing.
TEST_F(TextPanelsTest, TheSelectionBarLeavesItsLineFreeForTheMouse) {
  openNote(QStringLiteral("hello world and more\n\n第二段"));
  page()->editorFocus();
  const QString id = doc().getNodeAt(0)->id();
  auto lineAt = [&](int offset) {
    const std::optional<QRectF> r = em->documentLayout()->getRectForPosition({id, TextNodePosition(offset)});
    return r ? panels()->textRectInArea(*r) : QRectF();
  };
  auto point = [&](const QRectF &caret) { return viewport()->mapFrom(area(), caret.center().toPoint()); };
  QTest::mousePress(viewport(), Qt::LeftButton, {}, point(lineAt(0)) + QPoint(1, 0));
  for (int o = 1; o <= 7; ++o) QTest::mouseMove(viewport(), point(lineAt(o)));
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point(lineAt(7)));
  SelectToolPanel *bar = panels()->selectPanel();
  ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
  const QRectF line = lineAt(0);
  EXPECT_FALSE(QRectF(bar->geometry()).intersects(line)) << bar->y() << " " << line.bottom();
  EXPECT_EQ(bar->boxPos(), panel_places::selectBar(anchorOf(*panelState()->selectRect()), bar->boxSize()));

  QTest::mouseClick(viewport(), Qt::LeftButton, {}, point(lineAt(15)));
  EXPECT_TRUE(waitFor([&] { return !bar->isVisible(); }));
  const auto *p = dynamic_cast<TextNode *>(doc().getNodeAt(0).get());
  ASSERT_TRUE(p);
  for (int o = 0; o < p->text()->text().size(); ++o) EXPECT_TRUE(p->text()->getAllAttributionsAt(o).isEmpty()) << o;
}

// Near the bottom of the page the emoji panel (Ctrl+J) and the insert popup
// (Ctrl+/) open above the caret's line, whole, and clear of the round buttons.
TEST_F(TextPanelsTest, PopupsNearTheBottomFlipAboveTheCaretInsideTheArea) {
  QStringList paragraphs;
  for (int i = 0; i < 40; ++i) paragraphs << QStringLiteral("第 %1 段").arg(i);
  openNote(paragraphs.join("\n\n"));
  page()->editorFocus();
  const QString id = doc().getNodeAt(12)->id();
  em->note().composer->setSelection(DocumentSelection::collapsed({id, TextNodePosition(1)}));
  ASSERT_TRUE(testenv::runQueued());
  const std::optional<QRectF> caret = em->documentLayout()->getRectForPosition({id, TextNodePosition(1)});
  ASSERT_TRUE(caret);
  const QRectF line = panels()->textRectInArea(*caret);
  const int floor = area()->height() - panel_places::kButtonsRoom;
  ASSERT_GT(line.bottom(), floor - 250) << "the caret is low in the page";
  ASSERT_LT(line.bottom(), floor);

  key(Qt::Key_J, Qt::ControlModifier);
  EmojiToolPanel *emoji = panels()->emojiPanel();
  ASSERT_TRUE(waitFor([&] { return emoji->isVisible(); }));
  EXPECT_LE(emoji->geometry().bottom(), line.top());
  EXPECT_GE(emoji->y(), 0);
  key(Qt::Key_J, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !emoji->isVisible(); }));

  key(Qt::Key_Slash, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return popup()->isVisible(); }));
  const QRect box(popup()->boxPos(), popup()->boxSize());
  EXPECT_LE(box.bottom(), floor);
  EXPECT_GE(box.top(), 0);
  EXPECT_LE(box.right(), area()->width());
  EXPECT_FALSE(QRectF(box).intersects(line)) << box.top() << " " << line.top();
}

TEST_F(TextPanelsTest, TheLinkBarNamesTheLinkAndActsOnIt) {
  struct Case {
    const char *name;
    QString url;
    QString kind, tip, shown;
  };
  const QString longUrl = "https://example.com/" + QString(5000, u'x');
  const QList<Case> cases{
      {"web", "https://example.com/a", "web", "访问", "https://example.com/a"},
      {"note", "korvane://n2", "note", "跳转", "korvane://n2"},
      {"none", "", "web", "访问", "URL格式不合规"},
  };
  openNote(QStringLiteral("看链接吧"));
  LinkToolPanel *bar = panels()->linkPanel();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    panelState()->showLink(QRectF(80, 10, 1, 20), c.url, 1, 3);
    ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
    EXPECT_EQ(bar->kind(), c.kind);
    EXPECT_EQ(bar->followButton()->toolTip(), c.tip);
    EXPECT_EQ(bar->shownText(), c.shown);
    panelState()->hideLink();
    ASSERT_TRUE(waitFor([&] { return !bar->isVisible(); }));
  }
  // A very long address is one line cut at 220 px.
  panelState()->showLink(QRectF(80, 10, 1, 20), longUrl);
  ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
  EXPECT_TRUE(bar->shownText().endsWith(QChar(0x2026)));
  EXPECT_LE(bar->followButton()->fontMetrics().horizontalAdvance(bar->shownText()), LinkToolPanel::kTextWidth);
  EXPECT_LT(bar->width(), 400);
  // An empty address is refused when followed, and the bar closes.
  panelState()->showLink(QRectF(80, 10, 1, 20), "");
  QTest::mouseClick(bar->followButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !bar->isVisible(); }));
  EXPECT_FALSE(toasts.shown.isEmpty());
  EXPECT_TRUE(opened.isEmpty());
  // The edit button opens the link dialog with the stored address.
  panelState()->showLink(QRectF(80, 10, 1, 20), "https://example.com/a", 1, 3);
  ASSERT_TRUE(waitFor([&] { return bar->isVisible(); }));
  QTest::mouseClick(bar->editButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !dialogs.requests.isEmpty(); }));
  EXPECT_FALSE(panelState()->isShowLink());
}

TEST_F(TextPanelsTest, NotificationsThatChangeNoInputLeaveThePanelsAlone) {
  QStringList paragraphs;
  for (int i = 0; i < 100; ++i) paragraphs << QStringLiteral("第 %1 段").arg(i);
  openNote(paragraphs.join("\n\n"));
  panelState()->show(QRectF(100, 60, 1, 20));
  panelState()->showSelect(QRectF(100, 60, 1, 20));
  ASSERT_TRUE(waitFor([&] { return popup()->isVisible() && panels()->selectPanel()->isVisible(); }));
  settleRequests();
  const int before = panels()->panelUpdates();
  em->reportTextFocus(false);
  em->reportTextFocus(true);
  panelState()->switchItem(-1);  // the first entry stays highlighted
  EXPECT_EQ(panels()->panelUpdates(), before);
  // A scroll step moves the shown panels to their lines.
  em->setPositionY(em->geometry().position + 40, true);
  EXPECT_TRUE(waitFor([&] { return panels()->panelUpdates() >= before + 2; }));
  EXPECT_EQ(popup()->boxPos(), panel_places::insertPanel(anchorOf(*panelState()->toolPanelRect()), popup()->boxSize()));
  SelectToolPanel *bar = panels()->selectPanel();
  EXPECT_EQ(bar->boxPos(), panel_places::selectBar(anchorOf(*panelState()->selectRect()), bar->boxSize()));
}

TEST_F(TextPanelsTest, TheTitleRowFollowsTheNotesVersionAndItsButtons) {
  struct Case {
    const char *version;
    int left;
  };
  for (const Case &c : {Case{"2.7.0", 54}, Case{"2.5.0", 38}, Case{"", 38}, Case{"1.0.0", 54}}) {
    SCOPED_TRACE(c.version);
    openNote(QStringLiteral("正文"), c.version);
    EXPECT_EQ(page()->board()->emojiButton()->x(), c.left);
    EXPECT_EQ(page()->board()->titleField()->x(), c.left + 30);
    close();
  }
  openNote(QStringLiteral("正文"));
  note_page::EditorBoard *board = page()->board();
  EXPECT_EQ(board->titleField()->width(), std::max(138, page()->textWidth() - 168));
  // The emoji button: drawn while the title has the focus; taps toggle the title's emoji panel.
  EXPECT_FALSE(board->emojiIconShown());
  page()->titleFocusNode()->requestFocus();
  EXPECT_TRUE(waitFor([&] { return board->emojiIconShown(); }));
  QTest::mouseClick(board->emojiButton(), Qt::LeftButton);
  EXPECT_TRUE(panelState()->isShowEmoji());
  EXPECT_EQ(panelState()->emojiRect()->left(), 66);
  EXPECT_TRUE(page()->taps()->isTitleEmoji());
  QTest::mouseClick(board->emojiButton(), Qt::LeftButton);
  EXPECT_FALSE(panelState()->isShowEmoji());
  EXPECT_FALSE(page()->taps()->isTitleEmoji());
  // Enter in the title puts the caret back into the text.
  em->note().composer->clearSelection();
  QTest::keyClick(board->titleField(), Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return em->note().composer->selection().has_value(); }));
  EXPECT_TRUE(waitFor([&] { return page()->textEditor()->hasFocus(); }));
}

TEST_F(TextPanelsTest, TheEmojiPanelIsSeededPlacedUnderTheTitleAndPicksIntoIt) {
  openNote(QStringLiteral("正文"));
  EmojiToolPanel *panel = panels()->emojiPanel();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->isVisible());
  // An empty recent list gets the seed emoji a second after the page is built.
  EXPECT_TRUE(waitFor([] { return emoji::recents().size() == 28; }));
  QTest::mouseClick(page()->board()->emojiButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
  // Under the title row, clear of it.
  QWidget *title = page()->board()->titleField();
  const QPointF titleBottom = em->geometry().matrix.map(QPointF(title->mapTo(page()->board(), QPoint(0, title->height()))));
  EXPECT_EQ(panel->x(), 86);
  EXPECT_GE(panel->y(), viewport()->mapTo(area(), titleBottom.toPoint()).y());
  EXPECT_LT(panel->y(), 150);
  EXPECT_EQ(panel->size(), QSize(374, 250));
  if (EmojiPicker::drawable(QStringLiteral("🔔"))) {
    QStringList shown = emoji::recents();
    shown.removeIf([](const QString &t) { return !EmojiPicker::drawable(t); });
    EXPECT_EQ(panel->picker()->cells(), shown);
    ASSERT_TRUE(panel->picker()->pick(QStringLiteral("🔔")));
    EXPECT_EQ(em->note().titleController->text(), QStringLiteral("🔔标题"));
    EXPECT_EQ(emoji::recents().first(), QStringLiteral("🔔"));
    EXPECT_TRUE(waitFor([&] { return !panel->isVisible(); }));
  }
  // Ctrl+J opens it for the text; a click on a cell leaves the text its caret
  // and puts the emoji there; its close button closes it.
  page()->editorFocus();
  select(0, 1, 1);
  key(Qt::Key_J, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
  EXPECT_FALSE(page()->taps()->isTitleEmoji());
  if (EmojiPicker *picker = panel->picker(); picker->cells().contains(QStringLiteral("🔔"))) {
    const QRectF cell = picker->cellRect(picker->cells().indexOf(QStringLiteral("🔔")));
    QTest::mouseClick(picker, Qt::LeftButton, {}, cell.center().toPoint());
    EXPECT_TRUE(waitFor([&] {
      const auto *p = dynamic_cast<TextNode *>(doc().getNodeAt(0).get());
      return p && p->text()->text() == QStringLiteral("正🔔文");
    }));
    EXPECT_TRUE(waitFor([&] { return !panel->isVisible(); }));
    key(Qt::Key_J, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
  }
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !panel->isVisible() && !panelState()->isShowEmoji(); }));
}
