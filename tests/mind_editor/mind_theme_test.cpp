// The map's themes and layout modes, and what the node style bar writes,
// through plain calls on a laid-out map.
#include "mind_fixture.h"

#include "mind_editor/policy/mind_node_style.h"
#include "mind_editor/policy/mind_palette.h"
#include "mind_editor/policy/mind_theme.h"

#include <QHash>

namespace {

class MindThemeTest : public MindFixture {
protected:
  // The default branch plus `extra` more, one sub-topic under the first two
  // branches and a leaf under the first sub-topic.
  void grow(int extra) {
    for (int i = 0; i < extra; ++i) add(kRoot);
    sub = add(kBranch);
    leaf = add(sub);
    otherSub = add(root().childrenIds.value(1, kBranch));
    policy.updateChildPosition();
  }
  QList<LinkData *> linksFrom(const QString &id) {
    QList<LinkData *> out;
    for (const auto &l : model().links())
      if (l->sourceComponentId == id) out << l.get();
    return out;
  }
  QHash<QString, QPointF> positions() {
    QHash<QString, QPointF> out;
    for (const auto &c : model().components()) out[c->id] = c->position;
    return out;
  }
  QHash<QString, QSizeF> sizes() {
    QHash<QString, QSizeF> out;
    for (const auto &c : model().components()) out[c->id] = c->size;
    return out;
  }
  QHash<QString, QRgb> fills() {
    QHash<QString, QRgb> out;
    for (const auto &c : model().components()) out[c->id] = c->dynamicData().color();
    return out;
  }
  QString sub, leaf, otherSub;
};

TEST_F(MindThemeTest, EachThemeRestylesEveryNodeAndLink) {
  grow(10);  // eleven branches: the eleventh repeats the first rainbow pair
  struct Case {
    const char *theme;
    QRgb root;
    QRgb fill, text, child, line;  // of the first branch
  };
  const Case cases[] = {{"blue", 0xFF092180, 0xFF4769FD, 0xFFFFFFFF, 0xFFE3E7FD, 0xFF4769FD},
                        {"dark", 0xFF303030, 0xFFD6D6D6, 0xFF303030, 0xFFF3F3F3, 0xFF9E9E9E},
                        {"color", 0xFF000228, 0xFFFC312A, 0xFFFFFFFF, 0xFFFDD6D7, 0xFFFC312A},
                        {"unknown", 0xFF000228, 0xFFFC312A, 0xFFFFFFFF, 0xFFFDD6D7, 0xFFFC312A}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.theme);
    const QString theme = QString::fromLatin1(c.theme);
    ASSERT_TRUE(mind_theme::updateTheme(policy, theme));
    EXPECT_EQ(root().theme, theme);
    EXPECT_EQ(rec(kRoot).color(), c.root);
    EXPECT_EQ(rec(kRoot).borderColor(), c.root);
    // The root's line and child colours read as its border colour.
    EXPECT_EQ(rec(kRoot).lineColor().value_or(rec(kRoot).borderColor()), c.root);
    EXPECT_EQ(rec(kRoot).childColor().value_or(rec(kRoot).borderColor()), c.root);
    EXPECT_TRUE(rec(kRoot).textBold());
    EXPECT_EQ(rec(kRoot).textSize(), 18.0);
    EXPECT_EQ(rec(kRoot).borderWidth(), 3.0);

    EXPECT_EQ(rec(kBranch).color(), c.fill);
    EXPECT_EQ(rec(kBranch).borderColor(), c.fill);
    EXPECT_EQ(rec(kBranch).textColor(), c.text);
    EXPECT_EQ(rec(kBranch).childColor(), c.child);
    EXPECT_EQ(rec(kBranch).lineColor(), c.line);
    EXPECT_EQ(rec(sub).color(), c.child);
    EXPECT_EQ(rec(sub).lineColor(), c.line);
    EXPECT_EQ(rec(leaf).color(), c.child);
    for (const QString &id : {kBranch, sub, leaf}) EXPECT_EQ(node(id).theme, theme) << qPrintable(id);
    // Link widths by the source's level, colours by the child's line colour.
    EXPECT_EQ(linkTo(kBranch)->linkStyle.lineWidth, 3.0);
    EXPECT_EQ(linkTo(kBranch)->linkStyle.color, c.line);
    EXPECT_EQ(linkTo(sub)->linkStyle.lineWidth, 2.0);
    EXPECT_EQ(linkTo(sub)->linkStyle.color, c.line);
    EXPECT_EQ(linkTo(leaf)->linkStyle.lineWidth, 1.5);
    EXPECT_EQ(linkTo(leaf)->linkStyle.color, c.line);
  }
  // Back to the rainbow: every branch its palette pair by position, the
  // eleventh the first pair again.
  for (qsizetype i = 0; i < root().childrenIds.size(); ++i) {
    const QString id = root().childrenIds[i];
    EXPECT_EQ(rec(id).color(), mind_palette::cycle(int(i)).lineColor) << i;
    EXPECT_EQ(rec(id).childColor(), mind_palette::cycle(int(i)).childColor) << i;
    EXPECT_EQ(linkTo(id)->linkStyle.color, mind_palette::cycle(int(i)).lineColor) << i;
  }
  EXPECT_EQ(rec(root().childrenIds[10]).color(), 0xFFFC312Au);
  EXPECT_EQ(rec(otherSub).color(), 0xFFFDEDDDu);
}

TEST_F(MindThemeTest, ABranchLosesItsOwnTextStyleButDeeperNodesKeepTheirs) {
  grow(0);
  rec(kBranch).setTextSize(30);
  rec(kBranch).setTextBold(true);
  rec(kBranch).setTextAlignment(Alignment::centerLeft);
  rec(sub).setTextSize(22);
  rec(sub).setTextBold(true);
  rec(sub).setTextColor(0xFF123456);
  rec(sub).setText(QStringLiteral("计划"));
  linkTo(sub)->linkStyle.lineType = LineType::dashed;
  ASSERT_TRUE(mind_theme::updateTheme(policy, QStringLiteral("blue")));
  EXPECT_EQ(rec(kBranch).textSize(), 16.0);
  EXPECT_FALSE(rec(kBranch).textBold());
  EXPECT_EQ(rec(kBranch).textAlignment(), Alignment::center);
  EXPECT_EQ(rec(kBranch).text(), "分支主题");
  EXPECT_EQ(rec(sub).textSize(), 22.0);
  EXPECT_TRUE(rec(sub).textBold());
  EXPECT_EQ(rec(sub).textColor(), 0xFF123456u);
  EXPECT_EQ(rec(sub).text(), "计划");
  EXPECT_EQ(rec(sub).theme(), "color");
  // Line type, arrows and label of a restyled link stay.
  EXPECT_EQ(linkTo(sub)->linkStyle.lineType, LineType::dashed);
}

TEST_F(MindThemeTest, AThemeSwitchNeitherMovesNorResizesAndKeepsFoldedNodesHidden) {
  grow(3);
  policy.closeComponentChildren(kBranch);
  const auto before = positions();
  const auto sizesBefore = sizes();
  ASSERT_TRUE(mind_theme::updateTheme(policy, QStringLiteral("dark")));
  EXPECT_EQ(positions(), before);
  EXPECT_EQ(sizes(), sizesBefore);
  // The folded branch is recoloured and says its children are open, while
  // they stay hidden.
  EXPECT_EQ(rec(kBranch).color(), 0xFFD6D6D6u);
  EXPECT_EQ(rec(sub).color(), 0xFFF3F3F3u);
  EXPECT_TRUE(rec(kBranch).isChildrenOpen());
  EXPECT_EQ(node(sub).isShow, 0);
  EXPECT_EQ(node(leaf).isShow, 0);
}

TEST_F(MindThemeTest, LayoutModesMoveNodesAndChangeNoColour) {
  grow(2);  // three branches
  const auto colours = fills();
  ASSERT_TRUE(mind_theme::updateModel(policy, QStringLiteral("leftRight")));
  EXPECT_EQ(root().direction, "leftRight");
  // Fewer than four branches: all on the right.
  for (const QString &id : root().childrenIds) EXPECT_GT(node(id).position.x(), node(kRoot).position.x()) << qPrintable(id);
  add(kRoot);
  ASSERT_TRUE(mind_theme::updateModel(policy, QStringLiteral("leftRight")));
  int left = 0, right = 0;
  for (const QString &id : root().childrenIds) (node(id).position.x() < root().position.x() ? left : right)++;
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  ASSERT_TRUE(mind_theme::updateModel(policy, QStringLiteral("down")));
  EXPECT_EQ(root().direction, "down");
  for (const QString &id : root().childrenIds) EXPECT_GT(node(id).position.y(), root().position.y()) << qPrintable(id);
  for (auto it = colours.begin(); it != colours.end(); ++it) EXPECT_EQ(fills().value(it.key()), it.value());
}

TEST_F(MindThemeTest, AMapWithoutRootOrWithACycleIsHandled) {
  grow(1);
  // A cycle: the leaf lists the branch as its child; a repeated id too.
  node(leaf).childrenIds << kBranch << sub;
  node(kBranch).childrenIds << sub;
  ASSERT_TRUE(mind_theme::updateTheme(policy, QStringLiteral("blue")));
  EXPECT_EQ(rec(sub).color(), 0xFFE3E7FDu);
  mind_theme::updateCompChild(policy, kBranch);
  // An absent child is skipped.
  node(sub).childrenIds << QStringLiteral("gone");
  mind_theme::updateCompData(policy, kRoot);
  mind_theme::updateCompData(policy, QStringLiteral("gone"));

  policy.canvasWriter().model->removeComponent(kRoot);
  const auto colours = fills();
  const auto before = positions();
  EXPECT_FALSE(mind_theme::updateTheme(policy, QStringLiteral("dark")));
  EXPECT_FALSE(mind_theme::updateModel(policy, QStringLiteral("down")));
  EXPECT_EQ(fills(), colours);
  EXPECT_EQ(positions(), before);
}

// ---- the node style bar's writes -------------------------------------------

using MindNodeStyleTest = MindThemeTest;

TEST_F(MindNodeStyleTest, TheWorkingCopyStartsFromTheRecordWithTheLevelsLineWidth) {
  grow(1);
  rec(sub).setLineColor(std::nullopt);
  rec(sub).setChildColor(std::nullopt);
  const struct {
    QString id;
    double width;
  } cases[] = {{kRoot, 3.0}, {kBranch, 2.0}, {sub, 1.5}, {leaf, 1.5}};
  for (const auto &c : cases) {
    // Whatever the links say, the bar starts solid.
    for (LinkData *l : linksFrom(c.id)) l->linkStyle.lineType = LineType::dotted;
    const MindNodeStyle s = MindNodeStyle::of(rec(c.id), node(c.id).leve);
    EXPECT_EQ(s.lineWidth, c.width) << qPrintable(c.id);
    EXPECT_EQ(s.lineType, LineType::solid) << qPrintable(c.id);
    EXPECT_EQ(s.themeColor, s.lineColor) << qPrintable(c.id);
  }
  const MindNodeStyle s = MindNodeStyle::of(rec(sub), 3);
  EXPECT_EQ(s.lineColor, rec(sub).borderColor());
  EXPECT_EQ(s.childColor, rec(sub).borderColor());
}

TEST_F(MindNodeStyleTest, TheSameLevelSwitchReachesEveryNodeOfTheLevel) {
  grow(2);
  MindNodeStyle s = MindNodeStyle::of(rec(kBranch), 2);
  s.textBold = true;
  const QSizeF width = node(kBranch).size;
  s.textSize = 40;
  // "否": the selected node alone.
  mind_node_style::apply(policy, kBranch, s, false, false);
  EXPECT_TRUE(rec(kBranch).textBold());
  EXPECT_FALSE(rec(root().childrenIds[1]).textBold());
  EXPECT_EQ(node(kBranch).size, width);  // the text size leaves the width
  // "是": every branch takes the selected node's whole style.
  mind_node_style::apply(policy, kBranch, s, false, true);
  for (const QString &id : root().childrenIds) {
    EXPECT_TRUE(rec(id).textBold()) << qPrintable(id);
    EXPECT_EQ(rec(id).color(), s.color) << qPrintable(id);
    EXPECT_EQ(rec(id).childColor(), s.childColor) << qPrintable(id);
    EXPECT_EQ(rec(id).lineColor(), s.lineColor) << qPrintable(id);
  }
  EXPECT_FALSE(rec(sub).textBold());

  // Links: with "是" the outgoing links of every level-3 node; with "否" only the node's.
  s = MindNodeStyle::of(rec(sub), 3);
  s.lineWidth = 4.5;
  const QString subLeaf = add(otherSub);
  mind_node_style::apply(policy, sub, s, true, false);
  EXPECT_EQ(linkTo(leaf)->linkStyle.lineWidth, 4.5);
  EXPECT_EQ(linkTo(subLeaf)->linkStyle.lineWidth, 1.5);
  mind_node_style::apply(policy, sub, s, true, true);
  EXPECT_EQ(linkTo(subLeaf)->linkStyle.lineWidth, 4.5);
  EXPECT_EQ(linkTo(sub)->linkStyle.lineWidth, 2.0);  // its incoming link stays
}

TEST_F(MindNodeStyleTest, ALineChangeRestylesLinksButNotTheRecord) {
  grow(0);
  linkTo(sub)->linkStyle.lineType = LineType::dashed;
  MindNodeStyle s = MindNodeStyle::of(rec(kBranch), 2);
  const QRgb oldLine = s.lineColor;
  s.lineColor = 0xFF00FF00;
  mind_node_style::apply(policy, kBranch, s, true, false);
  EXPECT_EQ(linkTo(sub)->linkStyle.color, 0xFF00FF00u);
  // The bar's line type starts solid: dashed links become solid again.
  EXPECT_EQ(linkTo(sub)->linkStyle.lineType, LineType::solid);
  EXPECT_EQ(linkTo(sub)->linkStyle.arrowSize, 5.0);
  // A child added now still takes the record's old line colour.
  EXPECT_EQ(linkTo(add(kBranch))->linkStyle.color, oldLine);
  // The next record change writes the bar's line colour into the record.
  mind_node_style::apply(policy, kBranch, s, false, false);
  EXPECT_EQ(linkTo(add(kBranch))->linkStyle.color, 0xFF00FF00u);
}

TEST_F(MindNodeStyleTest, TheBranchColourRecolorsTheBranchAndItsSubtreeOnly) {
  grow(2);
  policy.closeComponentChildren(sub);
  const QString other = root().childrenIds[1];
  const QRgb otherFill = rec(other).color();
  MindNodeStyle s = MindNodeStyle::of(rec(kBranch), 2);
  mind_node_style::applyBranchColor(policy, kBranch, s, 1);  // deep orange
  EXPECT_EQ(rec(kBranch).color(), 0xFFFF5722u);
  EXPECT_EQ(rec(kBranch).borderColor(), 0xFFFF5722u);
  EXPECT_EQ(rec(kBranch).lineColor(), 0xFFFF5722u);
  EXPECT_EQ(rec(kBranch).childColor(), 0xFFFDEDDDu);
  EXPECT_EQ(s.themeColor, 0xFFFF5722u);
  EXPECT_EQ(linkTo(kBranch)->linkStyle.color, 0xFFFF5722u);
  EXPECT_EQ(linkTo(kBranch)->linkStyle.lineWidth, 3.0);
  EXPECT_EQ(linkTo(sub)->linkStyle.lineWidth, 2.0);
  EXPECT_EQ(rec(sub).color(), 0xFFFDEDDDu);
  EXPECT_EQ(rec(leaf).color(), 0xFFFDEDDDu);
  EXPECT_EQ(linkTo(leaf)->linkStyle.color, 0xFFFF5722u);
  EXPECT_EQ(linkTo(leaf)->linkStyle.lineWidth, 1.5);
  // The folded sub-topic says its children are open; the leaf stays hidden.
  EXPECT_TRUE(rec(sub).isChildrenOpen());
  EXPECT_EQ(node(leaf).isShow, 0);
  // Other branches are untouched.
  EXPECT_EQ(rec(other).color(), otherFill);
}

TEST_F(MindNodeStyleTest, AbsentNodesAndDamagedSubtreesChangeNothingElse) {
  grow(0);
  MindNodeStyle s = MindNodeStyle::of(rec(kBranch), 2);
  s.textBold = true;
  EXPECT_TRUE(mind_node_style::targets(policy, QStringLiteral("gone"), true).isEmpty());
  mind_node_style::apply(policy, QStringLiteral("gone"), s, false, true);
  mind_node_style::apply(policy, QStringLiteral("gone"), s, true, false);
  mind_node_style::applyBranchColor(policy, QStringLiteral("gone"), s, 3);
  // A subtree with a cycle and an absent child ends its walk.
  node(leaf).childrenIds << sub << QStringLiteral("gone");
  mind_node_style::applyBranchColor(policy, kBranch, s, 3);
  EXPECT_EQ(rec(leaf).color(), 0xFFC4ECDEu);
  // A node whose parent is absent is restyled alone.
  node(sub).parentId = QStringLiteral("gone");
  s = MindNodeStyle::of(rec(sub), 3);
  s.textBold = true;
  mind_node_style::apply(policy, sub, s, false, false);
  EXPECT_TRUE(rec(sub).textBold());
}

}  // namespace
