// Clicks on a stack of layer proxies reach the layer on top and give focus only to it.
#include "note_page/layer_proxy.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two full-size line edits stacked in one scene; `upper` has the higher z value.
struct Stack {
  QGraphicsScene scene;
  QGraphicsView view{&scene};
  QLineEdit *lower = new QLineEdit;
  QLineEdit *upper = new QLineEdit;
  QGraphicsProxyWidget *lowerProxy = nullptr;
  QGraphicsProxyWidget *upperProxy = nullptr;

  Stack() {
    lower->setGeometry(0, 0, 300, 40);
    upper->setGeometry(0, 0, 300, 40);
    lowerProxy = scene.addWidget(lower);
    upperProxy = scene.addWidget(upper);
    lowerProxy->setZValue(0);
    upperProxy->setZValue(1);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(400, 200);
    view.setSceneRect(0, 0, 300, 40);
    view.show();
    view.activateWindow();
    (void)QTest::qWaitForWindowExposed(&view);
  }

  void clickMiddle() {
    const QPoint at = view.mapFromScene(QPointF(150, 20));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  }
};

}  // namespace

TEST(LayerProxy, OnlyTheTopLayerTakesTheClickAndTheFocus) {
  struct Case {
    const char *name;
    bool upperOnTop;
  };
  for (const Case &c : {Case{"upper layer on top", true}, Case{"lower layer on top", false}}) {
    Stack stack;
    note_page::configureLayerProxy(*stack.upperProxy, c.upperOnTop);
    note_page::configureLayerProxy(*stack.lowerProxy, !c.upperOnTop);
    stack.clickMiddle();
    QLineEdit *top = c.upperOnTop ? stack.upper : stack.lower;
    QLineEdit *beneath = c.upperOnTop ? stack.lower : stack.upper;
    EXPECT_TRUE(top->hasFocus()) << c.name;
    EXPECT_FALSE(beneath->hasFocus()) << c.name;
  }
}

TEST(LayerProxy, ALayerLosesTheFocusWhenAnotherComesOnTop) {
  Stack stack;
  note_page::configureLayerProxy(*stack.upperProxy, true);
  note_page::configureLayerProxy(*stack.lowerProxy, false);
  stack.clickMiddle();
  ASSERT_TRUE(stack.upper->hasFocus());

  note_page::configureLayerProxy(*stack.upperProxy, false);
  note_page::configureLayerProxy(*stack.lowerProxy, true);
  EXPECT_FALSE(stack.upper->hasFocus());
  stack.clickMiddle();
  EXPECT_TRUE(stack.lower->hasFocus());
  EXPECT_FALSE(stack.upper->hasFocus());
}

TEST(LayerProxy, NoLayerIsCachedInItemCoordinates) {
  Stack stack;
  stack.upperProxy->setCacheMode(QGraphicsItem::ItemCoordinateCache);
  for (bool onTop : {true, false}) {
    note_page::configureLayerProxy(*stack.upperProxy, onTop);
    EXPECT_NE(stack.upperProxy->cacheMode(), QGraphicsItem::ItemCoordinateCache);
  }
}

TEST(LayerProxy, ACursorSetAfterEmbeddingReachesTheProxy) {
  Stack stack;
  stack.upper->setCursor(Qt::CrossCursor);
  note_page::syncLayerCursor(*stack.upperProxy);
  EXPECT_EQ(stack.upperProxy->cursor().shape(), Qt::CrossCursor);
}
