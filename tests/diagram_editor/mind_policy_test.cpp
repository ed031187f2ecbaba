// The mind map's policy set: selection, the canvas tap, the pinch, link
// gestures and the node bodies' text rule.
#include "diagram_test_util.h"

#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "mind_editor/data/default_mind_map.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture holding a mind map policy set bound to a real context and filled with the default map.
// Tests drive the policy directly, so no widget or pointer events are involved.
class MindPolicyTest : public ::testing::Test {
protected:
  MindPolicyTest() : context(policy) {
    policy.canvasWriter().state->setEditorType(QStringLiteral("MindMap"));
    policy.canvasWriter().model->deserializeDiagram(default_mind_map::build());
    // Installed after the map is loaded, so the list starts empty. "-" records a refresh made
    // while nothing was selected.
    policy.setRefreshCallback([this] { refreshes << policy.selectedComponentId().value_or(QStringLiteral("-")); });
  }
  CanvasModel &model() { return context.canvasModel(); }
  // Needs a map with at least one link, because first() may not be called on an empty list.
  QString linkId() { return model().links().keys().first(); }

  // Must stay above context, which takes it by reference: members are destroyed in reverse order,
  // so the context goes first.
  MindPolicySet policy;
  DiagramEditorContext context;
  QStringList refreshes;  // the selection at each page rebuild
};

TEST_F(MindPolicyTest, ANewSelectionPassesThroughNone) {
  policy.showComponentOption("111111");
  EXPECT_EQ(refreshes, QStringList{"111111"});
  // Replacing a selection clears it at once and refreshes; the new id arrives only while the event
  // loop runs, hence the wait below.
  policy.showComponentOption("222222");
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  EXPECT_TRUE(QTest::qWaitFor([&] { return policy.selectedComponentId().has_value(); }, 30000));
  EXPECT_EQ(refreshes, (QStringList{"111111", "-", "222222"}));

  // A selection made while one is pending wins.
  policy.showComponentOption("111111");
  // The call before this one has cleared 222222 and left 111111 pending. This one takes effect
  // without a wait and drops the pending id.
  policy.showComponentOption("222222");
  EXPECT_EQ(policy.selectedComponentId(), "222222");
  EXPECT_FALSE(policy.isSelectionPending());
}

TEST_F(MindPolicyTest, ACanvasTapDeselectsAndClearsHighlights) {
  policy.showComponentOption("111111");
  policy.highlightComponent("111111");
  policy.highlightComponent("222222");
  int linkNotes = 0;
  // No link was highlighted, yet the tap is expected to notify this one exactly once.
  const auto h = model().getLink(linkId()).addListener([&] { ++linkNotes; });
  policy.onCanvasTap();
  model().getLink(linkId()).removeListener(h);
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  for (const auto &c : model().components()) EXPECT_FALSE(c->dynamicData().isHighlightVisible()) << c->id.toStdString();
  EXPECT_EQ(linkNotes, 1);
}

TEST_F(MindPolicyTest, APinchIsHandedOnWhenOneFingerLifts) {
  QList<std::pair<double, QPointF>> applied;
  policy.setScaleAndPositionCallback([&](double s, QPointF o) { applied.append({s, o}); });
  // One finger: nothing.
  policy.onCanvasScaleStart({{10, 10}, {10, 10}, 1});
  policy.onCanvasScaleUpdate({{40, 10}, {40, 10}, 1.0, 1, 1, 0, {30, 0}, 1});
  policy.onCanvasScaleEnd({{}, 0, 0});
  EXPECT_TRUE(applied.isEmpty());
  EXPECT_EQ(policy.pinchOffset(), QPointF(0, 0));

  policy.onCanvasScaleStart({{100, 100}, {100, 100}, 2});
  policy.onCanvasScaleUpdate({{130, 90}, {130, 90}, 1.5, 1.5, 1.5, 0, {30, -10}, 2});
  // The NaN scale drops the whole update, so the scale stays 1.5 and the offset (30, -10).
  policy.onCanvasScaleUpdate({{1e9, 0}, {0, 0}, std::nan(""), 1, 1, 0, {}, 2});  // ignored
  policy.onCanvasScaleEnd({{}, 0, 0});  // both lifted at once: nothing yet
  EXPECT_TRUE(applied.isEmpty());
  EXPECT_EQ(policy.pinchScale(), 1.5);
  // The last field is the number of fingers still down. With one left, the gathered scale and
  // offset go to the callback once, then the pinch state resets.
  policy.onCanvasScaleEnd({{}, 0, 1});
  ASSERT_EQ(applied.size(), 1);
  EXPECT_EQ(applied[0].first, 1.5);
  EXPECT_EQ(applied[0].second, QPointF(30, -10));
  EXPECT_EQ(policy.pinchScale(), 1.0);
  EXPECT_EQ(policy.pinchOffset(), QPointF(0, 0));
  EXPECT_EQ(policy.pinchStartFocalPoint(), QPointF(0, 0));
}

TEST_F(MindPolicyTest, ADraggedLinkGoesBackWhereTheGeometryPutsIt) {
  LinkData &link = model().getLink(linkId());
  const QList<QPointF> laidOut = link.linkPoints;
  // A flat line from (0, 0) to (100, 0) makes the hits easy to work out: (300, 300) misses it,
  // while (50, 2) is 2 away and hits segment 1.
  link.updateLinkPoints({{0, 0}, {100, 0}});
  policy.onLinkScaleStart(linkId(), {{}, {300, 300}, 1});  // off the link
  EXPECT_FALSE(policy.linkSegmentIndex().has_value());
  EXPECT_EQ(link.linkPoints.size(), 2);
  policy.onLinkScaleStart(linkId(), {{}, {50, 2}, 1});
  EXPECT_EQ(policy.linkSegmentIndex(), 1);
  EXPECT_EQ(link.linkPoints, laidOut);
  model().getComponent("222222").position += QPointF(0, 50);
  // The update details are empty, so the new end point can only come from the moved component, not
  // from the pointer.
  policy.onLinkScaleUpdate(linkId(), {});
  EXPECT_EQ(link.linkPoints.last(), QPointF(793.5, 448));
}

TEST_F(MindPolicyTest, AnEmptyTextNodeGetsItsPlaceholder) {
  QSignalSpy quiet(&policy, &LayerPolicySet::recordChangedQuietly);
  ComponentData &root = model().getComponent("111111");
  struct Case {
    const char *type;
    bool drawn;
    QString text;
  };
  for (const Case &k : {Case{"text", true, "文本"}, Case{"round_rect", true, ""}, Case{"lane", false, ""},
                        Case{"bogus", false, ""}}) {
    SCOPED_TRACE(k.type);
    root.type = QString::fromLatin1(k.type);
    root.dynamicData().setText(QString());
    EXPECT_EQ(policy.showComponentBody(root).has_value(), k.drawn);
    EXPECT_EQ(root.dynamicData().text(), k.text);
  }
  // Four bodies were requested but one quiet change recorded: only the "text" case had its empty
  // text replaced.
  EXPECT_EQ(quiet.count(), 1);
  root.type = QStringLiteral("text");
  root.dynamicData().setText(QString());
  policy.showComponentBody(root);
  EXPECT_TRUE(policy.serialize().contains("\"文本\""));
}

}  // namespace
