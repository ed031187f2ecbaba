// The top bar of the home window over a real store: the left group, the path,
// the layer buttons, the tool menu with its actions, the recycle-bin form and
// the background PDF.
#include "dataMachine/machine_testing.h"
#include "home_fixture.h"
#include "dataMachine/note_services.h"

#include "base/device.h"
#include "base/file.h"
#include "editor/note_page_interface.h"
#include "ui_kit/file_open_dialog.h"
#include "widgets/home_layout.h"
#include "widgets/top_bar.h"
#include "widgets/tool_bar.h"
#include "ui_kit/theme.h"
#include "utils/color_convert.h"
#include "support/image_contrast.h"
#include "widgets/window_chrome.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QStyle>

namespace {
// A note page that records the top bar's commands.
class RecordingPage : public QObject, public NotePageInterface {
public:
  bool hasEditorView() const override { return true; }
  TextPanelState *panelState() override { return nullptr; }
  bool isAiOpen() const override { return false; }
  void openAi(bool) override {}
  void handleTool(const QString &) override {}
  void insertImg() override {}
  void insertFile() override {}
  void insertTable() override {}
  void animateToolList(double) override {}
  void showLinkDialog() override {}
  void showTagDialog() override {}
  void handlePaste(const std::optional<DocumentSelection> &) override {}
  void setTitleEmoji(bool) override {}
  void editorFocus() override {}
  void focusSearch() override {}
  void flowCtrl() override {}
  std::optional<int> boardHeight() const override { return std::nullopt; }
  void insertRecord() override { commands << "record"; }
  void askAi() override { commands << "ai"; }
  void showInfo() override { commands << "info"; }
  void exportPicture(bool textOnly) override { commands << (textOnly ? "textPicture" : "picture"); }
  void exportFile(bool print) override { commands << (print ? "print" : "file"); }
  void toggleOutline() override { commands << "outline"; }
  QStringList commands;
};

// Answers the open-file dialog with a fixed path (none: cancelled).
class FakeOpenDialog : public file::OpenDialog {
public:
  std::optional<QString> answer;
  int asked = 0;
  QStringList extensions;
  void askOpenFileName(const QString &, const QStringList &ext, const QObject *, Done done) override {
    ++asked;
    extensions = ext;
    done(answer);
  }
};

class TopBarTest : public Home {
protected:
  FakeOpenDialog openDialog;
  void SetUp() override {
    Home::SetUp();
    Device::info().set(QStringLiteral("width"), 1160);
    Device::info().set(QStringLiteral("height"), 720);
    file::setOpenDialog(&openDialog);
  }
  void TearDown() override {
    file::setOpenDialog(nullptr);
    Home::TearDown();
  }
  TopBar *bar() const { return home->view()->right()->bar(); }
  ToolBar *tools() const { return bar()->toolBar(); }
  QStringList tips(const QList<QToolButton *> &buttons) const {
    QStringList out;
    for (QToolButton *b : buttons) out << b->toolTip();
    return out;
  }
  QStringList leftTips() const {
    QStringList out;
    for (BarButton *b : bar()->leftGroup()) out << b->toolTip();
    return out;
  }
  QStringList menuValues() const {
    QStringList out;
    for (const ToolMenuItem &i : tools()->menuItems()) out << i.value;
    return out;
  }
  void refresh() {
    settle();
    bar()->refresh();
  }
  // A live note of its own, opened, with the page loaded.
  ConstEntityPtr openNew(const QString &parentId = QString()) {
    ConstEntityPtr e = store->addEntity(parentId.isEmpty() ? -1 : 0, {.parentId = parentId, .title = QStringLiteral("笔记")});
    editor->reInit(store->state().currentEntity);
    store->refresh();
    refresh();
    return e;
  }
  OJson noteFile(const QString &id) const { return readJson("entity/" + id + ".json"); }
};
}  // namespace

TEST_F(TopBarTest, LeftGroupFollowsTheSwitchesAndTogglesThem) {
  open();
  const QList<BarButton *> group = bar()->leftGroup();
  EXPECT_EQ(leftTips(), QStringList({"隐藏菜单(Ctrl+Tab)", "隐藏搜索栏(Ctrl+Q)", "今日速记", "新建笔记/文件夹(一级)",
                                     "显示大纲/搜索(Ctrl+F)"}));
  EXPECT_EQ(group[1]->resource(), ":/assets/images/lan2.png");
  // Measured before the switches below start the columns' 300 ms animation.
  // The bar sits at the head of the right column, the tool bar 130 from the right.
  EXPECT_EQ(bar()->height(), 42);
  EXPECT_EQ(tools()->geometry().right() + 1, bar()->width() - 130);
  EXPECT_EQ(group[0]->geometry().size(), QSize(30, 30));
  QTest::mouseClick(group[0], Qt::LeftButton);
  QTest::mouseClick(group[1], Qt::LeftButton);
  refresh();
  EXPECT_FALSE(NoteServices::of(*store).settings().showMenu());
  EXPECT_EQ(NoteServices::of(*store).settings().bar(), 1);
  EXPECT_EQ(leftTips()[0], "显示菜单(Ctrl+Tab)");
  EXPECT_EQ(leftTips()[1], "显示搜索栏(Ctrl+Q)");
  EXPECT_EQ(group[1]->resource(), ":/assets/images/lan.png");
  // The outline button only asks the page (which opens the panel after its
  // next update); the button's look follows the panel.
  RecordingPage page;
  QObject *shown = editor->note().pageObject.data();
  editor->setPageObject(&page);
  QTest::mouseClick(group[4], Qt::LeftButton);
  EXPECT_EQ(page.commands, QStringList{"outline"});
  editor->setPageObject(shown);
  editor->setIsSearchBarShow(true);
  refresh();
  EXPECT_EQ(leftTips()[4], "隐藏大纲/搜索(Ctrl+F)");
  EXPECT_EQ(group[4]->resource(), ":/assets/images/lan3.png");
  // Updated in place: the same buttons.
  EXPECT_EQ(bar()->leftGroup(), group);
}

TEST_F(TopBarTest, NewNoteButtonsMakeNotesAndLeaveTheRecycleBin) {
  EXPECT_EQ(CreateTodayController::titleFor(QDate(2024, 3, 5)), "2024-03-05");
  open();
  const int before = store->state().allNoteList.size();
  store->setCurFoldType("RECYCLE");
  QTest::mouseClick(bar()->leftGroup()[2], Qt::LeftButton);
  EXPECT_EQ(store->state().curFoldType, "ALL");
  EXPECT_TRUE(editor->note().isInit);  // busy at once, the note 100 ms later
  settle();
  ConstEntityPtr quick = store->state().currentEntity;
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->title, CreateTodayController::titleFor(QDate::currentDate()));
  EXPECT_EQ(quick->tags, QStringList{"速记"});
  EXPECT_TRUE(store->state().tagList.contains("速记"));
  EXPECT_EQ(editor->note().entity, quick);
  EXPECT_FALSE(editor->note().isInit);
  // A second press makes a second note of the same title.
  QTest::mouseClick(bar()->leftGroup()[2], Qt::LeftButton);
  QTest::mouseClick(bar()->leftGroup()[3], Qt::LeftButton);
  settle();
  EXPECT_EQ(store->state().allNoteList.size(), before + 3);
  EXPECT_EQ(store->state().currentEntity->title, "");
  EXPECT_EQ(store->state().foldList.last(), store->state().curEntityId);
  int sameTitle = 0;
  for (const QString &id : store->state().allNoteList) sameTitle += store->getEntityById(id)->title == quick->title;
  EXPECT_EQ(sameTitle, 2);
}

TEST_F(TopBarTest, PathListsTheAncestorsAndOpensOne) {
  open();
  ConstEntityPtr root = openNew();
  store->updateEntity(root->id, {.title = QString(60, QChar(u'长'))});
  ConstEntityPtr mid = openNew(root->id);
  ConstEntityPtr leaf = openNew(mid->id);
  ASSERT_EQ(store->state().curEntityId, leaf->id);
  EXPECT_EQ(bar()->path()->texts(), QStringList({"/📂" + QString(60, QChar(u'长')) + " ", "/📂笔记 "}));
  const QList<QWidget *> items = bar()->path()->items();
  ASSERT_EQ(items.size(), 2);
  EXPECT_LE(items[0]->width(), 100);
  EXPECT_EQ(items[0]->height(), 26);
  // The path begins at 186 and ends where the tool bar begins.
  EXPECT_EQ(bar()->path()->geometry().left(), 186);
  EXPECT_EQ(bar()->path()->geometry().right() + 1, tools()->geometry().left());
  // A notification that changes nothing keeps the items.
  store->refresh();
  refresh();
  EXPECT_EQ(bar()->path()->items(), items);
  store->setCurFoldType("FAVOURITE");
  QTest::mouseClick(items[0], Qt::LeftButton);
  settle();
  EXPECT_EQ(store->state().curEntityId, root->id);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
  EXPECT_EQ(store->state().curFoldType, "FAVOURITE");  // the filter stays
  refresh();
  EXPECT_TRUE(bar()->path()->texts().isEmpty());  // a top-level note has no path
}

TEST_F(TopBarTest, PathItemsTakeClicksOnlyWhereTheyAreDrawn) {
  open();
  QString parent;
  for (int i = 0; i < 6; ++i) parent = openNew(parent)->id;
  ASSERT_EQ(bar()->path()->items().size(), 5);
  settle();
  refresh();  // a second placing, after the path's layout ran
  settle();
  const QRect drawn = bar()->path()->geometry();
  EXPECT_LE(drawn.right() + 1, tools()->geometry().left());
  int hits = 0;
  for (QWidget *item : bar()->path()->items()) {
    // Items keep their own width (at most 100), however little room is left.
    EXPECT_EQ(item->width(), std::min(NotePath::kItemWidth, item->sizeHint().width()));
    const QRect r(item->mapTo(bar(), QPoint(0, 0)), item->size());
    for (int x = r.left(); x <= r.right(); x += 3) {
      const QPoint at(x, r.center().y());
      QWidget *hit = window.childAt(bar()->mapTo(&window, at));
      if (hit != item) continue;
      ++hits;
      EXPECT_TRUE(drawn.contains(at)) << x;
    }
  }
  EXPECT_GT(hits, 0);
}

TEST_F(TopBarTest, EveryControlStaysReachableInTheSmallestWindow) {
  // Whether a click at the control's centre reaches it.
  auto reachable = [&](QWidget *control) {
    const QPoint at = control->mapTo(&window, control->rect().center());
    QWidget *hit = window.childAt(at);
    return hit && (hit == control || control->isAncestorOf(hit));
  };
  open();
  openNew(openNew()->id);
  for (const QSize size : {QSize(1160, 720), QSize(850, 600), QSize(800, 500)}) {
    SCOPED_TRACE(size.width());
    window.resize(size);
    home->setGeometry(window.rect());
    home->rebuild();
    refresh();
    settle();
    QList<QWidget *> controls;
    for (BarButton *b : bar()->leftGroup()) controls << b;
    for (QToolButton *b : tools()->buttons()) controls << b;
    controls << home->view()->right()->topBar()->windowButtons();
    for (QWidget *c : controls) {
      EXPECT_TRUE(c->isVisibleTo(&window)) << c->objectName().toStdString();
      EXPECT_TRUE(reachable(c)) << c->objectName().toStdString();
    }
    // In the compact form the layer switches are items of the tool menu.
    EXPECT_EQ(tools()->compact(), size.width() < 1000);
    EXPECT_EQ(menuValues().contains("layerPaint"), tools()->compact());
    if (tools()->compact()) {
      EXPECT_EQ(tips(tools()->buttons()), QStringList({"更多操作"}));
    }
  }
  tools()->handle("layerMind");
  EXPECT_EQ(editor->layers().mode, EditorLayer::mind);
}

// A portrait editor keeps the portrait form (180 wide, AI and recording in the
// menu) wherever it fits beside the left group; only where even that does not
// fit (800 x 900 with both columns: a 367-wide right column) is the bar compact.
TEST_F(TopBarTest, APortraitEditorKeepsThePortraitFormWhereverItFits) {
  open();
  openNew(openNew()->id);
  const struct {
    bool showMenu;
    int listBar;
    bool compact;
  } cases[] = {{true, 2, true}, {true, 1, false}, {false, 2, false}, {false, 1, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.showMenu << " " << c.listBar);
    NoteServices::of(*store).settings().switchMenu(c.showMenu);
    NoteServices::of(*store).settings().switchBar(c.listBar);
    window.resize(800, 900);
    home->setGeometry(window.rect());
    home->rebuild();
    refresh();
    settle();
    // The columns slide in and out: the bar follows once they stand.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tools()->compact() == c.compact; }, 30000));
    if (c.compact) continue;
    EXPECT_EQ(tools()->width(), 180);
    EXPECT_EQ(tips(tools()->buttons()), QStringList({"文本编辑", "手写/白板", "思维导图", "流程图", "更多操作"}));
    EXPECT_TRUE(menuValues().contains("ai"));
    EXPECT_TRUE(menuValues().contains("record"));
  }
}

TEST_F(TopBarTest, WithoutAnOpenNoteOnlyTheLeftGroupShows) {
  open();
  ASSERT_TRUE(bar()->hasNote());
  EXPECT_TRUE(tools()->isVisibleTo(bar()));
  // An open id whose record is gone counts as no open note.
  store->switchEntityOnly(QStringLiteral("gone-1"));
  refresh();
  EXPECT_FALSE(bar()->hasNote());
  EXPECT_FALSE(tools()->isVisibleTo(bar()));
  EXPECT_FALSE(bar()->path()->isVisibleTo(bar()));
  EXPECT_TRUE(tools()->menuItems().isEmpty());
  EXPECT_EQ(leftTips().size(), 5);
}

TEST_F(TopBarTest, LayerButtonsSwitchTheModeAndHideTheColumns) {
  open();
  ConstEntityPtr n = openNew();
  EXPECT_EQ(tips(tools()->buttons()),
            QStringList({"文本编辑", "手写/白板", "思维导图", "流程图", "AI问答", "添加录音", "更多操作"}));
  EXPECT_EQ(tools()->currentLayerButton()->toolTip(), "文本编辑");
  QTest::mouseClick(tools()->buttons()[2], Qt::LeftButton);
  refresh();
  EXPECT_EQ(editor->layers().mode, EditorLayer::mind);
  EXPECT_EQ(noteFile(n->id)["mode"], "MIND");
  EXPECT_EQ(NoteServices::of(*store).settings().bar(), 1);
  EXPECT_FALSE(NoteServices::of(*store).settings().showMenu());
  EXPECT_EQ(tools()->currentLayerButton()->toolTip(), "思维导图");
  EXPECT_FALSE(bar()->penBarPlace()->isVisibleTo(bar()));
  // The text button leaves the columns as they are.
  NoteServices::of(*store).settings().switchBar(2);
  QTest::mouseClick(tools()->buttons()[0], Qt::LeftButton);
  refresh();
  EXPECT_EQ(editor->layers().mode, EditorLayer::text);
  EXPECT_EQ(NoteServices::of(*store).settings().bar(), 2);
  QTest::mouseClick(tools()->buttons()[1], Qt::LeftButton);
  refresh();
  EXPECT_EQ(editor->layers().mode, EditorLayer::paint);
  EXPECT_TRUE(bar()->penBarPlace()->isVisibleTo(bar()));
  EXPECT_EQ(NoteServices::of(*store).settings().bar(), 1);
}

TEST_F(TopBarTest, TheDrawingButtonOnlyGrowsTheCanvas) {
  struct Case {
    int width, height, windowW, windowH, wantW, wantH;
  } cases[] = {
      {900, 1286, 1160, 720, 1044, 1286},   // wider window: width grows
      {900, 1286, 1160, 1400, 1044, 1344},  // taller window: height grows, plus 4
      {2000, 3000, 1160, 720, 2000, 3000},  // a larger note keeps its size
      {-5, -7, 1160, 720, 1044, 664},       // damaged sizes are raised
  };
  open();
  for (const Case &c : cases) {
    ConstEntityPtr n = openNew();
    NoteMachineTesting::inMemory(n).width = c.width;
    NoteMachineTesting::inMemory(n).height = c.height;
    Device::info().set(QStringLiteral("width"), c.windowW);
    Device::info().set(QStringLiteral("height"), c.windowH);
    editor->switchMode(EditorLayer::text);
    const qint64 edited = n->updateTime;
    tools()->switchToPaint();
    // Room to draw in is no edit: the note's time stays.
    EXPECT_EQ(n->updateTime, edited);
    EXPECT_EQ(noteFile(n->id)["updateTime"], std::to_string(edited));
    EXPECT_EQ(n->width, c.wantW) << c.width;
    EXPECT_EQ(n->height, c.wantH) << c.height;
    EXPECT_EQ(noteFile(n->id)["width"], c.wantW);
    EXPECT_EQ(noteFile(n->id)["height"], c.wantH);
  }
}

TEST_F(TopBarTest, ToolMenuFollowsTheNoteAndTheLayout) {
  open();
  ConstEntityPtr n = openNew();
  const QStringList plain = {"new", "bg", "fav", "pdf", "link", "print", "export", "imageTxt", "image", "delete", "info"};
  EXPECT_EQ(menuValues(), plain);
  EXPECT_EQ(tools()->barWidth(), 242);
  EXPECT_EQ(tools()->menuItems()[1].caption, " 显示栅格");
  EXPECT_EQ(tools()->menuItems()[2].caption, " 收藏");
  // Grid, favourite and background change the captions and entries.
  const qint64 edited = n->updateTime;
  tools()->handle("bg");
  EXPECT_EQ(noteFile(n->id)["updateTime"], std::to_string(edited));
  tools()->handle("fav");
  store->updateEntity(n->id, {.bgFilePath = "{FILE}/a.pdf"});
  refresh();
  EXPECT_EQ(tools()->menuItems()[1].caption, " 隐藏栅格");
  EXPECT_EQ(tools()->menuItems()[1].icon, ":/assets/images/grid_off.png");
  EXPECT_EQ(tools()->menuItems()[2].caption, " 取消收藏");
  EXPECT_TRUE(menuValues().contains("pdfRemove"));
  EXPECT_EQ(noteFile(n->id)["isShowBg"], true);
  EXPECT_TRUE(editor->layers().isShowBg);
  EXPECT_EQ(store->state().favList.first(), n->id);
  tools()->handle("pdfRemove");
  refresh();
  EXPECT_EQ(noteFile(n->id)["bgFilePath"], "");
  EXPECT_FALSE(menuValues().contains("pdfRemove"));
  // Portrait: AI and recording move into the menu, the bar narrows.
  home->view()->right()->setEditorSize(600, 800);
  refresh();
  EXPECT_EQ(tools()->barWidth(), 180);
  EXPECT_EQ(tips(tools()->buttons()), QStringList({"文本编辑", "手写/白板", "思维导图", "流程图", "更多操作"}));
  EXPECT_EQ(menuValues().mid(3, 2), QStringList({"record", "ai"}));
  // The menu opens 40 below its button with the same captions.
  QMenu *menu = tools()->openMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->actions().size(), tools()->menuItems().size());
  EXPECT_EQ(menu->actions()[3]->text(), " 录音");
  menu->close();
}

TEST_F(TopBarTest, MenuRequestsReachThePageController) {
  open();
  ConstEntityPtr n = openNew();
  tools()->handle("link");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "[笔记](korvane://" + n->id + ")");
  EXPECT_EQ(toasts.shown.last().text, "链接已复制到粘贴板");
  // Text requests from another layer remember it and switch to the text layer.
  RecordingPage page;
  QObject *shown = editor->note().pageObject.data();
  editor->setPageObject(&page);
  editor->switchMode(EditorLayer::flow);
  tools()->handle("export");
  EXPECT_EQ(page.commands.last(), "file");
  EXPECT_EQ(editor->layers().needReset, EditorLayer::flow);
  EXPECT_EQ(editor->layers().mode, EditorLayer::text);
  tools()->handle("print");
  EXPECT_EQ(page.commands.last(), "print");
  // The whole-page image goes to the drawing layer.
  tools()->handle("image");
  EXPECT_EQ(page.commands.last(), "picture");
  EXPECT_EQ(editor->layers().needReset, EditorLayer::text);
  EXPECT_EQ(editor->layers().mode, EditorLayer::paint);
  editor->exports().endPictureExport();  // as the page does when the picture is saved
  tools()->handle("info");
  EXPECT_EQ(page.commands.last(), "info");
  EXPECT_EQ(editor->layers().mode, EditorLayer::text);
  EXPECT_EQ(editor->layers().needReset, std::nullopt);  // info does not come back
  tools()->requestAi();
  tools()->requestRecord();
  EXPECT_EQ(page.commands.mid(page.commands.size() - 2), QStringList({"ai", "record"}));
  editor->setPageObject(shown);
  // A child note: busy at once, made and opened 100 ms later.
  tools()->handle("new");
  EXPECT_TRUE(editor->note().isInit);
  settle();
  EXPECT_EQ(store->state().currentEntity->parent, n->id);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
}

TEST_F(TopBarTest, DeleteAsksOnlyForASubtree) {
  open();
  ConstEntityPtr parent = openNew();
  ConstEntityPtr child = openNew(parent->id);
  tools()->handle("delete");  // the child: no question
  EXPECT_TRUE(dialogs.requests.isEmpty());
  settle();
  EXPECT_TRUE(store->state().recycleList.contains(child->id));
  store->switchEntityOnly(parent->id);
  ConstEntityPtr other = openNew(parent->id);
  store->switchEntityOnly(parent->id);
  editor->reInit(store->state().currentEntity);
  refresh();
  tools()->handle("delete");
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].title, "删除确认");
  dialogs.requests[0].onConfirm(true);
  settle();
  EXPECT_TRUE(store->state().recycleList.contains(parent->id));
  EXPECT_TRUE(store->state().recycleList.contains(other->id));
  // The store opened the newest live note.
  ASSERT_TRUE(store->state().currentEntity);
  EXPECT_EQ(store->state().curEntityId, store->search().rows().first().id);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
}

TEST_F(TopBarTest, RecycleBinFormRestoresOrDeletesForEver) {
  open();
  ConstEntityPtr a = openNew();
  ConstEntityPtr b = openNew();
  store->deleteEntity(a, false);
  store->deleteEntity(b, false);
  store->setCurFoldType("RECYCLE");
  store->switchEntityOnly(b->id);
  editor->reInit(store->state().currentEntity);
  refresh();
  EXPECT_TRUE(tools()->inRecycle());
  EXPECT_EQ(tools()->barWidth(), 66);
  EXPECT_EQ(tips(tools()->buttons()), QStringList({"更多操作"}));
  EXPECT_EQ(tools()->currentLayerButton(), nullptr);
  EXPECT_EQ(menuValues(), QStringList({"recycle", "delete"}));
  EXPECT_EQ(tools()->menuItems()[1].caption, " 永久删除");
  EXPECT_TRUE(bar()->path()->texts().isEmpty());
  // For ever, without a question: the next note of the bin opens and the
  // removed record never comes back.
  tools()->handle("delete");
  settle();
  EXPECT_TRUE(dialogs.requests.isEmpty());
  EXPECT_EQ(store->getEntityById(b->id), nullptr);
  store->waitForWrites();  // the removal is the writer's
  EXPECT_FALSE(QFile::exists(data + "/entity/" + b->id + ".json"));
  ASSERT_TRUE(store->state().currentEntity);
  EXPECT_EQ(store->state().curEntityId, a->id);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
  store->switchEntityOnly(a->id);  // opening again writes nothing back
  EXPECT_EQ(store->getEntityById(b->id), nullptr);
  store->waitForWrites();
  EXPECT_FALSE(QFile::exists(data + "/entity/" + b->id + ".json"));
  // The last one restored: a live top-level note again.
  refresh();
  tools()->handle("recycle");
  settle();
  EXPECT_FALSE(store->state().recycleList.contains(a->id));
  EXPECT_TRUE(store->state().foldList.contains(a->id));
  EXPECT_EQ(store->state().curFoldType, "ALL");
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
}

TEST_F(TopBarTest, ForeverDeletingTheOnlyBinNoteLeavesNoOpenNote) {
  open();
  ConstEntityPtr a = openNew();
  store->deleteEntity(a, false);
  store->setCurFoldType("RECYCLE");
  for (const QString &id : QStringList(store->state().recycleList))
    if (id != a->id) store->deleteEntityForever(id);
  store->switchEntityOnly(a->id);
  editor->reInit(store->state().currentEntity);
  refresh();
  tools()->handle("delete");
  settle();
  EXPECT_EQ(store->state().currentEntity, nullptr);
  EXPECT_EQ(store->state().curEntityId, "");
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::newNote);
  // The writer removes the file on its own thread.
  EXPECT_TRUE(waitFor([&] { return !QFile::exists(data + "/entity/" + a->id + ".json"); }));
}

TEST_F(TopBarTest, BackgroundPdfIsCopiedLinkedAndReloaded) {
  open();
  store->waitForWrites();  // the guide's pictures are whole before writes fail and the folder is looked at
  ConstEntityPtr n = openNew();
  const QString source = base + "/报告.v2.pdf";
  file::writeAbsolute(source, QByteArray(3000, 'x'));
  // Cancelled: nothing changes.
  tools()->handle("pdf");
  EXPECT_EQ(openDialog.asked, 1);
  EXPECT_EQ(openDialog.extensions, QStringList{"pdf"});
  EXPECT_EQ(n->bgFilePath, "");
  openDialog.answer = source;
  // The loading state may end before the wait looks: remember it began.
  bool reloaded = false;
  QObject::connect(&*editor, &EditorMachine::noteLoaded, &*editor, [&] { reloaded = reloaded || editor->note().isInit; });
  tools()->handle("pdf");
  // The copy runs off the window's thread; the note is reloaded when it is whole.
  ASSERT_TRUE(waitFor([&] { return !n->bgFilePath.isEmpty(); }, 30000));
  EXPECT_TRUE(reloaded);
  settle();
  const QString bg = QString::fromStdString(noteFile(n->id)["bgFilePath"].get<std::string>());
  ASSERT_TRUE(bg.startsWith("{FILE}/")) << bg.toStdString();
  const QStringList parts = bg.mid(7).split("||");
  ASSERT_EQ(parts.size(), 2);
  EXPECT_TRUE(parts[0].endsWith(".pdf"));
  EXPECT_EQ(parts[1], "3000");
  EXPECT_EQ(QFileInfo(data + "/file/" + parts[0]).size(), 3000);
  EXPECT_FALSE(editor->note().isInit);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
  EXPECT_TRUE(menuValues().contains("pdfRemove"));
  // A vanished file and a data folder that takes no writes: an error toast,
  // the background as it was, no link without a file.
  for (bool vanish : {true, false}) {
    toasts.shown.clear();
    if (vanish) openDialog.answer = base + "/gone.pdf";
    else file::testing::setWritesFail(true);
    tools()->handle("pdf");
    ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }, 30000)) << vanish;
    settle();
    file::testing::setWritesFail(false);
    ASSERT_EQ(toasts.shown.size(), 1) << vanish;
    EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
    EXPECT_TRUE(toasts.shown[0].text.startsWith("插入PDF失败")) << toasts.shown[0].text.toStdString();
    EXPECT_EQ(QString::fromStdString(noteFile(n->id)["bgFilePath"].get<std::string>()), bg);
    EXPECT_FALSE(editor->note().isInit);
    openDialog.answer = source;
  }
  QStringList stored = QDir(data + "/file").entryList(QDir::Files);  // besides the guide's pictures
  for (const QString &picture : GuideNotes::pictures()) stored.removeAll(picture);
  EXPECT_EQ(stored.size(), 1);
}

TEST_F(TopBarTest, AStepThatThrowsShowsAnErrorAndEndsTheLoadingState) {
  open();
  // A listener of the store fails once, inside the deferred step of today's note.
  bool thrown = false;
  QObject::connect(store.get(), &NoteMachine::listsChanged, store.get(), [&thrown] {
    if (thrown) return;
    thrown = true;
    throw std::runtime_error("listener failed");
  });
  QTest::mouseClick(bar()->leftGroup()[2], Qt::LeftButton);
  EXPECT_TRUE(editor->note().isInit);
  settle();
  EXPECT_TRUE(thrown);
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
  EXPECT_FALSE(editor->note().isInit);
  ASSERT_TRUE(store->state().currentEntity);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::editor);
}

TEST_F(TopBarTest, ADoubleClickOnTheBarMaximisesAndRestores) {
  open();
  QWidget *win = bar()->window();
  ASSERT_FALSE(win->isMaximized());
  // Between the left group and the path, and in the gap of the tool bar.
  QTest::mouseDClick(bar(), Qt::LeftButton, {}, QPoint(178, 5));
  QTRY_VERIFY_WITH_TIMEOUT(win->isMaximized(), 30000);
  QTest::mouseDClick(tools(), Qt::LeftButton, {}, QPoint(1, 1));
  QTRY_VERIFY_WITH_TIMEOUT(!win->isMaximized(), 30000);
}

namespace {
double iconContrast(const QImage &image) { return testenv::strongestContrast(image, image.rect()); }
}  // namespace

// A toggle of the bar under the mouse (as after a click) or pressed still shows its icon.
TEST(BarButtonLook, HoveredAndPressedTogglesShowTheirIconInBothThemes) {
  // The program's style (its panels are light whatever the palette), for this test.
  const QString kept = QApplication::style()->name();
  QApplication::setStyle(QStringLiteral("Fusion"));
  const auto restore = qScopeGuard([&] { QApplication::setStyle(kept); });
  for (const bool dark : {false, true}) {
    const apptheme::AppTheme t = dark ? apptheme::themeDark(QColor::fromRgba(0xFF212121), QStringLiteral("msyh"), 16)
                                      : apptheme::themeLight(QStringLiteral("def"), QColor::fromRgba(0xFF212121),
                                                             QStringLiteral("msyh"), 16);
    QWidget host;
    host.setPalette(apptheme::toPalette(t));
    host.setAutoFillBackground(true);
    host.resize(60, 60);
    auto *button = new BarToolButton(&host);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    button->setFixedSize(30, 30);
    button->move(10, 10);
    button->setLook(barImage("lan2.png"), t.colorScheme.surface, 24, QStringLiteral("隐藏搜索栏"));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // The mouse over the button, as the window marks it.
    button->setAttribute(Qt::WA_UnderMouse, true);
    QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), QPointF(25, 25));
    QApplication::sendEvent(button, &enter);
    // What the window shows inside the button's panel: the icon over the panel.
    const QRect inside = button->geometry().adjusted(5, 5, -5, -5);
    EXPECT_GE(iconContrast(host.grab(inside).toImage()), 3) << "hovered, dark " << dark;
    button->setDown(true);
    EXPECT_GE(iconContrast(host.grab(inside).toImage()), 3) << "pressed, dark " << dark;
  }
}
