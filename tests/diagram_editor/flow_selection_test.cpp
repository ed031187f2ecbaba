// The flowchart's selection model: highlights, the option state, multiple
// selection, copies, removal and the keys, over a layer in a fresh context.
#include "diagram_test_util.h"

#include "canvas_fixture.h"

#include <QTest>
#include <QTimer>

namespace {

// Tests act through the policy's own calls and its key handler, then read the outcome back from
// the model and the policy, so they check what the keys do and not how.
class FlowSelection : public CanvasFixture {
protected:
  // The counter has its initial zero before this body runs, and the callback does nothing but
  // count; a test can then see that a key asked for a refresh.
  FlowSelection() { policy.setRefreshCallback([this] { ++refreshes; }); }
  bool highlighted(const QString &id) { return model().getComponent(id).dynamicData().isHighlightVisible(); }
  // Sets the type after the component is in the model, through the returned reference, so callers
  // can go on changing the stored record itself.
  ComponentData &addTyped(const QString &id, QPointF pos, const QString &type) {
    ComponentData &c = add(id, pos);
    c.type = type;
    return c;
  }
  QString freeLink(QList<QPointF> points) { return mw().addFreeLink(std::move(points), style()); }
  // The one component that is not among `old`.
  ComponentData *newComponent(const QStringList &old) {
    // Returns the first match, so `old` must name every earlier component; one left out could be
    // taken for the copy. Null means that nothing was added.
    for (const auto &c : model().components())
      if (!old.contains(c->id)) return c.get();
    return nullptr;
  }
  int refreshes = 0;
};

// On a layer of many shapes as on a small one, a tap leaves only the tapped
// shape highlighted, and a tap on the empty canvas none; highlights shown
// by taps, selections and the rubber band go with them.
TEST_F(FlowSelection, ATapHidesTheHighlightsOfSmallAndLargeLayers) {
  // The same steps run on both sizes, so hiding highlights must not depend on how many components
  // the layer holds.
  for (const int shapes : {3, 6000}) {
    SCOPED_TRACE(shapes);
    mw().removeAllComponents();
    // Fifty shapes to a row: s51 lies in column 1 of row 1, at (120, 80).
    for (int i = 0; i < shapes; ++i) add(QStringLiteral("s%1").arg(i), {(i % 50) * 120.0, (i / 50) * 80.0});
    policy.onComponentTapUp(QStringLiteral("s0"), {}, 0xFF000000);
    // Highlighted by a direct call without a tap, so the next tap must also hide highlights that
    // no tap has shown.
    policy.highlightComponent(QStringLiteral("s1"));
    policy.onComponentTapUp(QStringLiteral("s2"), {}, 0xFF000000);
    EXPECT_FALSE(highlighted("s0"));
    EXPECT_FALSE(highlighted("s1"));
    EXPECT_TRUE(highlighted("s2"));
    policy.onCanvasTap();
    EXPECT_FALSE(highlighted("s2"));
  }
}

TEST_F(FlowSelection, CtrlDCopiesTheSelectedComponentInFrontOrLaneBehind) {
  for (const QString type : {"rect", "lane", "lane_horizontal", "lane_life"}) {
    SCOPED_TRACE(type.toStdString());
    // Clears the last round's shapes and copy, so the ids are free again and the copy is the one
    // component beside "a" and "other".
    mw().removeAllComponents();
    addTyped("a", {100, 100}, type);
    add("other", {400, 400}, {100, 60}, 5);
    policy.highlightComponent("a");
    policy.setSelectedComponentId(QStringLiteral("a"));
    policy.handleKeyDown(QStringLiteral("D"), true);
    ComponentData *copy = newComponent({"a", "other"});
    ASSERT_NE(copy, nullptr);
    // The copy is moved by 30 both ways: (100, 100) becomes (130, 130).
    EXPECT_EQ(copy->position, QPointF(130, 130));
    EXPECT_EQ(copy->type, type);
    // The copy of a rect must lie above the 5 given to "other", while each lane type goes below 0,
    // behind the shapes.
    if (type == QLatin1String("rect")) EXPECT_GT(copy->zOrder, 5);
    else EXPECT_LT(copy->zOrder, 0);
    EXPECT_FALSE(policy.selectedComponentId().has_value());
    EXPECT_FALSE(highlighted("a"));
    EXPECT_FALSE(copy->dynamicData().isHighlightVisible());
  }
}

TEST_F(FlowSelection, CtrlDWithNothingOrAComponentLinkSelectedChangesNothing) {
  add("a", {0, 0});
  add("b", {300, 0});
  const QString link = connect("a", "b");
  // Both key presses are compared with this one text, so a change made by the first would show as
  // well.
  const QString before = policy.serialize();
  policy.handleKeyDown(QStringLiteral("D"), true);
  policy.selectedLinkId = link;
  policy.handleKeyDown(QStringLiteral("D"), true);
  EXPECT_EQ(policy.serialize(), before);
}

TEST_F(FlowSelection, CtrlDOnAFreeLinkMakesASolidCopyWithArrowSizesFive) {
  LinkStyle s = style();
  s.lineType = LineType::dashed;
  // Both sizes start at 3.0, so the 5.0 found in the copy cannot have been carried over from the
  // original.
  s.arrowSize = s.backArrowSize = 3.0;
  s.labelText = QStringLiteral("x");
  const QString id = mw().addFreeLink({{0, 0}, {50, 10}}, s);
  policy.selectedLinkId = id;
  policy.handleKeyDown(QStringLiteral("D"), true);
  ASSERT_EQ(model().links().size(), 2);
  for (const auto &l : model().links()) {
    // The copy's id is not known here, so the original is skipped; the size check above leaves
    // exactly one link to examine.
    if (l->id == id) continue;
    EXPECT_EQ(l->linkPoints, (QList<QPointF>{{30, 30}, {80, 40}}));
    EXPECT_EQ(l->linkStyle.lineType, LineType::solid);
    EXPECT_EQ(l->linkStyle.arrowSize, 5.0);
    EXPECT_EQ(l->linkStyle.labelText, QStringLiteral("x"));
  }
  EXPECT_FALSE(policy.selectedLinkId.has_value());
}

TEST_F(FlowSelection, CtrlDOnAMultipleSelectionRelinksTheCopiesAndSkipsWhatIsGone) {
  add("a", {0, 0});
  add("b", {300, 0});
  add("c", {600, 0});
  // Named ends let the checks below tell whether the copied link keeps them: "bottom" at its start
  // and "top" at its end.
  const QString ab = connect("a", "b", QStringLiteral("bottom"), QStringLiteral("top"));
  connect("b", "c");  // c is not a member: its link is not copied
  policy.isMultipleSelectionOn = true;
  // "gone" and "goneLink" name nothing in the model; copying must pass over them and leave two new
  // members.
  policy.multipleSelectedComponentIds = {"a", "b", "gone"};
  policy.multipleSelectedLinkIds = {"goneLink"};
  policy.highlightComponent("a");
  policy.handleKeyDown(QStringLiteral("D"), true);
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  ASSERT_EQ(policy.multipleSelectedComponentIds.size(), 2);
  EXPECT_TRUE(policy.multipleSelectedLinkIds.isEmpty());
  EXPECT_FALSE(highlighted("a"));
  // New ids follow the order of the old members, so the first is the copy of "a"; its position,
  // (0, 0) moved by 30, confirms it.
  const QString na = policy.multipleSelectedComponentIds[0], nb = policy.multipleSelectedComponentIds[1];
  EXPECT_EQ(model().getComponent(na).position, QPointF(30, 30));
  EXPECT_TRUE(highlighted(na));
  ASSERT_EQ(model().getComponent(na).connections.size(), 1u);
  LinkData &copy = model().getLink(model().getComponent(na).connections[0].connectionId());
  EXPECT_EQ(copy.targetComponentId, nb);
  EXPECT_EQ(copy.startPoint, QStringLiteral("bottom"));
  EXPECT_EQ(copy.endPoint, QStringLiteral("top"));
  // Widening the copy's line to 9 must leave the original at 1.5, which shows that the two links
  // do not share one style.
  LinkStyle changed = copy.linkStyle;
  changed.lineWidth = 9;
  copy.updateLinkStyle(changed);
  EXPECT_EQ(model().getLink(ab).linkStyle.lineWidth, 1.5);
  // The two original links and the one copy; a copied b-c link would make four.
  EXPECT_EQ(model().links().size(), 3);
}

TEST_F(FlowSelection, CtrlATogglesSelectAllOnlyWithoutASelection) {
  add("a", {0, 0});
  add("b", {300, 0});
  connect("a", "b");
  const QString free = freeLink({{0, 200}, {50, 200}});
  policy.setSelectedComponentId(QStringLiteral("a"));
  policy.handleKeyDown(QStringLiteral("A"), true);
  EXPECT_FALSE(policy.isMultipleSelectionOn);
  policy.setSelectedComponentId(std::nullopt);
  policy.handleKeyDown(QStringLiteral("A"), true);
  EXPECT_TRUE(policy.isMultipleSelectionOn);
  // The order in which select-all lists the members is not fixed by this test, so a sorted list is
  // compared.
  QStringList members = policy.multipleSelectedComponentIds;
  members.sort();
  EXPECT_EQ(members, (QStringList{"a", "b"}));
  // Only the free link becomes a member; the link between "a" and "b" is not listed.
  EXPECT_EQ(policy.multipleSelectedLinkIds, QStringList{free});
  EXPECT_TRUE(highlighted("a") && highlighted("b") && model().getLink(free).isHighlightVisible);
  policy.handleKeyDown(QStringLiteral("A"), true);
  EXPECT_FALSE(policy.isMultipleSelectionOn);
  EXPECT_FALSE(highlighted("a") || model().getLink(free).isHighlightVisible);
  // A lower bound, so further refreshes do not break the test.
  EXPECT_GE(refreshes, 2);
}

TEST_F(FlowSelection, DeleteRemovesMembersWithTheirLinksAndSkipsGoneIds) {
  add("a", {0, 0});
  add("b", {300, 0});
  add("c", {600, 0});
  connect("a", "b");
  const QString free = freeLink({{0, 200}, {50, 200}});
  // A single selection is not removed.
  policy.setSelectedComponentId(QStringLiteral("c"));
  policy.handleKeyDown(QStringLiteral("Delete"), false);
  EXPECT_EQ(model().components().size(), 3);
  policy.isMultipleSelectionOn = true;
  policy.multipleSelectedComponentIds = {"a", "gone"};
  policy.multipleSelectedLinkIds = {free, "goneLink"};
  policy.handleKeyDown(QStringLiteral("Backspace"), false);
  EXPECT_EQ(model().components().keys().size(), 2);
  EXPECT_FALSE(model().components().contains("a"));
  // The a-b link goes with "a" although it was not listed, and the free link goes as a member.
  EXPECT_TRUE(model().links().isEmpty());
  EXPECT_FALSE(policy.isMultipleSelectionOn);
}

TEST_F(FlowSelection, EscapeEndsMultipleSelectionAndCtrlFlagFollowsTheKeys) {
  add("a", {0, 0});
  policy.isMultipleSelectionOn = true;
  policy.multipleSelectedComponentIds = {"a"};
  policy.highlightComponent("a");
  policy.handleKeyDown(QStringLiteral("Escape"), false);
  EXPECT_FALSE(policy.isMultipleSelectionOn);
  EXPECT_FALSE(highlighted("a"));
  policy.handleKeyDown(QStringLiteral("Control"), true);
  EXPECT_TRUE(policy.canvasReader().state->isCtrlPress());
  // The argument tells whether Ctrl is still held: true keeps the flag when some other key is let
  // go, false clears it.
  policy.handleKeyUp(true);
  EXPECT_TRUE(policy.canvasReader().state->isCtrlPress());
  policy.handleKeyUp(false);
  EXPECT_FALSE(policy.canvasReader().state->isCtrlPress());
  policy.handleKeyDown(QStringLiteral("Control"), true);
  policy.releaseCtrl();
  EXPECT_FALSE(policy.canvasReader().state->isCtrlPress());
}

TEST_F(FlowSelection, ASecondOptionComesBackLaterAndNotForAGoneComponent) {
  // The delay is static and outlives this test, so the last line sets it to 100 again. The checks
  // in between are EXPECT, which carry on after a failure and still reach that line.
  FlowPolicySet::optionDelay = 10;
  add("a", {0, 0});
  add("b", {300, 0});
  policy.showComponentOption("a");
  EXPECT_EQ(policy.selectedComponentId(), QStringLiteral("a"));
  // With "a" selected, asking for "b" first clears the selection; "b" is selected only once the
  // delay has run in the event loop.
  policy.showComponentOption("b");
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  EXPECT_TRUE(QTest::qWaitFor([&] { return policy.selectedComponentId().has_value(); }, 30000));
  EXPECT_EQ(policy.selectedComponentId(), QStringLiteral("b"));
  // The component goes within the delay: nothing is selected afterwards.
  policy.showComponentOption("a");
  mw().removeComponent("a");
  bool timerRan = false;
  // At 50 ms this fires well after the 10 ms option delay, so a late selection would have shown by
  // the time the wait ends.
  QTimer::singleShot(50, [&] { timerRan = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 30000));
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  FlowPolicySet::optionDelay = 100;
}

TEST_F(FlowSelection, ALinkOptionTakesTheComponentsHighlightButNotItsSelection) {
  add("a", {0, 0});
  const QString free = freeLink({{0, 200}, {50, 200}});
  policy.showComponentOption("a");
  policy.highlightComponent("a");
  policy.showLinkOption(free);
  EXPECT_EQ(policy.selectedLinkId, free);
  // The component stays selected although its highlight is gone, so the two must not be taken for
  // one state.
  EXPECT_EQ(policy.selectedComponentId(), QStringLiteral("a"));
  EXPECT_FALSE(highlighted("a"));
}

}  // namespace
