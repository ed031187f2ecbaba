// The overlays of a highlighted node and the deferred actions behind them:
// what is shown for which node, "Add", "Brother", "Delete", the text and
// symbol writes and their width rules.
#include "mind_fixture.h"

#include "mind_editor/policy/node_text_size.h"

#include <QTest>

namespace {

// Reads the overlays as plain data: over() asks the policy for one node's descriptors, starting
// from an empty set, and the static helpers pick out button tips, widget kinds or a single button.
// No widget is built, so positions are compared in the same coordinates as the node's own
// position.
class MindOverlaysTest : public MindFixture {
protected:
  Descriptors over(const QString &id) { return policy.showCustomWidgetWithComponentDataOver({}, node(id)); }
  static QStringList tips(const Descriptors &d) {
    QStringList out;
    for (const auto &item : d.items)
      if (!item.tooltip.isEmpty()) out << item.tooltip;
    return out;
  }
  static QStringList kinds(const Descriptors &d) {
    QStringList out;
    for (const auto &w : d.widgets) out << w.kind;
    return out;
  }
  // The pointer leads into the descriptors passed in, so they must outlive its use. It is null
  // when no button has the tip.
  static const DisplayItem *item(const Descriptors &d, const QString &tip) {
    for (const auto &i : d.items)
      if (i.tooltip == tip) return &i;
    return nullptr;
  }
  // Expected widths are computed with the node_text functions instead of fixed numbers, because
  // text widths depend on the fonts of the machine running the tests.
  static double fitting(const QString &text, double size, bool bold) {
    return node_text::fittingWidth(node_text::boundingTextSize(text, size, bold).width());
  }
};

TEST_F(MindOverlaysTest, WhatAHighlightedNodeShows) {
  EXPECT_TRUE(over(kRoot).isEmpty());
  policy.highlightComponent(kRoot);
  Descriptors r = over(kRoot);
  // The root has a child here but still gets no fold button, nor those for deleting, copying or
  // symbols.
  EXPECT_EQ(tips(r), QStringList{"添加子主题"});
  EXPECT_EQ(kinds(r), (QStringList{MindPolicySet::kTextKind, MindPolicySet::kCornerKind}));
  EXPECT_EQ(r.widgets[0].box, QRectF(root().position, root().size));

  policy.highlightComponent(kBranch);
  // The branch has no children yet, so the fold button is absent; it appears once add() has given
  // it one.
  EXPECT_EQ(tips(over(kBranch)), (QStringList{"删除(delete)", "复制", "符号标记", "添加子主题"}));
  const QString sub = add(kBranch);
  Descriptors b = over(kBranch);
  EXPECT_EQ(tips(b), (QStringList{"删除(delete)", "复制", "符号标记", "添加子主题", "收起子主题"}));
  const QPointF p = node(kBranch).position;
  EXPECT_EQ(item(b, "删除(delete)")->box.topLeft(), p + QPointF(-20, -36));
  // The buttons above the node stand 38 apart, starting 20 left of it. The symbol button is third,
  // so its x offset is -20 + 76 = 56.
  EXPECT_EQ(item(b, "符号标记")->box.topLeft(), p + QPointF(-20 + 2 * 38, -36));
  policy.closeComponentChildren(kBranch);
  EXPECT_TRUE(tips(over(kBranch)).contains("展开子主题"));

  // The add and fold buttons by the node's direction.
  struct Case {
    const char *direction;
    QPointF add, fold;
  };
  ComponentData &n = node(kBranch);
  const double w = n.size.width(), h = n.size.height();
  // Both buttons sit on the side the map grows towards, the fold button farther out than the add
  // button. For a node 45 high pointing right, their tops lie 10.5 and 13.5 below the node's top.
  for (const Case &c : {Case{"right", {w + 2, h / 2 - 12}, {w + 26, h / 2 - 9}},
                        Case{"left", {-28, h / 2 - 12}, {-45, h / 2 - 9}},
                        Case{"down", {w / 2 - 12, h + 2}, {w / 2 - 9, h + 26}}}) {
    n.direction = QString::fromLatin1(c.direction);
    const Descriptors d = over(kBranch);
    EXPECT_EQ(item(d, "添加子主题")->box.topLeft(), n.position + c.add) << c.direction;
    // The branch is still folded from the step above, so the button carries the unfolding tip;
    // with the other tip item() would return null.
    EXPECT_EQ(item(d, "展开子主题")->box.topLeft(), n.position + c.fold) << c.direction;
  }
  (void)sub;
}

TEST_F(MindOverlaysTest, AddSelectsANewChildOfAnUnfoldedNode) {
  // The delay is static and outlives this test, so it is set back to 100 at the end. Zero only
  // shortens the wait; the action still needs the event loop.
  MindPolicySet::modifyDelay = 0;
  const QString sub = add(kBranch);
  add(sub);
  policy.closeComponentChildren(kBranch);
  policy.highlightComponent(kBranch);
  policy.modifyComp(kBranch, QStringLiteral("Add"));
  // The wait ends as soon as the child is listed, and nothing waits again after it. Unfolding,
  // highlight, selection and layout must therefore be done in the same deferred step as the
  // adding.
  ASSERT_TRUE(QTest::qWaitFor([&] { return node(kBranch).childrenIds.size() == 2; }, 30000));
  const QString added = node(kBranch).childrenIds.last();
  for (const auto &c : model().components()) EXPECT_EQ(c->isShow, 1) << c->id.toStdString();
  EXPECT_EQ(highlighted(), QStringList{added});
  EXPECT_EQ(policy.selectedComponentId(), added);
  // Laid out: the new child lies right of its parent.
  EXPECT_GT(node(added).position.x(), node(kBranch).position.x() + node(kBranch).size.width());
  MindPolicySet::modifyDelay = 100;
}

TEST_F(MindOverlaysTest, BrotherAndDeleteSkipTheRootAndNodesGone) {
  const QString sub = add(kBranch);
  const QString second = add(kBranch);
  // A sibling is appended after all siblings.
  policy.modifyNow(sub, QStringLiteral("Brother"));
  ASSERT_EQ(node(kBranch).childrenIds.size(), 3);
  EXPECT_EQ(node(kBranch).childrenIds.mid(0, 2), (QStringList{sub, second}));
  const qsizetype nodes = model().components().size();
  policy.modifyNow(kRoot, QStringLiteral("Brother"));
  policy.modifyNow(kRoot, QStringLiteral("Delete"));
  policy.modifyNow(kBranch, QStringLiteral("Other"));
  // One count covers three calls without effect: the root can neither get a sibling nor be
  // deleted, and an unknown action name is ignored.
  EXPECT_EQ(model().components().size(), nodes);
  // A node whose parent is absent gets no sibling.
  node(second).parentId = QStringLiteral("absent");
  policy.modifyNow(second, QStringLiteral("Brother"));
  EXPECT_EQ(model().components().size(), nodes);

  // Delete pressed twice: the second finds nothing.
  MindPolicySet::modifyDelay = 0;
  policy.showComponentOption(kBranch);
  policy.modifyComp(kBranch, QStringLiteral("Delete"));
  policy.modifyComp(kBranch, QStringLiteral("Delete"));
  // Only the root remains. The second child goes too, although its parent id was changed to an
  // absent one above: it is still in the branch's child list, and the deletion follows that list.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model().components().size() == 1; }, 30000));
  EXPECT_FALSE(policy.selectedComponentId().has_value());
  EXPECT_TRUE(model().links().isEmpty());
  EXPECT_TRUE(root().childrenIds.isEmpty());
  MindPolicySet::modifyDelay = 100;
}

TEST_F(MindOverlaysTest, TypingWidensTheNodeNeverBelowItsMinimum) {
  const QString b = add(kRoot);  // 110 wide, minimum 60
  policy.setNodeText(b, QStringLiteral("ab"));
  EXPECT_EQ(rec(b).text(), "ab");
  // The text needs less than the minimum of 60, and then the width is left as it was, at 110. It
  // is not cut down to 60.
  EXPECT_EQ(node(b).size.width(), 110);
  policy.setNodeText(b, QString());
  EXPECT_EQ(node(b).size.width(), 110);

  const QString wide = QStringLiteral("一个相当长的分支主题名字");
  policy.setNodeText(b, wide);
  const double w = fitting(wide, 16, false);
  EXPECT_DOUBLE_EQ(node(b).size.width(), w);
  // Laid out again: its column moved with the new width (the root side).
  const QString child = add(b);
  // One more character makes the node wider, so the child's x is right only if setNodeText() also
  // lays the map out. The gap between the two columns is 66.
  policy.setNodeText(b, wide + QStringLiteral("和"));
  EXPECT_DOUBLE_EQ(node(child).position.x(), node(b).position.x() + node(b).size.width() + 66);

  // Narrower texts shrink it down to the last width still at or above the minimum.
  policy.setNodeText(b, QStringLiteral("一二三"));
  const double w3 = fitting(QStringLiteral("一二三"), 16, false);
  // A precondition on the font: were three characters narrower than 60, the width would not follow
  // them and the next check would compare the wrong case.
  ASSERT_GE(w3, 60);
  EXPECT_DOUBLE_EQ(node(b).size.width(), w3);
  policy.setNodeText(b, QStringLiteral("一"));
  // One character fits in less than 60, so this change is skipped and the width of the three
  // characters stays.
  EXPECT_DOUBLE_EQ(node(b).size.width(), w3);

  // A huge paste is measured once and the node takes its width.
  const QString huge(100000, u'长');
  policy.setNodeText(b, huge);
  EXPECT_DOUBLE_EQ(node(b).size.width(), fitting(huge, 16, false));
}

TEST_F(MindOverlaysTest, ASymbolGoesInFrontAndClosesThePanel) {
  policy.highlightComponent(kBranch);
  policy.toggleEmojiPanel(kBranch);
  ASSERT_TRUE(policy.isEmojiPanelOpen());
  // The offset of 56 is that of the symbol button, so the panel opens in line with its left edge,
  // 66 below the node's top.
  EXPECT_EQ(policy.emojiPanelPosition(), node(kBranch).position + QPointF(56, 66));
  Descriptors d = over(kBranch);
  EXPECT_TRUE(std::any_of(d.widgets.begin(), d.widgets.end(),
                          [](const WidgetRequest &r) { return r.kind == MindPolicySet::kEmojiKind; }));
  const QPointF rootAt = root().position;
  policy.putSymbol(kBranch, QStringLiteral("🔔"));
  EXPECT_EQ(rec(kBranch).text(), "🔔分支主题");
  // The glyph's width varies by font, so the expected width is the larger of the fitting one and
  // the node's minimum.
  EXPECT_DOUBLE_EQ(node(kBranch).size.width(),
                   std::max(fitting(QStringLiteral("🔔分支主题"), 16, false), node(kBranch).minSize.width()));
  EXPECT_FALSE(policy.isEmojiPanelOpen());
  EXPECT_TRUE(highlighted().isEmpty());
  EXPECT_EQ(root().position, rootAt);

  // A pick that would go below the minimum changes the text only.
  node(kBranch).updateSize(QSizeF(300, 45), QSizeF(300, 45));
  policy.putSymbol(kBranch, QStringLiteral("⭐"));
  EXPECT_EQ(rec(kBranch).text(), "⭐🔔分支主题");
  EXPECT_EQ(node(kBranch).size.width(), 300);
  // For a node gone, nothing but the panel's flag.
  policy.putSymbol(QStringLiteral("absent"), QStringLiteral("⭐"));
  // No expectation follows these two calls; they only have to return for an id the map does not
  // hold.
  policy.closeCallBack(QStringLiteral("absent"));
}

TEST_F(MindOverlaysTest, CopyAndFoldButtonsAndTheCorner) {
  const QString sub = add(kBranch);
  policy.highlightComponent(kBranch);
  policy.copyNode(kBranch);
  ASSERT_EQ(root().childrenIds.size(), 2);
  const QString copy = root().childrenIds.last();
  // Unlike duplicate() alone, the copy button's action also moves highlight and selection from the
  // original to the copy.
  EXPECT_EQ(highlighted(), QStringList{copy});
  EXPECT_EQ(policy.selectedComponentId(), copy);

  policy.toggleChildren(kBranch);
  EXPECT_EQ(node(sub).isShow, 0);
  policy.toggleChildren(kBranch);
  EXPECT_EQ(node(sub).isShow, 1);

  const double w = node(kBranch).size.width();
  // The second argument is a change in width, not a new width. A change that would end below the
  // minimum is refused as a whole, so -500 leaves the earlier + 30 in place instead of stopping at
  // the minimum.
  policy.resizeNodeWidth(kBranch, 30);
  EXPECT_EQ(node(kBranch).size.width(), w + 30);
  policy.resizeNodeWidth(kBranch, -500);  // below the minimum: refused
  EXPECT_EQ(node(kBranch).size.width(), w + 30);
  EXPECT_EQ(node(kBranch).size.height(), 45);
}

}  // namespace
