// The editor embedded the way the note page embeds it: a QGraphicsView with a
// scale, the editor in a QGraphicsProxyWidget, and a host that scrolls by
// moving the proxy. Events go to the graphics view, as a user's would.
#include "support/test_env.h"
#include "rich_editor/view/document_gestures_mouse.h"
#include "rich_editor/view/editor_board.h"
#include "rich_editor/view/rich_editor.h"
#include "view_test_helpers.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using T = ListItemType;

// Embeds the editor in a scaled graphics view. The view is as tall as its content, and the scene
// shows a fixed window onto it, so scrolling means giving the proxy a negative y. Points pass
// through four systems: layout, editor (shifted by the layout's origin), scene, and viewport
// pixels. At scale 2 the 700 by 400 pixel viewport shows only 350 by 200 scene units.
struct ProxyFixture {
  ProxyFixture(QList<DocumentNodePtr> nodes, qreal scale) : scale(scale) {
    document = std::make_shared<MutableDocument>(std::move(nodes));
    editor = std::make_unique<DocumentEditor>(document);
    scene = std::make_unique<QGraphicsScene>();
    graphics = std::make_unique<QGraphicsView>(scene.get());
    graphics->setFrameShape(QFrame::NoFrame);
    graphics->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphics->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    graphics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    graphics->setTransform(QTransform::fromScale(scale, scale));
    graphics->resize(700, 400);
    // The scene shows a fixed window; scrolling moves the editor under it.
    scene->setSceneRect(0, 0, 700 / scale, 400 / scale);
    view = new RichEditor(editor.get());
    // Never shorter than the window, so a short document still fills it.
    view->resize(int(700 / scale), std::max(view->contentHeight(), int(400 / scale)));
    proxy = scene->addWidget(view);
    proxy->setFocusPolicy(Qt::StrongFocus);
    // Keeps the widget as tall as its content, which scrollBy relies on for its lower limit. The
    // lambda needs this->scale because plain scale would name the constructor's parameter, which
    // it does not capture.
    QObject::connect(view, &EditorView::contentHeightChanged, view,
                     [this](int h) { view->resize(view->width(), std::max(h, int(400 / this->scale))); });
    // The editor learns from the first function what is visible and scrolls through the second,
    // which reports how far it really moved.
    view->setScrollHost(view, {[this] { return visible(); }, [this](qreal dy) { return scrollBy(dy); }});
    // Plays the host's part in following the caret, leaving a margin of 20. With the visible
    // bottom at 200 and the caret's bottom at 215, it scrolls by 35.
    QObject::connect(view, &EditorView::caretRectChanged, view, [this](const QRectF &r) {
      ++caretSignals;
      const QRectF v = visible();
      if (r.bottom() > v.bottom()) scrollBy(r.bottom() - v.bottom() + 20);
      else if (r.top() < v.top()) scrollBy(r.top() - v.top() - 20);
    });
    graphics->show();
    // Widgets get keyboard focus only in the active window, so this comes before setFocus.
    QApplication::setActiveWindow(graphics.get());
    graphics->setFocus();
    // Each reading is 1000 later than the one before, so the time between taps does not depend on
    // how fast the test runs.
    view->mouseInteractor().tapRecognizer().setClock([this] { return clock += 1000; });
  }
  // The part of the editor in the graphics view's window (editor coordinates).
  QRectF visible() const {
    // The mapping back from the scene gives a polygon; its bounding rectangle is exact here, as
    // there is scaling and moving but no rotation.
    return proxy->mapFromScene(graphics->mapToScene(graphics->viewport()->rect())).boundingRect();
  }
  // A positive dy moves the proxy up, within [lowest, 0], and the result is the distance really
  // moved. With a view 1000 high, 400 of it visible and y at -550, a dy of 100 stops at -600 and
  // returns 50. The min keeps lowest from rising above 0, since std::clamp needs its bounds in
  // order.
  qreal scrollBy(qreal dy) {
    const qreal lowest = std::min<qreal>(0, visible().height() - view->height());
    const qreal y = std::clamp(proxy->y() - dy, lowest, qreal(0));
    const qreal moved = proxy->y() - y;
    proxy->setY(y);
    return moved;
  }
  // Graphics view (viewport) point of an editor point.
  QPoint toScreen(QPointF editorPoint) const { return graphics->mapFromScene(proxy->mapToScene(editorPoint)); }
  // The position must exist in the layout: the optional rectangle is dereferenced. The point is
  // valid only until the next scroll, so tests take it just before use.
  QPoint at(const QString &id, int offset) const {
    return toScreen(view->fromLayout(view->documentLayout().getRectForPosition(textPos(id, offset))->center()));
  }
  QString text(const QString &id) const {
    return std::static_pointer_cast<TextNode>(document->getNodeById(id))->text()->text();
  }
  // The cast is not checked at run time, so the id must belong to a list item.
  int indent(const QString &id) const { return std::static_pointer_cast<ListItemNode>(document->getNodeById(id))->indent(); }
  // Follows Qt's convention: a move has no button of its own, and buttons holds what is down after
  // the event. sendEvent returns once the event has been handled, so a test can check the result
  // on its next line.
  void mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, p, graphics->viewport()->mapToGlobal(p), button, buttons, {});
    QApplication::sendEvent(graphics->viewport(), &e);
  }
  void click(QPoint p) {
    mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
  }
  bool caretOnScreen() const {
    const auto caret = view->documentLayout().caretRect();
    // The caret's rectangle is in layout coordinates; the origin shifts it into the editor's,
    // where visible() is measured.
    return caret && visible().contains(caret->translated(view->documentLayout().origin()));
  }

  qreal scale;
  qint64 clock = 1000;
  int caretSignals = 0;
  MutableDocumentPtr document;
  // Members are destroyed in reverse order: the scene takes the proxy and the embedded view with
  // it before the editor and the document they use go.
  std::unique_ptr<DocumentEditor> editor;
  std::unique_ptr<QGraphicsScene> scene;
  std::unique_ptr<QGraphicsView> graphics;
  // Owned by the proxy, which the scene owns, so neither raw pointer is deleted here.
  RichEditor *view;
  QGraphicsProxyWidget *proxy;
};

// The parameter is the scale of the graphics view.
class ProxyHost : public testing::TestWithParam<qreal> {};

QList<DocumentNodePtr> lines(int n) {
  QList<DocumentNodePtr> nodes;
  for (int i = 0; i < n; ++i) nodes << para(QStringLiteral("n%1").arg(i), QStringLiteral("line %1").arg(i));
  return nodes;
}

TEST_P(ProxyHost, ClickTypeAndCommitComposedText) {
  ProxyFixture f({para("a", "hello world"), para("b", "second")}, GetParam());
  f.click(f.at("a", 5));
  EXPECT_TRUE(f.view->hasFocus());  // at once, not after a delay
  EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("a", 5)));
  QTest::keyClicks(f.graphics.get(), "XY");
  EXPECT_EQ(f.text("a"), "helloXY world");
  QTest::keyClick(f.graphics.get(), Qt::Key_Backspace);
  EXPECT_EQ(f.text("a"), "helloX world");

  // The input method talks to the graphics view; pre-edit is shown, never stored.
  QInputMethodEvent preedit(QStringLiteral("zhong"), {});
  // A pre-edit carries no commit string, so the document must stay as it was.
  QApplication::sendEvent(f.graphics.get(), &preedit);
  EXPECT_EQ(f.text("a"), "helloX world");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中"));
  QApplication::sendEvent(f.graphics.get(), &commit);
  EXPECT_EQ(f.text("a"), QStringLiteral("helloX中 world"));
  // The caret stood at 5, "XY" took it to 7, Backspace back to 6, and the one committed character
  // to 7 again.
  EXPECT_EQ(f.view->composer().selection(), collapsedAt(textPos("a", 7)));
  // The cursor rectangle the input method gets is on the caret, in the window's scale.
  const QRectF caret = f.view->documentLayout().caretRect()->translated(f.view->documentLayout().origin());
  const QRect reported = f.graphics->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // Two pixels of slack allow for rounding to whole pixels on the way through the transforms.
  EXPECT_TRUE(reported.adjusted(-2, -2, 2, 2).contains(f.toScreen(caret.center()))) << reported.x() << "," << reported.y();
  EXPECT_NEAR(reported.height(), caret.height() * GetParam(), 2);
}

TEST_P(ProxyHost, TabAndShiftTabIndentListItems) {
  ProxyFixture f({item(T::unordered, "a", 0, "one"), item(T::unordered, "b", 0, "two")}, GetParam());
  // Another focusable item: Tab must not move the focus to it.
  auto *other = f.scene->addWidget(new QLineEdit);
  // Dividing by the scale puts the field at the same pixel row, 300, at either scale.
  other->setPos(0, 300 / GetParam());
  f.click(f.at("b", 1));
  ASSERT_TRUE(f.view->hasFocus());
  QTest::keyClick(f.graphics.get(), Qt::Key_Tab);
  EXPECT_EQ(f.indent("b"), 1);
  EXPECT_TRUE(f.view->hasFocus());
  // Qt reports Shift+Tab as a key of its own, Key_Backtab.
  QTest::keyClick(f.graphics.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(f.indent("b"), 0);
  EXPECT_TRUE(f.view->hasFocus());
  EXPECT_EQ(f.text("b"), "two");
}

TEST_P(ProxyHost, CaretStaysOnScreenWhileTypingAndMoving) {
  ProxyFixture f(lines(12), GetParam());
  f.click(f.at("n11", 2));
  QTest::keyClick(f.graphics.get(), Qt::Key_End);
  for (int i = 0; i < 30; ++i) {
    QTest::keyClick(f.graphics.get(), Qt::Key_Return);
    QTest::keyClicks(f.graphics.get(), "x");
    ASSERT_TRUE(f.caretOnScreen()) << "after new line " << i;
  }
  // The proxy has moved up, so the caret stayed visible by scrolling and not because everything
  // fitted.
  EXPECT_LT(f.proxy->y(), 0);
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(f.graphics.get(), Qt::Key_Up);
    ASSERT_TRUE(f.caretOnScreen()) << "after up " << i;
  }
  // The caret began on line index 11 and 30 new lines took it to 41, so 40 steps up end at index
  // 1.
  EXPECT_EQ(f.view->composer().selection()->extent.nodeId, "n1");
}

TEST_P(ProxyHost, DragSelectionNearTheBottomAsksTheHostToScroll) {
  ProxyFixture f(lines(80), GetParam());
  const QPoint start = f.at("n0", 1);
  // Close above the bottom edge and still inside the viewport, where holding the pointer keeps the
  // scrolling going.
  const QPoint nearBottom(start.x(), f.graphics->viewport()->height() - 8);
  f.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
  f.mouse(QEvent::MouseMove, start + QPoint(0, 10), Qt::LeftButton);
  f.mouse(QEvent::MouseMove, nearBottom, Qt::LeftButton);
  // Auto-scroll steps on a timer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.proxy->y() <= -100; }, 30000));
  QCoreApplication::sendPostedEvents();  // what the last step queued runs while the button is down
  // The selection follows the text now under the pointer.
  const auto sel = f.view->composer().selection();
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->base, textPos("n0", 1));
  // The pointer has stayed at one pixel while the editor moved under it, so its place in the
  // editor is worked out afresh after the scrolling.
  const QPointF pointer = f.proxy->mapFromScene(f.graphics->mapToScene(nearBottom));
  const auto under = f.view->documentLayout().getDocumentPositionNearestToOffset(f.view->toLayout(pointer));
  ASSERT_TRUE(under);
  EXPECT_EQ(sel->extent.nodeId, under->nodeId);
  f.mouse(QEvent::MouseButtonRelease, nearBottom, Qt::NoButton);
  // Read after the release, so any later difference comes from a step that outlived the drag.
  const qreal stopped = f.proxy->y();
  // A step still due after the release would fire before this returns.
  ASSERT_TRUE(testenv::runTimersUpTo(60));
  EXPECT_EQ(f.proxy->y(), stopped);
}

TEST_P(ProxyHost, AnotherLayerTakingFocusKeepsIt) {
  ProxyFixture f({para("a", "hello")}, GetParam());
  auto *other = new QLineEdit;
  auto *otherProxy = f.scene->addWidget(other);
  otherProxy->setPos(0, 300 / GetParam());
  f.click(f.at("a", 2));
  ASSERT_TRUE(f.view->hasFocus());
  other->setFocus(Qt::OtherFocusReason);
  // Waits for the field to have the focus first; otherwise the check below could pass before the
  // change took place.
  ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
  // A focus step of the text still due would fire before this returns.
  ASSERT_TRUE(testenv::runTimersUpTo(150));
  EXPECT_TRUE(other->hasFocus());
  EXPECT_FALSE(f.view->hasFocus());
}

// Runs each ProxyHost test at both scales; a conversion that forgets the scale would go unnoticed
// at 1.0 alone.
INSTANTIATE_TEST_SUITE_P(Scales, ProxyHost, testing::Values(1.0, 2.0));

TEST(EditorInWindow, TabIndentsInsteadOfMovingFocus) {
  auto document = std::make_shared<MutableDocument>(
      QList<DocumentNodePtr>{item(T::ordered, "a", 0, "one"), item(T::ordered, "b", 0, "two")});
  DocumentEditor editor(document);
  // Declared after the editor, so the window and its child view are destroyed while the editor
  // still exists.
  QWidget window;
  auto *view = new RichEditor(&editor, nullptr, &window);
  // Gives Tab somewhere to go: without a second focusable widget, the view would keep the focus in
  // any case.
  auto *line = new QLineEdit(&window);
  view->setGeometry(0, 0, 600, 300);
  line->setGeometry(0, 310, 600, 30);
  window.show();
  QApplication::setActiveWindow(&window);
  view->setFocus();
  view->composer().setSelection(collapsedAt(textPos("b", 1)));
  // Through the window system, as a real key press comes.
  QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
  EXPECT_EQ(std::static_pointer_cast<ListItemNode>(document->getNodeById("b"))->indent(), 1);
  EXPECT_TRUE(view->hasFocus());
  QTest::keyClick(window.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(std::static_pointer_cast<ListItemNode>(document->getNodeById("b"))->indent(), 0);
  EXPECT_TRUE(view->hasFocus());
}

// A block whose content is a real widget: a button that deletes its own block.
struct ButtonContent : BoxContent {
  // Must be set before the first click, since calling an empty std::function throws.
  std::function<void()> onClick;
  // Turns null when the button is destroyed, which lets the test see the moment of deletion.
  QPointer<QPushButton> made;
  qreal heightForWidth(qreal) const override { return 40; }
  QWidget *createWidget(QWidget *parent) override {
    made = new QPushButton(QStringLiteral("remove"), parent);
    QObject::connect(made, &QPushButton::clicked, made, [this] {
      onClick();
      made->setText(QStringLiteral("removed"));  // still alive inside its own handler
    });
    return made;
  }
};

TEST(HostedWidgets, LeaveAfterTheirEventReturns) {
  auto content = std::make_shared<ButtonContent>();
  auto document = std::make_shared<MutableDocument>(
      QList<DocumentNodePtr>{para("a", "x"), std::make_shared<HorizontalRuleNode>("w"), para("b", "y")});
  DocumentEditor editor(document);
  RichEditor view(&editor);
  QList<NodeComponentBuilder> builders = defaultComponentBuilders();
  // Placed before the default builders to be asked first; returning nullopt leaves every node but
  // "w" to the builders after it.
  builders.prepend([content](const ComponentContext &c) -> std::optional<ComponentView> {
    if (c.documentNode->id() != "w") return std::nullopt;
    ComponentView v;
    v.kind = ComponentKind::box;
    v.content = content;
    return v;
  });
  view.setComponentBuilders(builders);
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(view.documentLayout().componentState("w"));
  ASSERT_TRUE(content->made);
  // Removes the block and brings the layout up to date while the button's clicked signal is still
  // being handled, the moment when deleting the widget at once would be fatal.
  content->onClick = [&] {
    document->deleteNode(*document->getNodeById("w"));
    view.documentLayout().ensureLayout();
  };
  QTest::mouseClick(content->made, Qt::LeftButton);
  ASSERT_TRUE(content->made);  // deleted later, not under its own handler
  EXPECT_EQ(content->made->text(), "removed");
  // The button leaves the screen at once, though the object itself lives on.
  EXPECT_FALSE(content->made->isVisible());
  // Runs the pending deferred deletions by hand, as no event loop is running here to do it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(content->made);
}
}  // namespace
