// Making, copying, folding and restyling mind-map nodes through the policy set.
#include "mind_fixture.h"

#include "mind_editor/policy/mind_palette.h"

namespace {

using MindEditingTest = MindFixture;

// Colours come from a table of ten pairs, indexed by the root's child count before the new branch
// is linked in, modulo ten. The default map already holds one branch, so the first addition takes
// pair 1 (0xFFFF5722), the ninth pair 9, and the tenth, made at count 10, wraps to pair 0, the
// default branch's own 0xFFFC312A.
TEST_F(MindEditingTest, NewBranchesCycleThroughThePaletteByTheRootsChildCount) {
  // The default map has one branch (pair 0); the next ones take pairs 1, 2, ...
  const QList<QRgb> expected{0xFFFF5722, 0xFFF0D23D, 0xFF019F68, 0xFF4769FD, 0xFF673AB7,
                             0xFF009688, 0xFF795548, 0xFF607D8B, 0xFFE91E63, 0xFFFC312A};
  QStringList added;
  for (QRgb colour : expected) {
    const QString id = add(kRoot);
    added << id;
    const ComponentData &c = node(id);
    EXPECT_EQ(rec(id).color(), colour);
    EXPECT_EQ(rec(id).borderColor(), colour);
    EXPECT_EQ(rec(id).lineColor(), colour);
    EXPECT_EQ(rec(id).textColor(), 0xFFFFFFFFu);
    EXPECT_EQ(c.leve, 2);
    EXPECT_EQ(c.size, QSizeF(110, 44));
    EXPECT_EQ(c.minSize, QSizeF(60, 44));
    EXPECT_EQ(rec(id).text(), "分支主题");
    EXPECT_EQ(rec(id).textSize(), 16.0);
    EXPECT_EQ(rec(id).borderWidth(), 2.0);
    EXPECT_EQ(rec(id).theme(), "color");
    EXPECT_EQ(c.parentId, kRoot);
    ASSERT_NE(linkTo(id), nullptr);
    EXPECT_EQ(linkTo(id)->sourceComponentId, kRoot);
    EXPECT_EQ(linkTo(id)->linkStyle.lineWidth, 3.0);
    EXPECT_EQ(linkTo(id)->linkStyle.color, colour);
  }
  EXPECT_EQ(root().childrenIds.size(), 11);
  EXPECT_EQ(root().childrenIds.last(), added.last());

  // After a branch goes, the count picks the colour: two branches can share one.
  policy.modifyNow(added[3], QStringLiteral("Delete"));
  // Eleven children less the deleted one leaves 10, and 10 modulo 10 is pair 0 again, although the
  // default branch and the last added one already wear it. The freed colour of added[3] is not
  // handed out again.
  EXPECT_EQ(rec(add(kRoot)).color(), 0xFFFC312A);
}

// The theme is written on the root only; each new branch copies it and takes its four colours from
// it. The branch's child and line colours then pass down to deeper levels, while link width falls
// with the level of the link's target: 3.0 at level 2, 2.0 at level 3, 1.5 at level 4.
TEST_F(MindEditingTest, BranchesOfDarkAndBlueRootsAndSubTopics) {
  struct Case {
    const char *theme;
    QRgb fill, text, child, line;
  };
  for (const Case &c : {Case{"dark", 0xFFD6D6D6, 0xFF303030, 0xFFF3F3F3, 0xFF9E9E9E},
                        Case{"blue", 0xFF4769FD, 0xFFFFFFFF, 0xFFE3E7FD, 0xFF4769FD}}) {
    root().theme = QString::fromLatin1(c.theme);
    const QString branch = add(kRoot);
    EXPECT_EQ(rec(branch).color(), c.fill) << c.theme;
    EXPECT_EQ(rec(branch).textColor(), c.text) << c.theme;
    EXPECT_EQ(rec(branch).childColor(), c.child) << c.theme;
    EXPECT_EQ(rec(branch).lineColor(), c.line) << c.theme;
    EXPECT_EQ(node(branch).theme, QString::fromLatin1(c.theme));

    // A sub-topic takes its parent's child and line colours.
    const QString sub = add(branch);
    EXPECT_EQ(rec(sub).color(), c.child);
    EXPECT_EQ(rec(sub).borderColor(), c.child);
    EXPECT_EQ(rec(sub).textColor(), 0xFF303030u);
    EXPECT_EQ(node(sub).size, QSizeF(70, 30));
    EXPECT_EQ(node(sub).leve, 3);
    EXPECT_EQ(rec(sub).text(), "子主题");
    EXPECT_EQ(linkTo(sub)->linkStyle.lineWidth, 2.0);
    // One deeper: linked with width 1.5 in the sub-topic's line colour.
    const QString leaf = add(sub);
    // The leaf's fill equals the sub-topic's own, so the child colour is handed on unchanged from
    // level 3 to level 4 rather than derived again.
    EXPECT_EQ(rec(leaf).color(), c.child);
    EXPECT_EQ(linkTo(leaf)->linkStyle.lineWidth, 1.5);
    EXPECT_EQ(linkTo(leaf)->linkStyle.color, c.line);
  }
}

TEST_F(MindEditingTest, ACopyIsChildlessAndLastAmongItsSiblings) {
  const QString second = add(kRoot);
  add(kBranch);
  add(kBranch);
  rec(kBranch).setText(QStringLiteral("计划"));
  const QString copy = policy.duplicate(node(kBranch));
  EXPECT_TRUE(node(copy).childrenIds.isEmpty());
  EXPECT_EQ(root().childrenIds, (QStringList{kBranch, second, copy}));
  EXPECT_EQ(rec(copy).text(), "计划");
  EXPECT_EQ(rec(copy).color(), rec(kBranch).color());
  EXPECT_EQ(node(copy).size, node(kBranch).size);
  EXPECT_EQ(node(copy).theme, "color");
  // Read straight after the call, so this is the place duplicate() itself gives: one node height
  // plus a gap of 32 below the original.
  EXPECT_EQ(node(copy).position, node(kBranch).position + QPointF(0, node(kBranch).size.height() + 32));
  EXPECT_EQ(linkTo(copy)->linkStyle.lineWidth, 3.0);
  // The link follows the copied node's colour. By the root's child count of 2, a newly added
  // branch would have got 0xFFF0D23D instead.
  EXPECT_EQ(linkTo(copy)->linkStyle.color, 0xFFFC312Au);

  // A copy of a node whose parent is absent gets no link.
  node(second).parentId = QStringLiteral("gone");
  const QString orphan = policy.duplicate(node(second));
  EXPECT_EQ(linkTo(orphan), nullptr);
}

TEST_F(MindEditingTest, UnfoldingShowsTheWholeSubtreeAgain) {
  const QString sub = add(kBranch);
  const QString leaf = add(sub);
  const QString deeper = add(leaf);
  // This inner fold is made first, so that the later unfolding of the branch has an older closed
  // state below it to override.
  policy.closeComponentChildren(leaf);
  EXPECT_EQ(node(deeper).isShow, 0);
  policy.closeComponentChildren(kBranch);
  for (const QString &id : {sub, leaf, deeper}) EXPECT_EQ(node(id).isShow, 0);
  EXPECT_FALSE(rec(kBranch).isChildrenOpen());
  policy.openComponentChildren(kBranch);
  for (const QString &id : {sub, leaf, deeper}) {
    EXPECT_EQ(node(id).isShow, 1);
    // The leaf was closed on its own before the branch was, yet it comes back open: unfolding
    // resets the open flag of every descendant and does not restore earlier folds.
    EXPECT_TRUE(rec(id).isChildrenOpen());
  }
  EXPECT_EQ(node(kBranch).isShow, 1);
}

TEST_F(MindEditingTest, DamagedMapsEndEveryWalk) {
  const QString a = add(kBranch);
  const QString b = add(a);
  // A cycle, a repeated id and an absent child.
  node(b).childrenIds << a << a << QStringLiteral("absent");
  policy.closeComponentChildren(a);
  EXPECT_EQ(node(b).isShow, 0);
  policy.openComponentChildren(a);
  EXPECT_EQ(node(b).isShow, 1);

  struct Case {
    QStringList list;
    QString id;
    bool contains;
  };
  // The search looks at the listed ids and everything below them. From the branch it reaches b by
  // way of a; from a it goes round the cycle, finds no root and still ends with false.
  for (const Case &c : {Case{{kBranch}, b, true}, Case{{a}, kRoot, false}, Case{{b}, a, true},
                        Case{{QStringLiteral("absent")}, a, false}, Case{{}, a, false}}) {
    EXPECT_EQ(policy.isChildContains(c.list, c.id), c.contains) << c.list.join(',').toStdString() << " " << c.id.toStdString();
  }
  policy.updateLevel(node(a), root());  // ends
  EXPECT_EQ(node(a).leve, 2);
  // Level 3 is a's 2 plus one. Coming back to a through b's list must not raise a to 4, which the
  // check on a above would show.
  EXPECT_EQ(node(b).leve, 3);
}

TEST_F(MindEditingTest, ADeepNodeMovedUnderTheRootBecomesABranch) {
  const QString sub = add(kBranch);
  const QString leaf = add(sub);
  const QString leafChild = add(leaf);
  node(leaf).updateSize(QSizeF(150, 30), QSizeF(40, 30));
  node(leafChild).updateSize(QSizeF(90, 30), QSizeF(40, 30));
  // The move is made by hand on both child lists and the parent id before updateLevel() runs. The
  // order matters for the colour: the node is already counted among the root's children, so count
  // 2 picks pair 2, 0xFFF0D23D; called before the append, count 1 would pick 0xFFFF5722.
  node(sub).childrenIds.removeAll(leaf);
  root().childrenIds << leaf;  // the root now has 2 children
  node(leaf).parentId = kRoot;
  policy.updateLevel(node(leaf), root());
  EXPECT_EQ(node(leaf).leve, 2);
  // Only the height changes to that of a branch. The width of 150 is kept since it already exceeds
  // a new branch's 110.
  EXPECT_EQ(node(leaf).size, QSizeF(150, 44));
  EXPECT_EQ(node(leaf).minSize, QSizeF(60, 44));
  EXPECT_EQ(rec(leaf).color(), 0xFFF0D23Du);
  EXPECT_EQ(rec(leaf).textSize(), 16.0);
  EXPECT_EQ(rec(leaf).text(), "子主题");
  // Its child: level 3, the branch's child colour, size kept.
  EXPECT_EQ(node(leafChild).leve, 3);
  EXPECT_EQ(rec(leafChild).color(), 0xFFFBF2D6u);
  EXPECT_EQ(node(leafChild).size, QSizeF(90, 30));
  // The link out of the moved node is restyled too: its colour is the new branch's line colour and
  // its width that of a level 3 target.
  const LinkData *out = linkTo(leafChild);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->linkStyle.color, 0xFFF0D23Du);
  EXPECT_EQ(out->linkStyle.lineWidth, 2.0);
}

TEST_F(MindEditingTest, ABranchMovedUnderABranchBecomesASubTopic) {
  const QString other = add(kRoot);
  rec(other).setTextBold(true);
  node(other).updateSize(QSizeF(60, 44), QSizeF(60, 44));
  root().childrenIds.removeAll(other);
  // Only the child lists are changed here; the parent id still names the root. Level 3 and the
  // colours below therefore come from the parent passed to updateLevel(), not from the stored id.
  node(kBranch).childrenIds << other;
  policy.updateLevel(node(other), node(kBranch));
  EXPECT_EQ(node(other).leve, 3);
  // The width of 60 is less than a new sub-topic's 70 and is raised to it, although the new
  // minimum is only 40. The height drops from 44 to 30.
  EXPECT_EQ(node(other).size, QSizeF(70, 30));
  EXPECT_EQ(node(other).minSize, QSizeF(40, 30));
  EXPECT_EQ(rec(other).textSize(), 14.0);
  EXPECT_FALSE(rec(other).textBold());
  EXPECT_EQ(rec(other).color(), 0xFFFDD6D7u);
  EXPECT_EQ(rec(other).textColor(), 0xFF303030u);
}

}  // namespace
