// Clicks on a stack of layer proxies reach the layer on top and give focus only to it.
#include "note_page/layer_proxy.h"
#include "note_page/layer_host.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QBackingStore>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Two full-size line edits stacked in one scene; `upper` has the higher z value.
struct Stack {
  QGraphicsScene scene;
  // Declared after the scene it shows, so it is destroyed before it.
  QGraphicsView view{&scene};
  // The edits have no parent here. addWidget hands each one to its proxy, which the scene owns, so
  // nothing in this struct deletes them.
  QLineEdit *lower = new QLineEdit;
  QLineEdit *upper = new QLineEdit;
  QGraphicsProxyWidget *lowerProxy = nullptr;
  QGraphicsProxyWidget *upperProxy = nullptr;

  Stack() {
    // Both edits cover the same rectangle, so the z value and the proxy configuration alone decide
    // which one a click reaches.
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
    // The view takes mouse events on its viewport, so the centre of the 300 by 40 edits is mapped
    // from scene to viewport coordinates first.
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
  // The z values are the same in both cases. In the second one the upper proxy still lies over the
  // lower, so the click arrives only if the configuration makes the upper one let it through.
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

  // The upper edit still holds the focus from the click. Configuring it as not on top has to take
  // that away by itself, which is checked before the next click could move the focus.
  note_page::configureLayerProxy(*stack.upperProxy, false);
  note_page::configureLayerProxy(*stack.lowerProxy, true);
  EXPECT_FALSE(stack.upper->hasFocus());
  stack.clickMiddle();
  EXPECT_TRUE(stack.lower->hasFocus());
  EXPECT_FALSE(stack.upper->hasFocus());
}

TEST(LayerProxy, NoLayerIsCachedInItemCoordinates) {
  Stack stack;
  // Set beforehand so that the first pass proves the mode is replaced, not just left at its
  // default.
  stack.upperProxy->setCacheMode(QGraphicsItem::ItemCoordinateCache);
  for (bool onTop : {true, false}) {
    note_page::configureLayerProxy(*stack.upperProxy, onTop);
    EXPECT_NE(stack.upperProxy->cacheMode(), QGraphicsItem::ItemCoordinateCache);
  }
}

TEST(LayerProxy, ACursorSetAfterEmbeddingReachesTheProxy) {
  Stack stack;
  // The edit is already embedded at this point, so the sync call below is what has to carry the
  // cursor over to the proxy.
  stack.upper->setCursor(Qt::CrossCursor);
  note_page::syncLayerCursor(*stack.upperProxy);
  EXPECT_EQ(stack.upperProxy->cursor().shape(), Qt::CrossCursor);
}

namespace {
// A shown view of a scene for layer hosts, and layers to embed.
struct HostScene {
  QGraphicsScene scene;
  QGraphicsView view{&scene};
  HostScene() {
    view.resize(400, 300);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
  }
  // The object name is what tells kinds of layer apart: two layers named "board" can share a host
  // in turn, while "text" gets another. The widget is returned without a parent, for a
  // LayerHostProxy to take.
  static QWidget *layer(const char *name, int side) {
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    w->resize(side, side);
    return w;
  }
};
}  // namespace

TEST(LayerHostProxy, AGoneLayersHostServesTheNextLayerOfItsKindAtItsSize) {
  HostScene shown;
  QGraphicsScene &scene = shown.scene;
  const auto layer = [](const char *name) { return HostScene::layer(name, 3000); };
  note_page::LayerHosts hosts;
  // Spare hosts are counted against this starting value, so the checks don't depend on it being
  // zero.
  const int spares = hosts.spareCount();
  QPointer<QWidget> first = layer("board");
  auto *proxy = new note_page::LayerHostProxy(first, hosts, nullptr);
  scene.addItem(proxy);
  // The proxy embeds the host, not the layer itself; the layer becomes a child of the host.
  // Guarded pointers to both show which one survives the proxy.
  QPointer<note_page::LayerHost> host = qobject_cast<note_page::LayerHost *>(proxy->widget());
  ASSERT_TRUE(host);
  // Gives the host a size that isn't empty, so finding the same size after reuse means something.
  host->showArea(QRectF(0, 0, 400, 300));
  const QSize size = host->size();
  ASSERT_FALSE(size.isEmpty());

  // The page goes: its layer with it, the host stays for the next page.
  delete proxy;
  EXPECT_TRUE(first.isNull());
  ASSERT_TRUE(host);
  EXPECT_FALSE(host->isVisible());
  EXPECT_EQ(hosts.spareCount(), spares + 1);

  QWidget *second = layer("board");
  auto *again = new note_page::LayerHostProxy(second, hosts, nullptr);
  scene.addItem(again);
  EXPECT_EQ(again->widget(), host.data());
  EXPECT_EQ(host->layer(), second);
  EXPECT_EQ(second->parentWidget(), host.data());
  EXPECT_EQ(second->pos(), QPoint(0, 0));
  EXPECT_EQ(host->size(), size);
  EXPECT_TRUE(again->isVisible());
  EXPECT_TRUE(host->isVisible());
  EXPECT_EQ(hosts.spareCount(), spares);

  // A layer of another kind gets a host of its own.
  auto *other = new note_page::LayerHostProxy(layer("text"), hosts, nullptr);
  scene.addItem(other);
  EXPECT_NE(other->widget(), host.data());

  // A host no later page takes is let go after a while.
  const int spareMs = hosts.spareMs();
  // The short delay applies only while the host becomes spare. The old value is back before the
  // wait, so the host must go by the delay in force at the delete.
  hosts.setSpareMs(20);
  delete other;
  hosts.setSpareMs(spareMs);
  EXPECT_EQ(hosts.spareCount(), spares + 1);
  QTRY_VERIFY_WITH_TIMEOUT(hosts.spareCount() == spares, 30000);
}

TEST(LayerHostProxy, HostsNeedingNewBuffersGetThemOneAtATime) {
  // Each new buffer costs the window system a clear: one per turn, so the
  // window answers between them.
  HostScene shown;
  note_page::LayerHosts owner;
  std::vector<note_page::LayerHost *> hosts;
  for (const char *name : {"one", "two", "three"}) {
    auto *proxy = new note_page::LayerHostProxy(HostScene::layer(name, 2000), owner, nullptr);
    shown.scene.addItem(proxy);
    hosts.push_back(qobject_cast<note_page::LayerHost *>(proxy->widget()));
    hosts.back()->showArea(QRectF(0, 0, 400, 300));
  }
  // A host counts once its backing store exists and matches its own size.
  const auto sized = [&] {
    return std::count_if(hosts.begin(), hosts.end(), [](note_page::LayerHost *h) {
      return h->backingStore() && h->backingStore()->size() == h->size();
    });
  };
  // Delivers only the update requests already posted, without running the event loop. One of the
  // three hosts gets its buffer in this turn and the other two stay waiting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  EXPECT_EQ(sized(), 1);
  EXPECT_EQ(owner.waitingCount(), 2);
  // This wait runs the event loop, which lets the remaining hosts have their turns.
  QTRY_COMPARE_WITH_TIMEOUT(sized(), 3, 30000);
  EXPECT_EQ(owner.waitingCount(), 0);
}
