// The flowchart's inline editors on a real canvas: the component's text
// field and the link's label field take the focus, write every change into
// the model and survive the rebuild it causes; Delete removes the shape;
// keys the field leaves go on; handles over the field keep the pointer; an
// editor whose item went writes nothing; the focus waits while a popup is open.
#include "base/focus_node.h"
#include "diagram_editor/widget/diagram_editor.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/overlay/component_text.h"
#include "flow_editor/widget/overlay/flow_editors.h"
#include "flow_editor/widget/overlay/link_text.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Records the keys that reach it, as the page's key handler would.
class KeyHost : public QWidget {
public:
  QList<QKeyCombination> keys;

protected:
  void keyPressEvent(QKeyEvent *e) override {
    if (e->key() != Qt::Key_Control) keys << e->keyCombination();
  }
};

class FlowEditors : public ::testing::Test {
protected:
  FlowEditors() {
    flow::FocusRequest::focusDelay = 5;
    FlowComponentWidgetsPolicy::modifyDelay = 5;
    FlowPolicySet::optionDelay = 5;
    policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
    add("a", {100, 100});
    editor = new DiagramEditor(context, &host);
    editor->setGeometry(0, 0, 800, 600);
    host.resize(800, 600);
    flow::installEditors(*editor->canvas(), policy);
    host.show();
    host.activateWindow();
  }
  ~FlowEditors() override {
    flow::FocusRequest::focusDelay = 100;
    FlowComponentWidgetsPolicy::modifyDelay = 100;
    FlowPolicySet::optionDelay = 100;
  }
  ComponentData &add(const QString &id, QPointF pos) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(10, 10), QSizeF(100, 60), QStringLiteral("rect"));
    c->id = id;
    c->position = pos;
    context.canvasModel().addComponent(c);
    return *c;
  }
  DiagramEditorCanvas &canvas() { return *editor->canvas(); }
  ComponentData &component(const QString &id) { return context.canvasModel().getComponent(id); }
  void click(QPointF canvasPoint) {
    canvas().flush();
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, canvas().mapTo(&host, canvasPoint.toPoint()));
  }
  // The shown text editor once its field has the focus.
  flow::ComponentText *focusedText() {
    flow::ComponentText *text = nullptr;
    const bool found = QTest::qWaitFor(
        [&] {
          canvas().flush();
          text = canvas().findChild<flow::ComponentText *>();
          return text && text->isVisible() && text->field()->hasFocus();
        },
        30000);
    return found ? text : nullptr;
  }
  QString textOf(const QString &id) { return component(id).dynamicData().text(); }

  KeyHost host;
  FlowPolicySet policy;
  DiagramEditorContext context{policy};
  DiagramEditor *editor = nullptr;
};

TEST_F(FlowEditors, AClickedShapesFieldTakesTheFocusAndEveryKeystrokeNamesIt) {
  component("a").size = QSizeF(100, 200);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  click({150, 110});
  flow::ComponentText *text = focusedText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->geometry(), QRect(100, 100, 100, 200));
  QTest::keyClicks(text->field(), QStringLiteral("ab"));
  EXPECT_EQ(textOf("a"), QStringLiteral("ab"));
  // The rebuild after each keystroke keeps the field, caret and all.
  canvas().flush();
  EXPECT_EQ(canvas().findChild<flow::ComponentText *>(), text);
  EXPECT_EQ(text->field()->textCursor().position(), 2);
  QTest::keyClick(text->field(), Qt::Key_Backspace);
  EXPECT_EQ(textOf("a"), QStringLiteral("a"));
  // Enter breaks the line; past five lines the field stops growing and scrolls.
  const int oneLine = text->fieldBox().height();
  QTest::keyClick(text->field(), Qt::Key_Return);
  EXPECT_EQ(textOf("a"), QStringLiteral("a\n"));
  EXPECT_GT(text->fieldBox().height(), oneLine);
  auto line = [&](const QString &typed) {
    QTest::keyClicks(text->field(), typed);
    QTest::keyClick(text->field(), Qt::Key_Return);
  };
  for (int i = 0; i < 6; ++i) line(QStringLiteral("x"));
  const int fiveLines = text->fieldBox().height();
  line(QStringLiteral("y"));
  EXPECT_EQ(text->fieldBox().height(), fiveLines);
  EXPECT_LE(fiveLines, 5 * oneLine);
  // Input-method commits count as typed text.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("流程"));
  QCoreApplication::sendEvent(text->field(), &commit);
  EXPECT_TRUE(textOf("a").endsWith(QStringLiteral("流程")));
}

TEST_F(FlowEditors, DeleteRemovesTheShapeAndOtherKeysGoOnToThePage) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  click({150, 110});
  flow::ComponentText *text = focusedText();
  ASSERT_NE(text, nullptr);
  QTest::keyClick(text->field(), Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(text->field(), Qt::Key_Escape);
  EXPECT_EQ(host.keys, (QList<QKeyCombination>{Qt::ControlModifier | Qt::Key_D, QKeyCombination(Qt::Key_Escape)}));
  QTest::keyClicks(text->field(), QStringLiteral("abc"));
  text->field()->moveCursor(QTextCursor::Start);
  QTest::keyClick(text->field(), Qt::Key_Delete);
  EXPECT_EQ(textOf("a"), QStringLiteral("abc"));  // the key did not edit
  EXPECT_TRUE(QTest::qWaitFor([&] { return !context.canvasModel().components().contains("a"); }, 30000));
  EXPECT_EQ(host.keys.size(), 2);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        canvas().flush();
        return !canvas().findChild<flow::ComponentText *>();
      },
      30000));
}

TEST_F(FlowEditors, ALostFocusGoesBackToThePageUnlessThePageHoldsIt) {
  FocusNode page;
  int requests = 0;
  QObject::connect(&page, &FocusNode::focusRequested, [&] { ++requests; });
  policy.setCanvasFocusNode(&page);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  click({150, 110});
  flow::ComponentText *text = focusedText();
  ASSERT_NE(text, nullptr);
  // The focus moves to something else in the page.
  page.setHasFocus(true);
  host.setFocus();
  bool after = false;  // queued after the editor's check
  QTimer::singleShot(0, [&] { after = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 30000));
  EXPECT_EQ(requests, 0);
  // The next rebuild asks for the focus again; then the shape is deselected:
  // its editor goes and the page takes the keys again.
  component("a").notifyListeners();
  text = focusedText();
  ASSERT_NE(text, nullptr);
  page.setHasFocus(false);
  policy.onCanvasTap();
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, 30000));
}

TEST_F(FlowEditors, HandlesAndTheCornerOverTheFieldKeepThePointer) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  click({150, 110});
  flow::ComponentText *text = focusedText();
  ASSERT_NE(text, nullptr);
  const QRect field = text->fieldBox().translated(text->pos());
  // The right handle (190..208 x 121..139) reaches into the field.
  const QPoint onHandle(195, std::clamp(136, field.top(), std::min(field.bottom(), 138)));
  ASSERT_TRUE(field.contains(onHandle));
  EXPECT_FALSE(text->mask().contains(onHandle - text->pos()));
  click(onHandle);
  EXPECT_TRUE(policy.isReadyToConnect);
  EXPECT_EQ(policy.connectStartPoint, QStringLiteral("right"));
}

TEST_F(FlowEditors, AnEditorWhoseShapeWentWritesNothing) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  click({150, 110});
  flow::ComponentText *text = focusedText();
  ASSERT_NE(text, nullptr);
  // As an undo does: the layer is loaded again with the same ids.
  context.canvasModel().removeAllComponents();
  add("a", {100, 100});
  QTest::keyClicks(text->field(), QStringLiteral("x"));
  EXPECT_EQ(textOf("a"), QString());
  EXPECT_FALSE(text->isVisible());
}

TEST_F(FlowEditors, AHundredThousandCharactersStayInAFiveLineField) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  click({150, 110});
  flow::ComponentText *text = focusedText();
  ASSERT_NE(text, nullptr);
  const int oneLine = text->fieldBox().height();
  text->field()->insertPlainText(QString(100000, QLatin1Char('x')));
  EXPECT_EQ(textOf("a").size(), 100000);
  canvas().flush();
  // Never taller than the box below the top margin.
  EXPECT_LE(text->fieldBox().height(), std::max(oneLine, 60 - 25));
  QTest::keyClicks(text->field(), QStringLiteral("y"));
  EXPECT_EQ(textOf("a").size(), 100001);
}

TEST_F(FlowEditors, TheFocusWaitsWhileAPopupIsOpen) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  QMenu menu(&host);
  menu.addAction(QStringLiteral("item"));
  menu.popup(host.mapToGlobal(QPoint(700, 500)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }, 30000));
  policy.setSelectedComponentId(QStringLiteral("a"));
  policy.highlightComponent(QStringLiteral("a"));
  canvas().flush();
  auto *text = canvas().findChild<flow::ComponentText *>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !text->focusRequest().isPending(); }, 30000));
  EXPECT_FALSE(text->field()->hasFocus());
  menu.close();
  component("a").notifyListeners();  // the next rebuild asks again
  EXPECT_NE(focusedText(), nullptr);
}

TEST_F(FlowEditors, TheLabelFieldWritesTheLabelAndMovesWithIt) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  LinkStyle style;
  style.lineWidth = 1.5;
  const QString id = context.canvasModel().addFreeLink({{300, 300}, {500, 300}}, style);
  policy.showLinkOption(id);
  flow::LinkText *label = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        canvas().flush();
        label = canvas().findChild<flow::LinkText *>();
        return label && label->hasFocus();
      },
      30000));
  const QRect before = label->geometry();
  QTest::keyClicks(label, QStringLiteral("ok"));
  QTest::keyClick(label, Qt::Key_Return);
  EXPECT_EQ(context.canvasModel().getLink(id).linkStyle.labelText, QStringLiteral("ok"));
  canvas().flush();
  EXPECT_EQ(canvas().findChild<flow::LinkText *>(), label);
  EXPECT_EQ(label->geometry().topLeft(), before.topLeft() - QPoint(12, 0));
  // The link goes (a delete from its bar): the field writes nothing more.
  auto link = context.canvasModel().links().value(id);
  context.canvasModel().removeLink(id);
  QTest::keyClicks(label, QStringLiteral("!"));
  EXPECT_EQ(link->linkStyle.labelText, QStringLiteral("ok"));
}

}  // namespace
