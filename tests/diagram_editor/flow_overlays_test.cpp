// The overlays of a selected flowchart component and of links: what shows
// in which state and where, the option bars, handles and resize corners and
// what they do, lanes, deferred deletes, and items built only where they show.
#include "diagram_test_util.h"

#include "canvas_fixture.h"
#include "diagram_editor/utils/painters.h"

#include <QTest>

namespace {

// Items without a tooltip give an empty string, so the list keeps every position and shows the
// order of the items.
QStringList tips(const Descriptors &d) {
  QStringList out;
  for (const DisplayItem &item : d.items) out << item.tooltip;
  return out;
}

// The n-th item with this tooltip.
const DisplayItem *find(const Descriptors &d, const QString &tip, int n = 0) {
  // The tooltip is compared first, so n counts down on matches only. The result points into d and
  // is valid only as long as d lives; a temporary passed in the same statement lasts until that
  // statement ends.
  for (const DisplayItem &item : d.items)
    if (item.tooltip == tip && n-- == 0) return &item;
  return nullptr;
}

// All four handles share this tooltip, so tests tell them apart by their order: right, top, left,
// bottom.
const QString kHandle = QStringLiteral("添加连线，点击后选择要连接的对象");
const QStringList kBar{"删除(Delete)", "复制(Ctrl+D)", "删除所有连线", "移到顶层", "移到底层"};
const QStringList kLaneBar{"添加泳道", "减少泳道"};

// Asks the policy for the display items of a component or link and calls their callbacks directly,
// with no canvas widget. The items describe the state at the time of the call, so a test builds
// them again after each change it wants to see.
class FlowOverlays : public CanvasFixture {
protected:
  FlowOverlays() {
    // These delays are static; they are shortened so that deferred deletes and re-tiling finish
    // quickly, and restored in the destructor for the tests that follow.
    FlowComponentWidgetsPolicy::modifyDelay = 1;
    FlowComponentWidgetsPolicy::retileDelay = 1;
    // The visible area. Items that lie far outside it are not built, which the test with the
    // enormous shape relies on.
    context.canvasSize = QSizeF(1000, 800);
  }
  ~FlowOverlays() override {
    FlowComponentWidgetsPolicy::modifyDelay = 100;
    FlowComponentWidgetsPolicy::retileDelay = 100;
  }
  ComponentData &typed(const QString &id, QPointF pos, const QString &type, QSizeF size = {100, 60}) {
    ComponentData &c = add(id, pos, size);
    c.type = type;
    return c;
  }
  // Selection and highlight are separate states: the id alone does not light the shape up, so both
  // are set as a tap would leave them.
  void select(const QString &id) {
    policy.setSelectedComponentId(id);
    policy.highlightComponent(id);
  }
  Descriptors over(const QString &id) {
    return policy.showCustomWidgetWithComponentDataOver(context, model().getComponent(id));
  }
  Descriptors withLink(const QString &id) { return policy.showWidgetsWithLinkData(context, model().getLink(id)); }
  static void press(const DisplayItem *item) {
    // A failed ASSERT in a helper returns from the helper only; the test that called it goes on.
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->onTap);
    item->onTap();
  }
  // A drag on an item by `delta` in two steps.
  static void drag(const DisplayItem *item, QPointF delta) {
    ASSERT_NE(item, nullptr);
    ScaleStartDetails s;
    s.localFocalPoint = QPointF(12, 12);
    item->onScaleStart(s);
    // Both positions count from the start, not from the previous update. An item that added them
    // up would end at one and a half times delta.
    for (QPointF step : {delta / 2, delta}) {
      ScaleUpdateDetails u;
      u.localFocalPoint = QPointF(12, 12) + step;
      item->onScaleUpdate(u);
    }
    item->onScaleEnd({});
  }
  // The resize corner is the topmost item and so the last one, but only where it is shown: an item
  // list without a corner would give some other item here.
  const DisplayItem *corner(const Descriptors &d) { return d.items.empty() ? nullptr : &d.items.back(); }
  QString freeLink(QList<QPointF> points, const QString &label = {}) {
    LinkStyle s = style();
    s.labelText = label;
    return mw().addFreeLink(std::move(points), s);
  }
  bool gone(const QString &id) {
    // Deletes from the bar are deferred, so the component is polled for instead of checked at
    // once.
    return QTest::qWaitFor([&] { return !model().components().contains(id); }, 30000);
  }

  BuildContext context;
};

TEST_F(FlowOverlays, ASelectedShapeStacksBarFrameEditorHandlesAndCorner) {
  add("a", {100, 100});
  EXPECT_TRUE(over("a").isEmpty());
  select("a");
  const Descriptors d = over("a");
  // Twelve items from bottom to top: five buttons, the frame, the editor, four handles and the
  // corner. The fixed indexes below depend on this order.
  EXPECT_EQ(tips(d), (kBar + QStringList{"", "", kHandle, kHandle, kHandle, kHandle, ""}));
  // The bar starts 20 left of and 36 above the shape, and its buttons follow each other every 38.
  EXPECT_EQ(d.items[0].box, QRectF(80, 64, 26, 26));
  EXPECT_EQ(d.items[1].box.topLeft(), QPointF(80 + 38, 64));
  EXPECT_EQ(d.items[5].box, QRectF(96, 96, 108, 68));  // the frame with its stroke margin
  EXPECT_EQ(d.items[6].box, QRectF(100, 100, 100, 60));  // the editor's box
  // Right, top, left, bottom.
  EXPECT_EQ(d.items[7].box, QRectF(190, 121, 18, 18));
  // With boxes 18 wide the centres are (199, 130), (150, 98), (97, 130) and (150, 160): each
  // within 3 of the middle of its side, but not all exactly on it.
  EXPECT_EQ(d.items[8].box, QRectF(141, 89, 18, 18));
  EXPECT_EQ(d.items[9].box, QRectF(88, 121, 18, 18));
  EXPECT_EQ(d.items[10].box, QRectF(141, 151, 18, 18));
  // 24 wide, so its centre (200, 160) is exactly the shape's bottom-right corner.
  EXPECT_EQ(d.items[11].box, QRectF(188, 148, 24, 24));
  EXPECT_EQ(d.items[11].cursor, Qt::SizeFDiagCursor);
  ASSERT_EQ(d.widgets.size(), 1u);
  EXPECT_EQ(d.widgets[0].kind, QStringLiteral("componentText"));
  EXPECT_EQ(d.widgets[0].box, QRectF(100, 100, 100, 60));
  // The handles and the corner keep the pointer over the editor.
  EXPECT_EQ(d.widgets[0].holes.size(), 5u);
}

TEST_F(FlowOverlays, WhatEachTypeAndStateShows) {
  struct Case {
    const char *type;
    QStringList bar;
    bool handles;
  };
  // Only "lane" and "lane_horizontal" get the lane bar. The other lane types keep the bar of a
  // shape but, like all lanes here, have no handles to connect from.
  const std::vector<Case> cases{{"lane", kLaneBar, false},      {"lane_horizontal", kLaneBar, false},
                                {"lane_life", kBar, false},      {"lane_active", kBar, false},
                                {"lane_user", kBar, false},      {"lane_block", kBar, false},
                                {"rhomboid", kBar, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    mw().removeAllComponents();
    typed("a", {100, 100}, c.type);
    select("a");
    const Descriptors d = over("a");
    // Compares only the start of the list; the frame, editor and corner that follow are not at
    // issue here.
    EXPECT_EQ(tips(d).mid(0, c.bar.size()), c.bar);
    EXPECT_EQ(tips(d).contains(kHandle), c.handles);
    EXPECT_EQ(d.widgets.size(), 1u);
  }
  // A junction: frame and its two buttons, no editor.
  mw().removeAllComponents();
  typed("j", {100, 100}, "junction");
  select("j");
  EXPECT_EQ(tips(over("j")), (QStringList{"", "delete", "connect"}));
  EXPECT_TRUE(over("j").widgets.empty());
  // The two buttons stand 48 above the junction's top, 40 apart.
  EXPECT_EQ(find(over("j"), "delete")->box.topLeft(), QPointF(76, 52));
  EXPECT_EQ(find(over("j"), "connect")->box.topLeft(), QPointF(116, 52));
  // Selecting a does not take the highlight from j, so both can show their frames in the states
  // below.
  add("a", {300, 100});
  select("a");
  // Multiple selection: frames only (the junction keeps its buttons); a pending connection: the frame.
  policy.isMultipleSelectionOn = true;
  EXPECT_EQ(tips(over("a")), QStringList{""});
  EXPECT_EQ(tips(over("j")), (QStringList{"", "delete", "connect"}));
  // Switched off before the connection is made pending, so that each state is seen by itself.
  // While a connection is pending the junction loses its buttons as well.
  policy.isMultipleSelectionOn = false;
  policy.isReadyToConnect = true;
  EXPECT_EQ(tips(over("a")), QStringList{""});
  EXPECT_EQ(tips(over("j")), QStringList{""});
  EXPECT_TRUE(over("a").widgets.empty());
}

TEST_F(FlowOverlays, AHandleStartsAConnectionFromItsSide) {
  add("a", {100, 100});
  add("b", {400, 100});
  select("a");
  press(find(over("a"), kHandle, 2));  // the left one
  EXPECT_TRUE(policy.isReadyToConnect);
  EXPECT_EQ(policy.connectStartPoint, QStringLiteral("left"));
  EXPECT_EQ(over("a").items.size(), 1u);  // the red frame alone
  TapUpDetails tap;
  // On b's left edge at half its height, so the left side is the nearest and becomes the end of
  // the link.
  tap.localPosition = QPointF(0, 30);
  policy.onComponentTapUp("b", tap, 0xFF000000);
  ASSERT_EQ(model().links().size(), 1);
  const LinkData &l = *model().links().begin().value();
  EXPECT_EQ(l.sourceComponentId, QStringLiteral("a"));
  EXPECT_EQ(l.startPoint, QStringLiteral("left"));
  EXPECT_EQ(l.endPoint, QStringLiteral("left"));
}

TEST_F(FlowOverlays, AJunctionConnectsFromTheSideLastChosenAndDeletesAtOnce) {
  typed("j", {100, 100}, "junction");
  add("b", {400, 100});
  select("j");
  // This button names no side, so the link starts from the side the policy holds, here "right".
  press(find(over("j"), "connect"));
  EXPECT_TRUE(policy.isReadyToConnect);
  policy.onComponentTapUp("b", {}, 0xFF000000);
  ASSERT_EQ(model().links().size(), 1);
  EXPECT_EQ(model().links().begin().value()->startPoint, QStringLiteral("right"));
  // Completing the connection cleared the selection, so the junction has to be selected again to
  // show its buttons.
  select("j");
  press(find(over("j"), "delete"));
  // Checked without a wait: unlike the bar's delete, this one is not deferred.
  EXPECT_FALSE(model().components().contains("j"));
  EXPECT_FALSE(policy.selectedComponentId());
}

TEST_F(FlowOverlays, TheBarCopiesDeletesUnlinksAndRestacks) {
  // The z-orders 3 and 7 make the restacking visible: the top must lie above 7 and the bottom
  // below b.
  add("a", {100, 100}, {100, 60}, 3);
  add("b", {400, 100}, {100, 60}, 7);
  connect("a", "b");
  select("a");
  press(find(over("a"), "删除所有连线"));
  EXPECT_TRUE(model().links().isEmpty());
  EXPECT_TRUE(model().getComponent("a").dynamicData().isHighlightVisible());
  press(find(over("a"), "移到顶层"));
  EXPECT_GT(model().getComponent("a").zOrder, 7);
  press(find(over("a"), "移到底层"));
  EXPECT_LT(model().getComponent("a").zOrder, model().getComponent("b").zOrder);

  press(find(over("a"), "复制(Ctrl+D)"));
  ASSERT_EQ(model().components().size(), 3);
  for (const auto &c : model().components()) {
    EXPECT_FALSE(c->dynamicData().isHighlightVisible());
    if (c->id != "a" && c->id != "b") {
      // The copy lies 30 right of and 30 below the original. It comes to the top although a was
      // just sent to the bottom, so its z-order is not copied from a.
      EXPECT_EQ(c->position, QPointF(130, 130));
      EXPECT_GT(c->zOrder, 7);
    }
  }
  EXPECT_FALSE(policy.selectedComponentId());

  // Two deletes before the first runs: the second finds it gone.
  select("a");
  // Kept in a variable so that both presses come from the same bar, like a quick double click
  // before any rebuild.
  const Descriptors d = over("a");
  press(find(d, "删除(Delete)"));
  press(find(d, "删除(Delete)"));
  // Still there, because the delete waits for modifyDelay. Afterwards b and the copy remain, so
  // the second delete took nothing else with it.
  EXPECT_TRUE(model().components().contains("a"));
  EXPECT_TRUE(gone("a"));
  EXPECT_EQ(model().components().size(), 2);
}

TEST_F(FlowOverlays, TheCornerResizesAShapeAndReroutesItsLinks) {
  add("a", {100, 100});
  add("b", {400, 100});
  const QString link = connect("a", "b");
  const QList<QPointF> before = model().getLink(link).linkPoints;
  select("a");
  // 100 x 60 grows by the drag to 130 x 80. The link's route must change because a's sides have
  // moved.
  drag(corner(over("a")), {30, 20});
  EXPECT_EQ(model().getComponent("a").size, QSizeF(130, 80));
  EXPECT_NE(model().getLink(link).linkPoints, before);
  // Never below the minimum size (10 x 10 here).
  drag(corner(over("a")), {-500, -500});
  EXPECT_EQ(model().getComponent("a").size, QSizeF(10, 10));
}

TEST_F(FlowOverlays, ALaneCornerDragsItsRowAndTheRowClosesUpAfterwards) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "lane_horizontal" : "lane");
    mw().removeAllComponents();
    const QString type = vertical ? "lane_horizontal" : "lane";
    // Along the row: 0, 100, 200; a fourth off the row by a fraction.
    auto at = [vertical](double along, double across) { return vertical ? QPointF(across, along) : QPointF(along, across); };
    // Maps lengths along and across the row to width and height, so that the same numbers serve
    // both directions.
    auto size = [vertical](double along, double across) { return vertical ? QSizeF(across, along) : QSizeF(along, across); };
    typed("l0", at(0, 0), type, size(100, 300));
    typed("l1", at(100, 0), type, size(100, 300));
    typed("l2", at(200, 0), type, size(100, 300));
    // Half a pixel off across the row already keeps this lane out of it: neither its size nor its
    // position may change.
    typed("off", at(300, 0.5), type, size(100, 300));
    select("l0");
    // 30 along the row and 40 across it in both directions.
    const QPointF delta = vertical ? QPointF(40, 30) : QPointF(30, 40);
    drag(corner(over("l0")), delta);
    EXPECT_EQ(model().getComponent("l0").size, size(130, 340));
    // The other lanes of the row take over the new size across it, 340, but keep their own 100
    // along it.
    EXPECT_EQ(model().getComponent("l1").size, size(100, 340));
    EXPECT_EQ(model().getComponent("off").size, size(100, 300));
    auto along = [&](const QString &id) {
      const QPointF p = model().getComponent(id).position;
      return vertical ? p.y() : p.x();
    };
    // Sizes change during the drag, positions only after retileDelay: l0 now ends at 130, so l1
    // moves there and l2 to 130 + 100 = 230.
    EXPECT_TRUE(QTest::qWaitFor([&] { return along("l1") == 130; }, 30000));
    EXPECT_EQ(along("l2"), 230);
    EXPECT_EQ(along("off"), 300);
  }
  // A lane gone by the time of its re-tile is left alone.
  const QPointF l2 = model().getComponent("l2").position;
  mw().removeComponent("l0");
  // Called directly, as the timer would after the lane is removed. Without l0 there is no row to
  // start from, so l2 stays.
  policy.componentWidgets().retileLanes("l0");
  EXPECT_EQ(model().getComponent("l2").position, l2);
}

TEST_F(FlowOverlays, LanesAreAddedAfterTheLastAndRemovedFromTheEnd) {
  // Whichever lane the button belongs to, the new one goes after l2, the last of the row.
  for (const QString chosen : {"l0", "l1", "l2"}) {
    SCOPED_TRACE(chosen.toStdString());
    mw().removeAllComponents();
    typed("l0", {0, 0}, "lane", {100, 300});
    typed("l1", {100, 0}, "lane", {100, 300});
    typed("l2", {200, 0}, "lane", {100, 300});
    add("shape", {500, 500}, {100, 60}, -4);
    select(chosen);
    // The last lane is lit by hand so that the check below also means something when another lane
    // was chosen.
    model().getComponent("l2").dynamicData().showHighlight();
    press(find(over(chosen), "添加泳道"));
    ASSERT_EQ(model().components().size(), 5);
    for (const auto &c : model().components()) {
      if (QStringList{"l0", "l1", "l2", "shape"}.contains(c->id)) continue;
      // The last lane ends at 200 + 100 = 300; the new one overlaps it by 0.3. Its z-order goes
      // below the lowest shape, -4, so it does not cover it.
      EXPECT_EQ(c->position, QPointF(299.7, 0));
      EXPECT_LT(c->zOrder, -4);
    }
    EXPECT_FALSE(model().getComponent("l2").dynamicData().isHighlightVisible());
  }
  mw().removeAllComponents();
  typed("only", {0, 0}, "lane", {100, 300});
  select("only");
  // Removing from a row of one takes the chosen lane itself, again after the delay.
  press(find(over("only"), "减少泳道"));
  EXPECT_TRUE(gone("only"));
}

TEST_F(FlowOverlays, AnEnormousShapeGetsOnlyWhatShows) {
  add("big", {0, 0}, {1e9, 1e9});
  select("big");
  const Descriptors d = over("big");
  // The bar, the frame and the editor's box; the handles (at the middles of
  // the sides) and the corner lie far off.
  EXPECT_EQ(tips(d), (kBar + QStringList{"", ""}));
  // The canvas of 1000 x 800 widened by 40 to the left and top and by 60 to the right and bottom.
  // The bar at (-20, -36) still counts as showing.
  for (const DisplayItem &item : d.items) EXPECT_TRUE(item.box.intersects(QRectF(-40, -40, 1100, 900)));
  ASSERT_EQ(d.widgets.size(), 1u);
  EXPECT_LE(d.widgets[0].box.width(), 1100);
  // The frame's dashes: only those in a window.
  const QRectF window(0, 0, 1000, 800);
  const QPainterPath dashes = ComponentHighlightPainter{1e9, 1e9, Qt::red, 4, 10, 5}.path(&window);
  // The lower bound shows that dashes are drawn at all, the upper one that their number follows
  // the window and not a side of 1e9.
  EXPECT_GT(dashes.elementCount(), 100);
  EXPECT_LT(dashes.elementCount(), 2000);
}

// ---- links --------------------------------------------------------------------------------

TEST_F(FlowOverlays, LabelsAndBarsOfFreeLinksSitAtTheirAnchors) {
  const QString h = freeLink({{0, 64}, {200, 64}}, "ab");
  Descriptors d = withLink(h);
  // An unselected link shows its label alone; the bar, editor, drag handle and corner come with
  // the selection.
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].box, QRectF(28, 32, 100, 26));
  policy.selectedLinkId = h;
  d = withLink(h);
  EXPECT_EQ(tips(d), (QStringList{"", "删除(Delete)", "复制(Ctrl+D)", "", "拖动", ""}));
  EXPECT_EQ(d.items[1].box.topLeft(), QPointF(68, 2));  // A - (20, 40), A = (88, 42)
  EXPECT_EQ(d.items[3].box, QRectF(28, 32, 100, 26));    // the editor over the label
  // 9 left of and 9 above the first point (0, 64), the spot by which the whole link is dragged.
  EXPECT_EQ(d.items[4].box.topLeft(), QPointF(-9, 55));
  EXPECT_EQ(d.items[5].cursor, Qt::SizeHorCursor);
  ASSERT_EQ(d.widgets.size(), 1u);
  EXPECT_EQ(d.widgets[0].kind, QStringLiteral("linkText"));
  EXPECT_EQ(d.widgets[0].box, QRectF(28, 32, 100, 26));

  // Each character moves the anchor of a sloped or level link 6 to the left.
  const double oneChar = FlowLinkWidgetsPolicy(policy).getLabelPosition("a", model().getLink(h)).x();
  EXPECT_EQ(policy.linkWidgets().getLabelPosition("ab", model().getLink(h)).x(), oneChar - 6);
}

TEST_F(FlowOverlays, ResizeCornersOfFreeLinksFollowTheirShape) {
  struct Case {
    QList<QPointF> points;
    Qt::CursorShape cursor;
    QList<QPointF> after;  // a drag by (10, 20)
  };
  // A vertical line changes only the y of its end and any other line of two points only its x.
  // With four points the dragged corner is the last one: the second point stays fixed, the first
  // follows in x and the third in y.
  const std::vector<Case> cases{
      {{{60, 0}, {60, 120}}, Qt::SizeVerCursor, {{60, 0}, {60, 140}}},
      {{{0, 0}, {60, 0}, {60, 60}, {0, 60}}, Qt::SizeFDiagCursor, {{10, 0}, {60, 0}, {60, 80}, {10, 80}}},
      {{{0, 0}, {100, 50}}, Qt::SizeHorCursor, {{0, 0}, {110, 50}}},
  };
  for (const Case &c : cases) {
    const QString id = freeLink(c.points);
    policy.selectedLinkId = id;
    const Descriptors d = withLink(id);
    ASSERT_FALSE(d.items.empty());
    const DisplayItem &corner = d.items.back();
    // The corner sits on the link's last point, whatever its shape.
    EXPECT_EQ(corner.box.center(), c.points.last());
    EXPECT_EQ(corner.cursor, c.cursor);
    drag(&corner, {10, 20});
    EXPECT_EQ(model().getLink(id).linkPoints, c.after);
  }
  // A vertical line: A at the view x of its second point plus 10.
  const QString v = freeLink({{60, 0}, {60, 120}});
  // The points' middle is at y 60 and the anchor 8 above it; x is 60 + 10.
  EXPECT_EQ(policy.linkWidgets().getLabelPosition({}, model().getLink(v)), QPointF(70, 52));
}

TEST_F(FlowOverlays, ASelectedComponentLinkHasEditorAndDeleteOnly) {
  add("a", {0, 0});
  add("b", {300, 0});
  const QString link = connect("a", "b");
  model().getLink(link).linkStyle.labelText = "yes";
  // A tap on the label selects the link.
  const Descriptors label = withLink(link);
  ASSERT_EQ(label.items.size(), 1u);
  ASSERT_TRUE(label.items[0].onTapUp);
  label.items[0].onTapUp({});
  EXPECT_EQ(policy.selectedLinkId, link);
  const Descriptors d = withLink(link);
  // The label, the delete button and the editor. There is no copy, drag handle or corner, since
  // the route depends on the two components.
  EXPECT_EQ(tips(d), (QStringList{"", "删除(Delete)", ""}));
  EXPECT_EQ(d.widgets.size(), 1u);
  press(find(d, "删除(Delete)"));
  EXPECT_TRUE(model().links().isEmpty());
  EXPECT_FALSE(policy.selectedLinkId);
  // Nothing is selected: Ctrl+D copies nothing.
  policy.handleKeyDown("D", true);
  // Still a and b: after the delete no selection is left for the shortcut to work on.
  EXPECT_EQ(model().components().size(), 2);
}

TEST_F(FlowOverlays, DegenerateLinks) {
  // Fewer than two points: nothing.
  const QString one = freeLink({{5, 5}, {6, 6}}, "x");
  // Cut to one point in the model itself, after the link was added with two.
  model().getLink(one).linkPoints = {{5, 5}};
  policy.selectedLinkId = one;
  EXPECT_TRUE(withLink(one).isEmpty());
  // All points on one spot: a label 40 wide and a frame of 4.
  const QString dot = freeLink({{50, 50}, {50, 50}}, "x");
  model().getLink(dot).showHighlight();
  // The link must not be selected and multiple selection must be on, so that only the label and
  // the frame are built.
  policy.selectedLinkId.reset();
  policy.isMultipleSelectionOn = true;
  const Descriptors d = withLink(dot);
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].box.width(), 40);
  EXPECT_EQ(d.items[1].box, QRectF(42, 40, 20, 20));  // (46, 44) 12 x 12 with the stroke margin
}

TEST_F(FlowOverlays, DeselectingALinkRebuildsIt) {
  const QString id = freeLink({{0, 0}, {100, 0}});
  const int notified = count(model().getLink(id), [&] {
    policy.showLinkOption(id);
    policy.hideLinkOption();
  });
  // One notification for showing the options and one for hiding them; without the second the link
  // would keep its bar on the canvas.
  EXPECT_EQ(notified, 2);
}

}  // namespace
