// The note page: layer order, pointer and focus rules at every refresh, typing and
// titles written 100 ms later, strokes through the drawing surface, the old-note
// offset, large canvases, locked notes and the request steps.
#include "note_page_fixture.h"
#include "base/focus_node.h"
#include "dataMachine/note_services.h"
#include "drawing_board/drawing_controller.h"
#include "drawing_board/stroke_record.h"
#include "editor/editor_machine.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/widget/flow_layer_view.h"
#include "note_page/note_area.h"
#include "note_page/editor_board.h"
#include "note_page/note_page.h"
#include "editor/text_autosave.h"
#include <QSignalSpy>
#include "note_page/page_tiles.h"
#include "note_page/page_view.h"
#include "note_page/painter.h"
#include "note_page/title_field.h"
#include <QClipboard>
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/view/default_document_layout.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/selectable_text.h"
#include "editor/pdf_background.h"
#include "rich_editor/view/table/contextual_menu.h"
#include "rich_editor/view/table/table_component.h"
#include <QTextEdit>
#include "ui_kit/fake_services.h"
#include "ui_kit/fonts.h"
#include "ui_kit/theme.h"
#include "rich_editor/serialization/markdown_serialization.h"

#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QDir>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QGraphicsProxyWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QPointingDevice>
#include <QTest>

using note_page::PageLayer;

namespace {
// One stored stroke record (a plain line through three points).
QString strokeRecord() {
  DrawingController c;
  c.drawConfig()->set({.paintType = PaintType::simpleLine, .active = true});
  c.setRenderHistory(QPointF(0, 0), 3600, 3858);
  c.startDraw(QPointF(10, 10));
  c.drawing(QPointF(40, 40));
  c.drawing(QPointF(80, 40));
  c.endDraw(QPointF(80, 40));
  return c.getHistoryData().value(0);
}
}  // namespace


TEST_F(NotePageTest, TextOnTopTakesPointersAndFocusAlone) {
  open({entity("a1", "标题")}, "a1");
  ASSERT_TRUE(page());
  EXPECT_EQ(page()->stack(), (QList<PageLayer>{PageLayer::tiles, PageLayer::flow, PageLayer::paintBg,
                                               PageLayer::paintBoard, PageLayer::textBoard}));
  for (PageLayer l : page()->stack()) {
    QGraphicsProxyWidget *p = page()->proxy(l);
    const bool top = l == PageLayer::textBoard;
    EXPECT_EQ(p->acceptedMouseButtons() != Qt::NoButton, top);
    EXPECT_EQ(p->focusPolicy(), top ? Qt::StrongFocus : Qt::NoFocus);
    EXPECT_EQ(p->cacheMode(), QGraphicsItem::NoCache);
    EXPECT_TRUE(p->isVisible());
  }
  // The untouched default mind map is not there while the text is on top.
  EXPECT_FALSE(page()->proxy(PageLayer::mind)->isVisible());
  EXPECT_TRUE(page()->board()->titleRowShown());
  EXPECT_EQ(page()->board()->titleField()->placeholderText(), "请输入标题");
  EXPECT_EQ(page()->board()->emojiButton()->toolTip(), "插入图标");
  EXPECT_EQ(page()->textWidth(), 900);
  EXPECT_EQ(page()->board()->width(), 900);
  EXPECT_GE(page()->board()->height(), 49 + 600);
  // The caret request of a note with a title: the caret at the end of the first node, focused.
  ASSERT_TRUE(em->note().composer->selection());
  EXPECT_TRUE(page()->textEditor()->hasFocus());
  EXPECT_TRUE(em->requests().isEditorFocused);
  EXPECT_EQ(em->documentLayout() != nullptr, true);
}

TEST_F(NotePageTest, AnotherLayerOnTopTakesTheFocusFromTheText) {
  open({entity("a1", "标题")}, "a1");
  NotePage *p = page();
  RichEditor *editor = p->textEditor();
  ASSERT_TRUE(editor->hasFocus());
  em->switchMode(EditorLayer::flow, {.entity = em->note().entity});
  EXPECT_TRUE(waitFor([&] { return p->stack().last() == PageLayer::flow; }));
  ASSERT_EQ(page(), p);  // updated in place
  EXPECT_EQ(p->textEditor(), editor);
  EXPECT_EQ(p->stack().first(), PageLayer::tiles);
  EXPECT_EQ(p->stack()[1], PageLayer::textBoard);
  EXPECT_EQ(p->stack().last(), PageLayer::flow);
  EXPECT_FALSE(editor->hasFocus());
  EXPECT_FALSE(em->requests().isEditorFocused);
  EXPECT_EQ(p->proxy(PageLayer::textBoard)->acceptedMouseButtons(), Qt::NoButton);
  EXPECT_NE(p->proxy(PageLayer::flow)->acceptedMouseButtons(), Qt::NoButton);
  EXPECT_FALSE(p->board()->titleRowShown());
  // A click where the text lies reaches the flowchart, not the text.
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, at({100, 80}));
  EXPECT_FALSE(editor->hasFocus());

  em->switchMode(EditorLayer::paint, {.entity = em->note().entity});
  EXPECT_TRUE(waitFor([&] { return p->stack().last() == PageLayer::paintBoard; }));
  EXPECT_TRUE(em->note().drawingController->active());
  EXPECT_EQ(em->note().drawConfig.data()->normalColor(), QColor(Qt::black));
}

TEST_F(NotePageTest, TypingAndTitleEditsAreWrittenShortlyAfter) {
  open({entity("a1", "标题")}, "a1");
  ASSERT_TRUE(page()->textEditor()->hasFocus());
  QTest::keyClicks(page()->textEditor(), "xyz");
  auto summary = [&] {
    return QString::fromStdString(readJson("db.json")["entityVos"]["a1"].value("summary", std::string()));
  };
  auto content = [&] { return QString::fromStdString(readJson(Entity::filePathFor("a1")).value("content", std::string())); };
  EXPECT_TRUE(waitFor([&] { return content().contains("第一段xyz") && summary().startsWith("第一段xyz"); }));
  const OJson file = readJson(Entity::filePathFor("a1"));
  EXPECT_NE(QString::fromStdString(file["content"].get<std::string>()).indexOf("第一段xyz"), -1);
  EXPECT_EQ(em->note().entity->content->indexOf("第一段xyz"), 0);
  EXPECT_EQ(QString::fromStdString(readJson("db.json")["entityVos"]["a1"]["summary"].get<std::string>()).left(6),
            "第一段xyz");

  QLineEdit *title = page()->board()->titleField();
  title->setFocus();
  QTest::keyClicks(title, "2");
  EXPECT_TRUE(waitFor([&] { return readJson(Entity::filePathFor("a1"))["title"] == "标题2"; }));
  EXPECT_EQ(readJson(Entity::filePathFor("a1"))["title"], "标题2");
  EXPECT_EQ(em->note().titleController->text(), "标题2");
}

// A title pasted or typed past the bound is cut by the field, saved cut, and
// the user is told; one within it is taken whole and nothing is said.
TEST_F(NotePageTest, ATitlePastTheBoundIsCutAndTold) {
  open({entity("a1", "")}, "a1");
  RecordingToasts toasts;
  page()->setToastService(&toasts);
  QLineEdit *title = page()->board()->titleField();
  title->setFocus();
  const struct {
    const char *what;
    QString pasted;
    int kept;
  } cases[] = {
      {"within the bound", QString(Entity::kMaxTitleLength, 'a'), Entity::kMaxTitleLength},
      {"three megabytes", QString(3 << 20, 'b'), Entity::kMaxTitleLength},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    toasts.shown.clear();
    title->selectAll();
    QGuiApplication::clipboard()->setText(k.pasted);
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(title->text().size(), k.kept);
    const QString kept = k.pasted.left(k.kept);
    EXPECT_TRUE(waitFor([&] { return readJson(Entity::filePathFor("a1"))["title"] == kept.toStdString(); }));
    if (k.kept == k.pasted.size()) {
      EXPECT_TRUE(toasts.shown.isEmpty());
    } else {
      ASSERT_EQ(toasts.shown.size(), 1);
      EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
      EXPECT_EQ(toasts.shown[0].text, note_page::titleCutText());
    }
  }
  // Typing past the bound is told too.
  toasts.shown.clear();
  QTest::keyClick(title, Qt::Key_End);
  QTest::keyClicks(title, "z");
  EXPECT_EQ(title->text().size(), Entity::kMaxTitleLength);
  EXPECT_EQ(toasts.shown.size(), 1);
}

TEST_F(NotePageTest, TheTitleIsBoldInEveryScript) {
  fonts::installSubstitutions();
  open({entity("a1", "欢迎来到Korvane")}, "a1");
  QLineEdit *title = page()->board()->titleField();
  EXPECT_EQ(title->font().pixelSize(), 22);
  QTextLayout layout(title->text(), title->font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  ASSERT_FALSE(runs.isEmpty());
  for (const QGlyphRun &run : runs)
    EXPECT_TRUE(run.rawFont().styleName().contains("Bold")) << run.rawFont().familyName().toStdString();
}

// A block moved with the drag handle reaches the note file through the
// document's change callback, also when the note is let go right after the drop.
TEST_F(NotePageTest, DraggedBlockIsWrittenToTheNoteFile) {
  struct Case {
    const char *name;
    int dragged;       // index of the dragged paragraph
    bool firstTop;     // dropped on the first row's top edge, else on the last row's lower edge
    bool closeAtOnce;  // the controller lets the note go right after the release
    const char *stored;
  };
  const Case cases[] = {
      {"to the end", 0, false, false, "二\n\n三\n\n一"},
      {"first row's top edge", 2, true, false, "三\n\n一\n\n二"},
      {"closed at once", 0, false, true, "二\n\n三\n\n一"},
  };
  for (const Case &c : cases) {
    close();
    open({entity("d1", "标题", QStringLiteral("一\n\n二\n\n三"))}, "d1");
    RichEditor *editor = page()->textEditor();
    DefaultDocumentLayout &layout = editor->documentLayout();
    const MutableDocument &doc = em->note().documentEditor->document();
    ASSERT_EQ(doc.nodeCount(), 3) << c.name;
    em->note().composer->setSelection(DocumentSelection::collapsed({doc.getNodeAt(c.dragged)->id(), TextNodePosition(0)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout.dragHandleRect().has_value(); }, 30000)) << c.name;
    const QPoint handle = editor->fromLayout(layout.dragHandleRect()->center()).toPoint();
    const QRectF row = *layout.rowRect(doc.getNodeAt(c.firstTop ? 0 : 2)->id());
    const QPoint drop = editor->fromLayout(QPointF(200, c.firstTop ? row.top() + 4 : row.bottom() - 4)).toPoint();
    auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent e(type, p, editor->mapToGlobal(p), button, buttons, {});
      QApplication::sendEvent(editor, &e);
    };
    mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton);
    ASSERT_TRUE(layout.isDragging()) << c.name;
    mouse(QEvent::MouseMove, drop, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, drop, Qt::NoButton);
    auto storedContent = [this] {
      const OJson file = readJson(Entity::filePathFor("d1"));
      return file.is_object() ? QString::fromStdString(file.value("content", "")) : QString();
    };
    if (c.closeAtOnce) {
      em->setIsInit(true);
      EXPECT_TRUE(storedContent().startsWith(QString::fromUtf8(c.stored))) << c.name;
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return storedContent().startsWith(QString::fromUtf8(c.stored)); }, 30000))
          << c.name << ": " << storedContent().toStdString();
    }
  }
}

TEST_F(NotePageTest, ANoteWithoutTitleFocusesTheTitle) {
  open({entity("a1", "")}, "a1");
  EXPECT_TRUE(page()->board()->titleField()->hasFocus());
  // The ask was given once: the text keeps the focus it takes afterwards.
  page()->editorFocusNode()->requestFocus();
  ASSERT_TRUE(waitFor([&] { return page()->textEditor()->hasFocus(); }));
  QSignalSpy done(page(), &NotePage::requestsDone);
  page()->refresh();
  ASSERT_TRUE(waitFor([&] { return done.count() >= 1; }));
  EXPECT_TRUE(page()->textEditor()->hasFocus());
  // Not on another route: the ask waits for the next refresh on the note's.
  machine->setMainPage(QStringLiteral("/settings"));
  em->askFocus(FocusAsk::title);
  page()->refresh();
  ASSERT_TRUE(waitFor([&] { return done.count() >= 2; }));
  EXPECT_FALSE(page()->board()->titleField()->hasFocus());
  machine->setMainPage(QStringLiteral("/note"));
  page()->refresh();
  EXPECT_TRUE(waitFor([&] { return page()->board()->titleField()->hasFocus(); }));
}

TEST_F(NotePageTest, MouseStrokeInTheDrawingLayerAndSynthesisedEventsIgnored) {
  open({entity("a1", "标题")}, "a1");
  em->switchMode(EditorLayer::paint, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->stack().last() == PageLayer::paintBoard; }));
  QWidget *vp = viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, at({100, 300}));
  for (int x = 104; x <= 300; x += 4) QTest::mouseMove(vp, at({double(x), 300 + (x - 100) / 4.0}));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, at({300, 350}));
  ASSERT_EQ(em->note().drawingController->getHistoryData().size(), 1);
  // A move repaints a small rectangle, not the whole surface.
  EXPECT_LT(page()->painter()->lastMoveUpdate().width(), 40);

  // Mouse events made from touch input do not draw.
  QPointingDevice touch(QStringLiteral("touch"), 99, QInputDevice::DeviceType::TouchScreen,
                        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
  auto send = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, pos, pos, vp->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier, &touch);
    QApplication::sendEvent(vp, &e);
  };
  send(QEvent::MouseButtonPress, at({100, 500}), Qt::LeftButton);
  send(QEvent::MouseMove, at({200, 520}), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, at({300, 540}), Qt::NoButton);
  EXPECT_EQ(em->note().drawingController->getHistoryData().size(), 1);
}

TEST_F(NotePageTest, OldNotesWithStrokesSit26Lower) {
  Entity old = entity("o1", "旧", "文字", "2.0.5");
  old.paint = {strokeRecord()};
  Entity oldBlank = entity("o2", "旧无笔迹", "文字", "2.0.5");
  Entity middle = entity("m1", "中", "文字", "2.3.0");
  middle.paint = {strokeRecord()};
  open({old, oldBlank, middle}, "o1");
  EXPECT_EQ(page()->oldNoteOffset(), 26);
  for (PageLayer l : {PageLayer::tiles, PageLayer::flow, PageLayer::paintBg, PageLayer::paintBoard})
    EXPECT_EQ(page()->proxy(l)->pos().y(), 26) << int(l);
  EXPECT_EQ(page()->proxy(PageLayer::textBoard)->pos(), QPointF(0, 0));

  for (const QString &id : {QStringLiteral("o2"), QStringLiteral("m1")}) {
    em->setIsInit(true);
    machine->switchEntity(id);
    em->reInit(machine->state().currentEntity);
    window->refreshNow();
    EXPECT_EQ(page()->oldNoteOffset(), 0) << id.toStdString();
    EXPECT_EQ(page()->proxy(PageLayer::paintBoard)->pos().y(), 0);
  }
}

TEST_F(NotePageTest, AHugeCanvasBuildsNoHugeWidget) {
  Entity tall = entity("t1", "长");
  tall.height = 2000000000;
  open({tall}, "t1");
  EXPECT_GT(em->geometry().paintHeight, 1e9);
  for (PageLayer l : {PageLayer::tiles, PageLayer::flow, PageLayer::mind, PageLayer::paintBg, PageLayer::paintBoard,
                      PageLayer::textBoard}) {
    QWidget *w = page()->layerWidget(l);
    EXPECT_LE(w->height(), note_page::kMaxLayerSide) << int(l);
  }
  // The tiles cover the render window only.
  EXPECT_EQ(page()->tiles()->tiles().size(), 12);
  EXPECT_EQ(page()->tiles()->height(), 3 * 1286);
  // Scrolling far down moves the tiles with the render window.
  em->setPositionY(1286.0 * 1000, true);
  EXPECT_TRUE(waitFor([&] { return page()->proxy(PageLayer::tiles)->pos().y() == 1286.0 * 999; }));
  EXPECT_EQ(page()->proxy(PageLayer::tiles)->pos().y(), 1286.0 * 999);
}

// The canvas fitted to the content while a long text is still laid out over
// the event loop's turns took its estimated height; once the text is laid out
// to its end the page ends within a tile of the text, whichever way the
// estimate was off (wide characters first, then narrow ones, or the reverse).
TEST_F(NotePageTest, TheCanvasFitFollowsALongTextsMeasuredHeight) {
  SelectableTextView::setChunksForTesting(3000, 1100);
  PdfBackground::delays().fit = 0;
  const QString wide = QStringLiteral("很长的一段中文文字").repeated(400);
  const QString narrow = QStringLiteral("ab ").repeated(30000);
  const struct {
    const char *name;
    QString text;
  } cases[] = {{"wide first", wide + narrow}, {"narrow first", narrow + wide}};
  for (const auto &c : cases) {
    open({entity("p1", "长段落", c.text)}, "p1");
    RichEditor *editor = page()->textEditor();
    ASSERT_TRUE(editor);
    const double tile = em->pageTileHeight();
    auto fitted = [&] {
      return em->geometry().fitted.isValid() && !editor->documentLayout().isLayingOut() && page()->boardHeight();
    };
    EXPECT_TRUE(waitFor(fitted)) << c.name;
    ASSERT_TRUE(testenv::runQueued());
    const double board = *page()->boardHeight();
    ASSERT_GT(board, 4 * tile) << c.name;
    EXPECT_GE(em->geometry().paintHeight, board) << c.name;
    EXPECT_LT(em->geometry().paintHeight, board + tile) << c.name;
    close();
  }
  PdfBackground::delays() = {};
  SelectableTextView::setChunksForTesting(65536, 8192);
}

// The widgets the page's proxies embed are windows, each with a backing store of its
// own size: a layer is as large as a long note's text or the whole canvas, its window
// only about twice what the view shows, wherever the view is.
TEST_F(NotePageTest, NoWindowIsAsLargeAsALayer) {
  Entity tall = entity("t1", "长", QStringLiteral("一段文字\n\n").repeated(2000));
  tall.height = 2000000000;
  open({tall}, "t1");
  ASSERT_GT(page()->layerWidget(PageLayer::textBoard)->height(), 20 * window->height());
  ASSERT_EQ(page()->layerWidget(PageLayer::flow)->height(), note_page::kMaxLayerSide);
  // No window much larger than the page's (the view and half of it beyond each edge).
  auto expectNoLargeWindow = [&](const char *where) {
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets()) {
      if (w == window.get() || !w->isVisible()) continue;
      EXPECT_LE(w->width(), 3 * window->width()) << where << " " << w->objectName().toStdString();
      EXPECT_LE(w->height(), 3 * window->height()) << where << " " << w->objectName().toStdString();
      if (const QBackingStore *store = w->backingStore()) {
        EXPECT_LE(store->size().height(), 3 * window->height()) << where << " " << w->objectName().toStdString();
      }
    }
  };
  // Where each layer's host lies over its layer, and its backing store's size.
  auto hosts = [&] {
    std::vector<std::string> placed;
    for (PageLayer layer : {PageLayer::flow, PageLayer::mind, PageLayer::paintBg, PageLayer::paintBoard, PageLayer::textBoard}) {
      QWidget *host = page()->proxy(layer)->widget();
      const QPoint at = -page()->layerWidget(layer)->pos();
      const QSize store = host->backingStore() ? host->backingStore()->size() : QSize();
      placed.push_back(QStringLiteral("%1 at %2,%3 %4x%5, store %6x%7")
                           .arg(host->objectName())
                           .arg(at.x()).arg(at.y()).arg(host->width()).arg(host->height())
                           .arg(store.width()).arg(store.height())
                           .toStdString());
    }
    return placed;
  };
  auto scrollTo = [&](int y) {
    em->setPositionY(y, true);
    ASSERT_TRUE(waitFor([&] { return page()->view()->root()->transform().dy() == -y; }));
  };
  expectNoLargeWindow("at the top");
  // A scroll by less than the view moves and resizes no host (each new size is a
  // new backing store, and each move repaints the host).
  const std::vector<std::string> atTop = hosts();
  scrollTo(window->height() / 4);
  EXPECT_EQ(hosts(), atTop);
  scrollTo(30000);
  expectNoLargeWindow("further down");
  // What the view shows there is the text layer's.
  const QPoint middle = viewport()->rect().center();
  const QPointF onBoard = page()->proxy(PageLayer::textBoard)->mapFromScene(page()->view()->mapToScene(middle));
  QWidget *hit = page()->proxy(PageLayer::textBoard)->widget()->childAt(onBoard.toPoint());
  EXPECT_TRUE(hit && page()->layerWidget(PageLayer::textBoard)->isAncestorOf(hit));
}

// What changes the page from outside (the text layer loaded again, as after a
// sign-in's merge or an AI answer; a new theme; a new size) leaves every layer's
// host over all of its layer that the view shows, and the page drawn as a
// fresh page of the same note draws it.
TEST_F(NotePageTest, ChangesFromOutsideRepaintEveryLayerAreaInView) {
  ThemeHolder theme;
  const QString flow = QStringLiteral(
      R"({"components":[{"id":"s1","position":[600.0,420.0],"size":[160.0,90.0],"min_size":[10.0,10.0],"leve":0,)"
      R"("isShow":1,"direction":"right","theme":"color","type":"rect","z_order":0,"parent_id":null,"children_ids":[],)"
      R"("connections":[],"dynamic_data":{"color":"4294901760","borderColor":"4278190080","textColor":"4278190080",)"
      R"("text":"远处"}}],"links":[]})");
  const QString text = QStringLiteral("很长的一段文字，从左边一直写到右边，很长的一段文字，从左边一直写到右边。\n\n").repeated(12);
  Entity note = entity("r1", "重画", text);
  note.update({.mode = QStringLiteral("FLOW"), .flowChartContent = flow.toUtf8()});
  open({note}, "r1");
  window->setThemeHolder(&theme);
  // The page there once the refreshes the change queued ran, with what they started.
  auto settle = [&] {
    ASSERT_TRUE(waitFor([&] { return page() != nullptr; }));
    ASSERT_TRUE(testenv::runTimersUpTo(150));
  };
  settle();

  // Each shown layer's host holds the part of its layer inside the viewport.
  auto expectHostsCoverTheView = [&](const std::string &after) {
    const QRect shown = viewport()->rect();
    for (PageLayer l : {PageLayer::tiles, PageLayer::flow, PageLayer::mind, PageLayer::paintBg, PageLayer::paintBoard,
                        PageLayer::textBoard}) {
      QGraphicsProxyWidget *proxy = page()->proxy(l);
      if (!proxy->isVisible()) continue;
      QWidget *host = proxy->widget();
      QWidget *layer = page()->layerWidget(l);
      auto inView = [&](const QRect &r) {
        return page()->view()->mapFromScene(proxy->mapToScene(QRectF(r))).boundingRect();
      };
      const QRect needed = inView(layer->geometry()) & shown;
      EXPECT_TRUE(needed.isEmpty() || inView(host->rect()).adjusted(-1, -1, 1, 1).contains(needed))
          << after << ": " << host->objectName().toStdString() << " covers " << inView(host->rect()).width() << "x"
          << inView(host->rect()).height() << " of " << needed.width() << "x" << needed.height();
    }
  };
  auto picture = [&] {
    QCoreApplication::processEvents();
    return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  // Pixels that differ (a caret may blink in one picture and not the other).
  auto differing = [](const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return qsizetype(-1);
    qsizetype n = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  };

  const struct Case {
    const char *change;
    std::function<void()> run;
  } cases[] = {
      {"the text layer loaded again",
       [&] {
         NotePage *before = page();
         em->reInitEditor(em->note().entity, markdown::deserializeMarkdownToDocument(text + QStringLiteral("回答\n\n")), false);
         em->refresh();
         ASSERT_TRUE(waitFor([&] { return page() && page() != before && page()->isVisible(); }));
       }},
      {"a dark theme",
       [&] { theme.setTheme(apptheme::themeDark(QColor(0xFF3F6BFA), QStringLiteral("Noto Sans CJK SC"), 16)); }},
      {"a larger window",
       [&] {
         window->resize(1200, 820);
         em->reportContentSize(QSizeF(1200, 820));
         ASSERT_TRUE(waitFor([&] { return viewport()->size() == QSize(1200, 820); }));
       }},
  };
  for (const Case &c : cases) {
    c.run();
    settle();
    expectHostsCoverTheView(c.change);
    const QImage after = picture();
    // A fresh page of the note as it is now.
    em->setPageObject(nullptr);
    window->refreshNow();
    settle();
    expectHostsCoverTheView(std::string(c.change) + ", fresh page");
    EXPECT_LT(differing(after, picture()), after.width() * 2) << c.change;
  }
}

TEST_F(NotePageTest, TheDiagramLayersShowTheNotesFlowchartAndMindMap) {
  const QString flow = QStringLiteral(
      R"({"components":[{"id":"s1","position":[40.0,30.0],"size":[100.0,50.0],"min_size":[10.0,10.0],"leve":0,)"
      R"("isShow":1,"direction":"right","theme":"color","type":"rect","z_order":0,"parent_id":null,"children_ids":[],)"
      R"("connections":[],"dynamic_data":{"color":"4294901760","borderColor":"4278190080","textColor":"4278190080",)"
      R"("text":"开始"}}],"links":[]})");
  Entity note = entity("f1", "流程");
  note.update({.mode = QStringLiteral("FLOW"), .flowChartContent = flow.toUtf8()});
  open({note}, "f1");
  // The shape is painted at its diagram position (the view puts the diagram 5 in).
  QWidget *flowLayer = page()->proxy(PageLayer::flow)->widget();
  const QImage flowPicture = flowLayer->grab().toImage();
  EXPECT_EQ(QColor(flowPicture.pixel(5 + 60, 5 + 40)), QColor(Qt::red));
  EXPECT_EQ(QColor::fromRgba(flowPicture.pixel(5 + 20, 5 + 20)).alpha(), 0);  // nothing behind the diagram
  auto shows = [](QWidget *layer, const char *className) {
    for (QWidget *w : layer->findChildren<QWidget *>())
      if (w->inherits(className)) return true;
    return false;
  };
  EXPECT_TRUE(shows(flowLayer, "FlowLayerView"));
  // The mind map: the default map has its root, so its editor is there.
  EXPECT_TRUE(shows(page()->proxy(PageLayer::mind)->widget(), "DiagramEditor"));

  // The view shows the controller's own model: a change to it shows, and an
  // undo, which loads that model again, shows in the same view.
  auto *chat = flowLayer->findChild<FlowLayerView *>();
  auto redAt = [&](int x, int y) {
    return QColor(flowLayer->grab(QRect(5 + x, 5 + y, 1, 1)).toImage().pixel(0, 0)) == QColor(Qt::red);
  };
  em->diagramContext(EditorLayer::flow)->canvasModel().getComponent("s1").move(QPointF(200, 0));
  EXPECT_TRUE(waitFor([&] { return redAt(260, 40) && !redAt(60, 40); }));
  em->diagramHistoryAdd(EditorLayer::flow, em->diagramData(EditorLayer::flow).value());
  em->historyUndo(EditorLayer::flow);
  EXPECT_TRUE(waitFor([&] { return redAt(60, 40) && !redAt(260, 40); }));
  EXPECT_EQ(flowLayer->findChild<FlowLayerView *>(), chat);
}

TEST_F(NotePageTest, TheWheelScrollsTheCanvas) {
  open({entity("a1", "标题")}, "a1");
  QWheelEvent down(QPointF(200, 200), viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport(), &down);
  EXPECT_EQ(em->geometry().position, 120);
  EXPECT_TRUE(waitFor([&] { return page()->view()->root()->transform() == em->geometry().matrix; }));
  QWheelEvent up(QPointF(200, 200), viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 480),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport(), &up);
  EXPECT_EQ(em->geometry().position, 0);
}

TEST_F(NotePageTest, ALockedNoteShowsACoverAndTakesNoKeys) {
  Entity secret = entity("s1", "机密");
  secret.isSecret = true;
  open({secret}, "s1");
  ASSERT_TRUE(em->requests().isSecreting);
  EXPECT_TRUE(page()->lockCover()->isVisible());
  EXPECT_FALSE(page()->view()->isEnabled());
  bool reached = false;
  page()->setKeyHandler([&](QKeyEvent *) { return reached = true; });
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page(), Qt::Key_A);
  EXPECT_FALSE(reached);
  const QString before = *em->note().entity->content;
  QTest::keyClicks(page()->textEditor(), "abc");
  // No save pending and nothing queued: no late change either.
  ASSERT_TRUE(testenv::runQueued());
  EXPECT_EQ(autosave->pendingCount(), 0);
  EXPECT_EQ(*em->note().entity->content, before);
}

// A stroke made as one quick motion (press, a move or two and release, with no pause between
// them) is drawn and stored as the same stroke made slowly.
TEST_F(NotePageTest, AQuickStrokeIsStoredAsASlowOne) {
  open({entity("a1", "标题")}, "a1");
  em->switchMode(EditorLayer::paint, {.entity = em->note().entity});
  ASSERT_TRUE(waitFor([&] { return page()->stack().last() == PageLayer::paintBoard; }));
  QWidget *vp = viewport();
  const DrawingController &drawing = *em->note().drawingController;
  auto stroke = [&](double y, int moves) {
    QTest::mousePress(vp, Qt::LeftButton, {}, at({100, y}));
    for (int i = 1; i <= moves; ++i) QTest::mouseMove(vp, at({100 + 200.0 * i / moves, y + 40.0 * i / moves}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at({300, y + 40}));
    return stroke_record::read(drawing.getHistoryData().last());
  };
  const StrokeRecord slow = stroke(300, 100);
  for (const int moves : {1, 2}) {
    SCOPED_TRACE(moves);
    const qsizetype before = drawing.getHistoryData().size();
    const StrokeRecord quick = stroke(500, moves);
    ASSERT_EQ(drawing.getHistoryData().size(), before + 1);
    EXPECT_EQ(quick.paintType, slow.paintType);
    EXPECT_NEAR(quick.xLeft, slow.xLeft, 3);
    EXPECT_NEAR(quick.xRight, slow.xRight, 3);
    EXPECT_NEAR(quick.yTop - 200, slow.yTop, 3);
    EXPECT_NEAR(quick.yBottom - 200, slow.yBottom, 3);
    EXPECT_GE(quick.path.size(), slow.path.size() / 4);
  }
}

// ---- the drawing surface's pointer rules --------------------------------------------

class PainterTest : public ::testing::Test {
protected:
  void SetUp() override {
    controller = std::make_shared<DrawingController>();
    controller->drawConfig()->set({.paintType = PaintType::simpleLine, .thickness = 2.0, .active = true});
    controller->setRenderHistory(QPointF(0, 0), 3600, 3858);
    painter = std::make_unique<Painter>(controller, [this](bool changed, bool needRefresh) {
      changes += changed;
      refreshes += needRefresh;
    });
    painter->resize(3600, 3858);
  }
  int strokes() const { return int(controller->getHistoryData().size()); }
  void line(PointerKind kind, QPointF from, QPointF to) {
    painter->pointerDown(kind, from);
    painter->pointerMove(kind, (from + to) / 2);
    painter->pointerMove(kind, to);
    painter->pointerUp(kind, to);
  }
  std::shared_ptr<DrawingController> controller;
  std::unique_ptr<Painter> painter;
  int changes = 0, refreshes = 0;
};

TEST_F(PainterTest, PointerModesAndTheFirstStylus) {
  line(PointerKind::mouse, {10, 10}, {100, 100});
  line(PointerKind::touch, {10, 200}, {100, 300});
  EXPECT_EQ(strokes(), 2);
  EXPECT_EQ(changes, 2);
  // The first stylus contact switches to "PEN" and still draws.
  line(PointerKind::stylus, {200, 10}, {300, 100});
  EXPECT_EQ(controller->modeType(), "PEN");
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(strokes(), 3);
  // In "PEN" a mouse or a finger does not draw.
  line(PointerKind::mouse, {10, 400}, {100, 500});
  line(PointerKind::touch, {10, 600}, {100, 700});
  EXPECT_EQ(strokes(), 3);
  // An inactive controller ignores every pointer.
  controller->drawConfig()->set({.active = false});
  line(PointerKind::stylus, {400, 10}, {500, 100});
  EXPECT_EQ(strokes(), 3);
  EXPECT_EQ(painter->pointerCount(), 0);
}

TEST_F(PainterTest, TheEraserEndErasesForOneStroke) {
  controller->drawConfig()->set({.color = QColor(Qt::red)});
  painter->pointerDown(PointerKind::invertedStylus, {10, 10});
  EXPECT_EQ(controller->paintType(), PaintType::eraser);
  EXPECT_EQ(controller->drawConfig()->thickness(), 30.0);
  painter->pointerMove(PointerKind::invertedStylus, {60, 60});
  painter->pointerUp(PointerKind::invertedStylus, {60, 60});
  EXPECT_EQ(controller->paintType(), PaintType::simpleLine);
  EXPECT_EQ(controller->drawConfig()->thickness(), 2.0);
  EXPECT_EQ(strokes(), 1);
  EXPECT_EQ(refreshes, 2);  // the switch to "PEN" and the pen put back
}

TEST_F(PainterTest, OnlyTheFirstPointerDrawsAndCountsResetAfterASecond) {
  Painter::resetDelayMs() = 30;
  painter->pointerDown(PointerKind::touch, {10, 10});
  painter->pointerDown(PointerKind::touch, {500, 500});
  painter->pointerMove(PointerKind::touch, {60, 60});  // two down: no position added
  EXPECT_EQ(controller->currentPoints().size(), 1u);
  // The first lifts: not recorded (two were down); the second lifts in time and records.
  painter->pointerUp(PointerKind::touch, {60, 60});
  EXPECT_EQ(strokes(), 0);
  painter->pointerUp(PointerKind::touch, {500, 500});
  EXPECT_EQ(strokes(), 1);
  // A later lift after the reset records nothing.
  painter->pointerDown(PointerKind::touch, {10, 10});
  painter->pointerDown(PointerKind::touch, {20, 20});
  painter->pointerUp(PointerKind::touch, {10, 10});
  EXPECT_TRUE(QTest::qWaitFor([&] { return painter->pointerCount() == 0; }));
  painter->pointerUp(PointerKind::touch, {20, 20});
  EXPECT_EQ(strokes(), 1);
  Painter::resetDelayMs() = 1000;
}

TEST_F(PainterTest, ACancelledTouchDropsItsStroke) {
  painter->pointerDown(PointerKind::touch, {10, 10});
  painter->pointerMove(PointerKind::touch, {60, 60});
  ASSERT_TRUE(controller->isDrawing());
  painter->pointerCancel();
  EXPECT_FALSE(controller->isDrawing());
  EXPECT_EQ(painter->pointerCount(), 0);
  EXPECT_EQ(strokes(), 0);
  line(PointerKind::touch, {10, 10}, {90, 90});
  EXPECT_EQ(strokes(), 1);
}

using PaintBoardBgTest = StoreTest;

TEST_F(PaintBoardBgTest, ThePictureAtItsSizeAndBytesThatDoNotDecodeShowNothing) {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  QDir(data).mkpath(QStringLiteral("file"));
  write(QStringLiteral("file/good.png"), png);
  write(QStringLiteral("file/bad.png"), QByteArray("\x89PNG not really a picture"));
  struct Case {
    QString name;
    bool shown;
  };
  for (const Case &c : {Case{"good.png", true}, Case{"bad.png", false}, Case{"missing.png", false}}) {
    auto controller = std::make_shared<DrawingController>();
    PaintBoardBg bg(controller);
    StrokeRecord record;
    record.valid = true;
    record.paintType = QStringLiteral("picture");
    record.picture = QStringLiteral("{FILE}/") + c.name;
    record.width = 100;
    record.height = 80;
    controller->pictureToPaintContent(record);
    bg.refresh();
    EXPECT_EQ(bg.hasPicture(), c.shown) << c.name.toStdString();
    EXPECT_EQ(bg.size(), c.shown ? QSize(100, 80) : QSize(0, 0)) << c.name.toStdString();
  }
}

// The page with the program's key dispatch and text autosave (as the shell
// makes them).
TEST_F(NotePageTest, KeysGoThroughTheDispatchAndTheTextAutosave) {
  open({entity("a1", "标题")}, "a1");
  QSignalSpy saved(autosave.get(), &TextAutosave::saved);
  ASSERT_TRUE(page());
  page()->editorFocus();
  QTest::keyClicks(page()->textEditor(), "ab #t#");
  QTest::keyClick(page()->textEditor(), Qt::Key_Space);
  EXPECT_TRUE(waitFor([&] { return saved.count() >= 1 && em->note().entity->content->startsWith("第一段ab&#32;"); }));
  // The space typed last is kept: trailing white space is stored as a character reference.
  EXPECT_EQ(em->note().entity->content->indexOf("第一段ab&#32;"), 0);
  EXPECT_EQ(em->note().entity->tags, QStringList{"t"});
  EXPECT_NE(QString::fromStdString(readJson(Entity::filePathFor("a1"))["content"].get<std::string>()).indexOf("第一段ab"), -1);
  // Keys the text does not take reach the page's listener.
  const int bar = NoteServices::of(*machine).settings().bar();
  QTest::keyClick(page()->view(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_NE(NoteServices::of(*machine).settings().bar(), bar);
  // Enter in the title hands the focus to the text.
  QLineEdit *title = page()->board()->titleField();
  title->setFocus();
  ASSERT_TRUE(title->hasFocus());
  QTest::keyClick(title, Qt::Key_Return);
  EXPECT_TRUE(page()->textEditor()->hasFocus());
}

TEST_F(NotePageTest, ATableIsShownAndACellEditedIsWrittenShortlyAfter) {
  const QString content = QStringLiteral("前\n\n| a | b |\n\n| :---- | ----: |\n\n| c | d |\n\n后");
  open({entity("a1", "标题", content)}, "a1");
  RichEditor *editor = page()->textEditor();
  TableComponent *table = nullptr;
  ASSERT_TRUE(waitFor([&] {
    editor->documentLayout().ensureLaidOut(0, 1e6);
    table = editor->findChild<TableComponent *>();
    return table && table->isVisible() && table->height() >= 2 * 36 + 35;
  }));
  // The width the table may use follows the page: 1000 wide, less the outline column.
  EXPECT_EQ(table->sizes().available, 1000 - 40 - 146 - 100);
  Editable *grid = table->editor();
  EXPECT_EQ(grid->alignmentOf(1), "right");
  // A click through the page's view, as a user's.
  const QRect cell = ContextualMenu::rectInWindow(grid, grid->cellRect(1, 1).toAlignedRect());
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, viewport()->mapFrom(window.get(), cell.center()));
  ASSERT_TRUE(waitFor([&] { return grid->field() && grid->field()->hasFocus(); }));
  EXPECT_TRUE(em->requests().isTableInputFocus);
  EXPECT_TRUE(waitFor([&] { return table->inputs().selected; }));
  QTest::keyClicks(grid->field(), "x");
  auto stored = [&] { return QString::fromStdString(readJson(Entity::filePathFor("a1")).value("content", std::string())); };
  EXPECT_TRUE(waitFor([&] { return stored().contains("| c | dx |"); })) << stored().toStdString();
  page()->editorFocus();
  EXPECT_TRUE(waitFor([&] { return !em->requests().isTableInputFocus; }));
  // With the outline column open the table has less room.
  em->setIsSearchBarShow(true);
  EXPECT_TRUE(waitFor([&] { return table->sizes().available == 1000 - 235 - 40 - 146; }));
}

TEST_F(NotePageTest, RequestsWithoutTheirCommandsAreClearedAndTheAiAsksForAnAccount) {
  open({entity("r1", "请求")}, "r1");
  RecordingToasts toasts;
  page()->setToastService(&toasts);
  page()->insertRecord();
  page()->askAi();
  page()->showInfo();
  page()->exportPicture(false);
  em->refresh({.what = EditorChange::requests});
  settleRequests();
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }));
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
  EXPECT_EQ(toasts.shown[0].text, "此功能需要和账号关联，请先注册/登录");
}
