// The outline: the rows its model shows for each heading level, resets only
// for a new list, and a tap that puts the caret at the heading and scrolls
// 300 above it, never for a heading deleted since the list was taken.
#include "editor/outline.h"
#include "editor/outline_model.h"
#include "page_fixture.h"

#include <QSignalSpy>

namespace {
QVariantMap entry(int level, const QString &text, const QString &id) {
  return {{"indent", level}, {"text", text}, {"id", id}};
}

// Answers every position with a rectangle at the top given for its node.
class TopsLayout : public QObject, public DocumentLayout {
public:
  QHash<QString, double> tops;
  std::optional<DocumentPosition> getDocumentPositionAtOffset(QPointF) const override { return {}; }
  std::optional<DocumentPosition> getDocumentPositionNearestToOffset(QPointF) const override { return {}; }
  std::optional<DocumentSelection> getDocumentSelectionInRegion(QPointF, QPointF) const override { return {}; }
  std::optional<QRectF> getRectForPosition(const DocumentPosition &p) const override {
    if (!tops.contains(p.nodeId)) return std::nullopt;
    return QRectF(84, tops.value(p.nodeId), 1, 24);
  }
  DocumentComponent *getComponentByNodeId(const QString &) const override { return nullptr; }
  std::optional<Qt::CursorShape> getDesiredCursorAtOffset(QPointF) const override { return {}; }
  QPointF getDocumentOffsetFromAncestorOffset(QPointF p, const QObject *) const override { return p; }
  QPointF getGlobalOffsetFromDocumentOffset(QPointF p) const override { return p; }
};
}  // namespace

TEST(OutlineModelTest, EachLevelsIndentSizeAndColour) {
  struct Case {
    int indent;  // as the list holds it
    int level, px, size;
    bool onSurface;
  };
  // Levels outside 1..6 (a damaged list) are drawn as the nearest level.
  const QList<Case> cases{{1, 1, 8, 17, false}, {2, 2, 16, 16, false}, {3, 3, 24, 15, false}, {4, 4, 32, 14, true},
                          {6, 6, 48, 12, true},  {0, 1, 8, 17, false},  {9, 6, 48, 12, true}};
  QList<QVariantMap> list;
  for (const Case &c : cases) list << entry(c.indent, QStringLiteral("h%1").arg(list.size()), QString::number(list.size()));
  OutlineModel model;
  model.setEntries(list);
  ASSERT_EQ(model.rowCount(), cases.size());
  for (int i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const QModelIndex at = model.index(i);
    EXPECT_EQ(at.data(Qt::DisplayRole).toString(), QStringLiteral("h%1").arg(i));
    EXPECT_EQ(at.data(OutlineModel::IdRole).toString(), QString::number(i));
    EXPECT_EQ(at.data(OutlineModel::LevelRole).toInt(), cases[i].level);
    EXPECT_EQ(at.data(OutlineModel::IndentRole).toInt(), cases[i].px);
    EXPECT_EQ(at.data(OutlineModel::FontSizeRole).toInt(), cases[i].size);
    EXPECT_EQ(at.data(OutlineModel::OnSurfaceRole).toBool(), cases[i].onSurface);
  }
  EXPECT_EQ(model.idAt(-1), QString());
  EXPECT_EQ(model.idAt(int(cases.size())), QString());
}

TEST(OutlineModelTest, OnlyANewListResetsTheRows) {
  OutlineModel model;
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  const QList<QVariantMap> list{entry(1, "a", "x"), entry(2, "b", "y")};
  model.setEntries(list);
  EXPECT_EQ(resets.count(), 1);
  model.setEntries(list);
  model.setEntries(QList<QVariantMap>{entry(1, "a", "x"), entry(2, "b", "y")});  // equal, not shared
  EXPECT_EQ(resets.count(), 1);
  model.setEntries({entry(1, "a", "x")});
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(model.rowCount(), 1);
  model.setEntries({});
  EXPECT_EQ(model.rowCount(), 0);
}

class OutlineTapTest : public PageTest {
protected:
  void SetUp() override {
    PageTest::SetUp();
    useDocument({header("h1", "One", header1Attribution), para("p", "text"), header("h2", "Two", header2Attribution)});
    em->note().editorGlobalKey->target = &layout;
    outline::openOutlineView(*em, true);
  }
  void TearDown() override {
    em->note().editorGlobalKey->target.clear();
    PageTest::TearDown();
  }
  QString selected() const {
    const std::optional<DocumentSelection> s = em->note().composer->selection();
    if (!s) return {};
    return QStringLiteral("%1:%2-%3")
        .arg(s->base.nodeId)
        .arg(s->base.nodePosition.offset())
        .arg(s->extent.nodePosition.offset());
  }
  TopsLayout layout;
};

TEST_F(OutlineTapTest, TheCaretGoesToTheHeadingAndThePageTo300AboveIt) {
  struct Case {
    double top, position;
  };
  for (const Case c : {Case{1000, 700}, Case{120, 0}, Case{300, 0}, Case{1500.5, 1200.5}}) {
    SCOPED_TRACE(c.top);
    em->note().composer->clearSelection();
    layout.tops["h2"] = c.top;
    EXPECT_TRUE(outline::selectTitle(*em, "h2"));
    EXPECT_EQ(selected(), "h2:0-0");
    EXPECT_EQ(em->geometry().position, c.position);
  }
  // Without a laid-out heading the caret still moves; the page stays.
  layout.tops.remove("h1");
  EXPECT_TRUE(outline::selectTitle(*em, "h1"));
  EXPECT_EQ(selected(), "h1:0-0");
  EXPECT_EQ(em->geometry().position, 1200.5);
}

TEST_F(OutlineTapTest, AHeadingDeletedAfterOpeningIsNeitherSelectedNorScrolledTo) {
  const QList<QVariantMap> listed = em->requests().outlineList;
  ASSERT_EQ(listed.size(), 2);
  layout.tops["h2"] = 1000;
  caret("p", 2);
  // The heading goes; the list taken at opening still names it.
  doc().deleteNode(*doc().getNodeById("h2"));
  EXPECT_EQ(em->requests().outlineList, listed);
  EXPECT_FALSE(outline::selectTitle(*em, "h2"));
  EXPECT_EQ(selected(), "p:2-2");
  EXPECT_EQ(em->geometry().position, 0);
  // An id that names no text node is refused the same way.
  EXPECT_FALSE(outline::selectTitle(*em, ""));
  EXPECT_FALSE(outline::selectTitle(*em, "nothing"));
  EXPECT_EQ(selected(), "p:2-2");
  // A heading whose text changed since is still found.
  caret("h1", 1);
  EXPECT_TRUE(outline::selectTitle(*em, "h1"));
  EXPECT_EQ(selected(), "h1:0-0");
}
