// The mind map's node overlays on a real canvas: the text field's keys,
// focus and default-text selection, the emoji panel, the resize corner and
// a tap on a node through real mouse events.
#include "mind_fixture.h"

#include "base/preferences.h"
#include "diagram_editor/widget/canvas_theme.h"
#include "mind_editor/widget/emoji_panel.h"
#include "mind_editor/widget/mind_component_text.h"
#include "mind_editor/widget/mind_map.h"
#include "mind_editor/widget/mind_option_icon.h"
#include "mind_editor/widget/resize_corner.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"
#include "utils/color_convert.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

namespace {

class MindWidgetsTest : public MindFixture {
protected:
  MindWidgetsTest() {
    MindPolicySet::modifyDelay = 0;
    MindComponentText::focusDelay = 0;
    view = std::make_unique<MindMap>(context, policy, 1200, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    policy.canvasWriter().model->layOutMindMap();
  }
  ~MindWidgetsTest() override {
    view.reset();
    MindPolicySet::modifyDelay = 100;
    MindComponentText::focusDelay = 100;
  }
  // The field over the node once the canvas made it.
  MindComponentText *textOf(const QString &id) {
    MindComponentText *found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
      for (auto *t : view->findChildren<MindComponentText *>())
        if (t->componentId() == id && t->isVisible()) found = t;
      return found != nullptr;
    }, 30000);
    return shown ? found : nullptr;
  }
  QTextEdit *focusedField(const QString &id) {
    MindComponentText *t = textOf(id);
    if (!t) return nullptr;
    return QTest::qWaitFor([&] { return t->field()->hasFocus(); }, 30000) ? t->field() : nullptr;
  }
  // Typed one character at a time as the platform delivers text keys.
  static void type(QWidget *field, const QString &text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &release);
    }
  }
  void select(const QString &id) {
    policy.hideAllHighlights();
    policy.highlightComponent(id);
  }

  std::unique_ptr<MindMap> view;
};

TEST_F(MindWidgetsTest, AMapIsWrittenFromTheKeyboard) {
  select(kBranch);
  QTextEdit *field = focusedField(kBranch);
  ASSERT_NE(field, nullptr);
  // The default text is selected: typing replaces it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return field->textCursor().selectedText() == "分支主题"; }, 30000));
  type(field, QStringLiteral("计划"));
  EXPECT_EQ(rec(kBranch).text(), "计划");

  // Tab adds a child whose field takes the focus with its text selected.
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return node(kBranch).childrenIds.size() == 1; }, 30000));
  const QString child = node(kBranch).childrenIds.first();
  QTextEdit *childField = focusedField(child);
  ASSERT_NE(childField, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return childField->textCursor().selectedText() == "子主题"; }, 30000));
  type(childField, QStringLiteral("预算"));
  // In the node's text colour, which reads on its fill as stored; the cursor the same.
  const QTextFragment typed = childField->document()->begin().begin().fragment();
  EXPECT_EQ(typed.text(), "预算");
  EXPECT_EQ(typed.charFormat().foreground().color().rgba(), rec(child).textColor());
  // Return adds a sibling; the text gets no line break.
  QTest::keyClick(childField, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return node(kBranch).childrenIds.size() == 2; }, 30000));
  EXPECT_EQ(rec(child).text(), "预算");
  const QString sibling = node(kBranch).childrenIds.last();
  QTextEdit *siblingField = focusedField(sibling);
  ASSERT_NE(siblingField, nullptr);
  // Backspace edits; Delete removes the node, whatever the caret.
  QTest::keyClick(siblingField, Qt::Key_End);
  QTest::keyClick(siblingField, Qt::Key_Backspace);
  EXPECT_EQ(rec(sibling).text(), "子主");
  QTest::keyClick(siblingField, Qt::Key_Delete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model().components().contains(sibling); }, 30000));
  EXPECT_EQ(node(kBranch).childrenIds, QStringList{child});
}

TEST_F(MindWidgetsTest, HeldKeysActOnceAndNeverReachTheText) {
  select(kBranch);
  QTextEdit *field = focusedField(kBranch);
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_End);
  for (int key : {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Delete}) {
    QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Tab ? "\t" : "\r", true);
    QApplication::sendEvent(field, &repeat);
  }
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return node(kBranch).childrenIds.size() == 1; }, 30000));
  EXPECT_EQ(rec(kBranch).text(), "分支主题");
  EXPECT_TRUE(model().components().contains(kBranch));
}

TEST_F(MindWidgetsTest, TheRootsFieldKeepsItsTextAndIgnoresDelete) {
  select(kRoot);
  QTextEdit *field = focusedField(kRoot);
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->textCursor().hasSelection());
  QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClick(field, Qt::Key_Return);
  // Tab adds a branch; the actions asked before it have run by then.
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root().childrenIds.size() == 2; }, 30000));
  EXPECT_EQ(rec(kRoot).text(), "中心主题");
  EXPECT_EQ(model().components().size(), 3);
}

TEST_F(MindWidgetsTest, ATransparentNodeIsEditedOnWhite) {
  rec(kBranch).setColor(0x00000000);
  select(kBranch);
  MindComponentText *t = textOf(kBranch);
  ASSERT_NE(t, nullptr);
  const QImage image = t->grab().toImage();
  EXPECT_EQ(image.pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(MindWidgetsTest, TheSymbolPanelPutsAnEmojiInFront) {
  preferences::setString(QString::fromLatin1(emoji::kRecentsKey), QStringLiteral(R"(["⭐","🔔"])"));
  select(kBranch);
  policy.toggleEmojiPanel(kBranch);
  EmojiPanel *panel = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    panel = view->findChild<EmojiPanel *>();
    return panel && panel->isVisible();
  }, 30000));
  EXPECT_EQ(panel->size(), QSize(374, 250));
  EmojiPicker *picker = panel->picker();
  EXPECT_EQ(picker->tab(), 0) << "it opens on the recent list";
  if (EmojiPicker::drawable(QStringLiteral("🔔"))) {
    ASSERT_EQ(picker->cells(), (QStringList{"⭐", "🔔"}));
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cellRect(1).center().toPoint());
    EXPECT_EQ(rec(kBranch).text(), "🔔分支主题");
    EXPECT_EQ(emoji::recents().first(), QStringLiteral("🔔"));
  } else {
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  }
  EXPECT_FALSE(policy.isEmojiPanelOpen());
  // The overlay goes with the highlight.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChildren<EmojiPanel *>().isEmpty(); }, 30000));
  // Its close button closes it and leaves the text.
  select(kBranch);
  policy.toggleEmojiPanel(kBranch);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    panel = view->findChild<EmojiPanel *>();
    return panel && panel->isVisible();
  }, 30000));
  const QString text = rec(kBranch).text();
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(policy.isEmojiPanelOpen());
  EXPECT_EQ(rec(kBranch).text(), text);
}

TEST_F(MindWidgetsTest, TheCornerWidensTheNode) {
  select(kBranch);
  ResizeCorner *corner = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    corner = view->findChild<ResizeCorner *>();
    return corner && corner->isVisible();
  }, 30000));
  const double w = node(kBranch).size.width();
  QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(12, 12));
  QMouseEvent move(QEvent::MouseMove, QPointF(42, 30), corner->mapToGlobal(QPointF(42, 30)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(corner, &move);
  QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(42, 30));
  EXPECT_EQ(node(kBranch).size.width(), w + 30);
  EXPECT_EQ(node(kBranch).size.height(), 45);
}

TEST_F(MindWidgetsTest, ATapOnANodeOpensItsField) {
  DiagramEditorCanvas *canvas = view->canvas();
  ASSERT_NE(canvas, nullptr);
  const QPoint at = canvas->mapFrom(view.get(), QPoint(0, 0));
  (void)at;
  const QPointF centre = node(kBranch).position + QPointF(node(kBranch).size.width() / 2, 10);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, centre.toPoint());
  EXPECT_EQ(highlighted(), QStringList{kBranch});
  EXPECT_NE(focusedField(kBranch), nullptr);
  // A tap on the empty canvas closes it.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(highlighted().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->findChildren<MindComponentText *>().isEmpty(); }, 30000));
}

// A node dragged onto another through mouse events sent at once (a press,
// two moves and a release, no turn of the event loop between them) moves
// under it, as a drag sent a small step and a turn at a time does.
TEST_F(MindWidgetsTest, ANodeDraggedOntoAnotherMovesUnderItHoweverFewTheEvents) {
  DiagramEditorCanvas *canvas = view->canvas();
  ASSERT_NE(canvas, nullptr);
  const QString topic = add(kBranch);
  const QString other = add(kRoot);
  policy.canvasWriter().model->layOutMindMap();
  policy.hideAllHighlights();
  auto centre = [&](const QString &id) {
    const ComponentData &n = node(id);
    return (n.position + QPointF(n.size.width() / 2, n.size.height() / 2)).toPoint();
  };
  auto drag = [&](const QString &id, const QString &onto, bool quick) {
    canvas->flush();
    const QPoint from = centre(id), to = centre(onto);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    const int steps = quick ? 2 : std::max(2, int(QLineF(from, to).length() / 3));
    for (int i = 1; i <= steps; ++i) {
      QTest::mouseMove(canvas, from + (to - from) * i / steps);
      if (!quick) QCoreApplication::processEvents();
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  };
  drag(topic, other, true);
  EXPECT_EQ(node(topic).parentId, other);
  EXPECT_EQ(node(other).childrenIds, QStringList{topic});
  drag(topic, kBranch, false);
  EXPECT_EQ(node(topic).parentId, kBranch);
  EXPECT_TRUE(node(other).childrenIds.isEmpty());
}

TEST_F(MindWidgetsTest, TheOptionIconWidgetPaintsItsLook) {
  OptionIconLook look;
  look.size = 26;
  look.color = 0xFF4769FD;
  look.tooltip = QStringLiteral("复制");
  look.glyph = MindGlyph::copy;
  MindOptionIcon icon(look);
  EXPECT_EQ(icon.toolTip(), "复制");
  EXPECT_EQ(icon.size(), QSize(26 + 2 * MindOptionIcon::kMargin, 26 + 2 * MindOptionIcon::kMargin));
  const QImage image = icon.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(MindOptionIcon::kMargin + 4, MindOptionIcon::kMargin + 13)).rgb() & 0xFFFFFF, 0x4769FDu);
}

}  // namespace

namespace {

// The map inside a graphics proxy, as the note page embeds its layers.
TEST_F(MindWidgetsTest, TabReachesTheFieldInsideAGraphicsProxy) {
  view->hide();
  QGraphicsScene scene;
  QGraphicsView graphics(&scene);
  MindMap *embedded = view.release();
  QGraphicsProxyWidget *proxy = scene.addWidget(embedded);
  embedded->show();
  proxy->setFocusPolicy(Qt::StrongFocus);
  graphics.resize(1000, 700);
  graphics.show();
  QApplication::setActiveWindow(&graphics);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&graphics));
  graphics.setFocus();
  select(kBranch);
  MindComponentText *text = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (auto *t : embedded->findChildren<MindComponentText *>())
      if (t->componentId() == kBranch) text = t;
    return text && text->field()->hasFocus();
  }, 30000));
  QTest::keyClick(&graphics, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return node(kBranch).childrenIds.size() == 1; }, 30000));
  EXPECT_EQ(rec(kBranch).text(), "分支主题");
  scene.removeItem(proxy);
  proxy->setWidget(nullptr);
  view.reset(embedded);
}

TEST_F(MindWidgetsTest, AHugePasteWidensTheNodeOnce) {
  select(kBranch);
  QTextEdit *field = focusedField(kBranch);
  ASSERT_NE(field, nullptr);
  field->selectAll();
  field->insertPlainText(QString(100000, u'长'));
  EXPECT_EQ(rec(kBranch).text().size(), 100000);
  EXPECT_GT(node(kBranch).size.width(), 100000.0);
  EXPECT_EQ(node(kBranch).size.height(), 45);
}

}  // namespace

// The field over a node reads on the box it paints, in both themes and
// whichever theme the node was made in: a white ink on a white fill (made on
// the dark page), a black one on a fill that lets the page through.
TEST_F(MindWidgetsTest, TheFieldReadsOnTheNodeInBothThemes) {
  for (const bool dark : {false, true}) {
    for (const auto &[fill, ink] : {std::pair<QRgb, QRgb>{0xFFFFFFFF, 0xFFFFFFFF}, {0x00000000, 0xFF000000}}) {
      SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(dark ? "dark" : "light").arg(fill, 8, 16).arg(ink, 8, 16).toStdString());
      CanvasTheme theme;
      theme.dark = dark;
      theme.page = dark ? 0xFF1E1E1E : 0xFFFFFFFF;
      view->setTheme(theme);
      policy.hideAllHighlights();
      rec(kBranch).setColor(fill);
      rec(kBranch).setTextColor(ink);
      rec(kBranch).setText(QStringLiteral("预算 Plan"));
      node(kBranch).notifyListeners();
      select(kBranch);
      MindComponentText *text = textOf(kBranch);
      ASSERT_NE(text, nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return text->field()->toPlainText() == QStringLiteral("预算 Plan"); }, 5000));
      // The box as painted, and the text and cursor drawn over it.
      const QColor box = QColor::fromRgb(text->grab().toImage().pixel(1, 1));
      const QTextFragment typed = text->field()->document()->begin().begin().fragment();
      EXPECT_GE(color_convert::contrast(typed.charFormat().foreground().color(), box), 4.5);
      EXPECT_GE(color_convert::contrast(text->field()->palette().color(QPalette::Text), box), 4.5);
      // What the page shows under a fill that lets it through.
      if (qAlpha(fill) == 0) {
        EXPECT_EQ(box.rgb(), theme.page);
      }
    }
  }
}
