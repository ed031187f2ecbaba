// A diagram layer's undo history kept as the records that differ between
// entries: the records found between two layer texts, the texts patched
// back and forth from them, and the history's entries, anchor and budget.
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_history.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "flow_editor/data/flow_component_data.h"

#include "diagram_test_util.h"

#include <gtest/gtest.h>

#include <QUuid>
#include <random>

namespace {

// Builds a shape record whose y is half its x, so one number places it: chart's shape 2 gets x =
// 21 and lies at (21, 10.5).
std::shared_ptr<ComponentData> shape(const QString &id, double x, const QString &text) {
  auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121, text),
                                           QSizeF(60, 30), QSizeF(120, 60), QStringLiteral("rect"));
  // An empty id leaves the record with the one it was constructed with; a fixed id lets an edit
  // choose where the record sorts among the others.
  if (!id.isEmpty()) c->id = id;
  c->position = QPointF(x, x / 2);
  return c;
}

// A link between two shapes, with its records on both.
void link(DiagramData &d, ComponentData &s, ComponentData &t, const QString &id) {
  // The route is just the two positions at this moment; moving a shape later does not touch it, so
  // a move changes the shape's record alone.
  auto l = std::make_shared<LinkData>(id, QList<QPointF>{s.position, t.position}, LinkStyle(), std::nullopt, s.id,
                                      std::nullopt, t.id);
  // Both ends carry the link's id, and removeShape finds the links to drop through it. When s and
  // t are the same shape, that shape gets both records.
  s.connections.push_back(ConnectionOut(id, t.id));
  t.connections.push_back(ConnectionIn(id, s.id));
  d.links.push_back(l);
}

// The shape texts hold brackets, braces and commas, so a search for the end of a record that
// ignored string quoting would stop inside them.
DiagramData chart(int n, int links, std::mt19937 &rng) {
  DiagramData d;
  for (int i = 0; i < n; ++i) d.components.push_back(shape({}, i * 10.5, QStringLiteral("步骤 %1 ]} ,{").arg(i)));
  for (int i = 0; i < links; ++i)
    link(d, *d.components[rng() % n], *d.components[rng() % n], QUuid::createUuid().toString(QUuid::WithoutBraces));
  diagram_text::canonicalize(d);
  return d;
}

// Canonicalizes the caller's own chart, not a copy, so an edit may push records at the back. An
// index taken before the call may name another record after it.
QByteArray text(DiagramData &d) {
  diagram_text::canonicalize(d);
  return diagram_text::write(d);
}

// Removes a shape with its links and the records of them on the other shapes, so the chart stays
// consistent. The link ids are gathered first, because the loop below strips the very connections
// they are read from.
void removeShape(DiagramData &d, std::size_t i) {
  const QString id = d.components[i]->id;
  QStringList gone;
  for (const auto &c : d.components[i]->connections) gone << c.connectionId();
  std::erase_if(d.links, [&](const auto &l) { return gone.contains(l->id); });
  for (const auto &c : d.components)
    for (const QString &l : gone) c->removeConnection(l);
  d.components.erase(d.components.begin() + qsizetype(i));
}

// The edits a user makes, each on a copy of the chart's records.
using Edit = std::function<void(DiagramData &, std::mt19937 &)>;
const std::vector<std::pair<const char *, Edit>> &edits() {
  // "everything gone" has to stay last: the history test leaves it out by drawing from size() - 1
  // edits, as most others need at least one shape.
  static const std::vector<std::pair<const char *, Edit>> all = {
      {"move", [](DiagramData &d, std::mt19937 &r) { d.components[r() % d.components.size()]->position += QPointF(3, 0); }},
      {"move first", [](DiagramData &d, std::mt19937 &) { d.components.front()->position += QPointF(1, 1); }},
      {"move last", [](DiagramData &d, std::mt19937 &) { d.components.back()->position += QPointF(1, 1); }},
      {"add", [](DiagramData &d, std::mt19937 &) { d.components.push_back(shape({}, 7, QStringLiteral("新"))); }},
      {"add before all", [](DiagramData &d, std::mt19937 &) { d.components.push_back(shape(QStringLiteral("0"), 1, {})); }},
      {"add after all", [](DiagramData &d, std::mt19937 &) { d.components.push_back(shape(QStringLiteral("~~"), 1, {})); }},
      // Ids whose UTF-8 bytes sort otherwise than their UTF-16 units.
      {"add wide ids",
       [](DiagramData &d, std::mt19937 &) {
         // Full-width A is FF21 in UTF-16 and the emoji starts with D83D, so by UTF-16 units the
         // emoji comes first. In UTF-8 they start with EF and F0, so there it comes second.
         d.components.push_back(shape(QStringLiteral("Ａ"), 2, {}));
         d.components.push_back(shape(QStringLiteral("😀"), 3, {}));
         d.components.push_back(shape(QStringLiteral("é"), 4, {}));
       }},
      {"remove", [](DiagramData &d, std::mt19937 &r) { removeShape(d, r() % d.components.size()); }},
      {"remove last", [](DiagramData &d, std::mt19937 &) { removeShape(d, d.components.size() - 1); }},
      {"link",
       [](DiagramData &d, std::mt19937 &r) {
         link(d, *d.components[r() % d.components.size()], *d.components[r() % d.components.size()],
              QUuid::createUuid().toString(QUuid::WithoutBraces));
       }},
      {"unlink",
       [](DiagramData &d, std::mt19937 &r) {
         // Charts without links are among the cases, and the remainder by zero below would be
         // undefined.
         if (d.links.empty()) return;
         // The id is copied, since the link it belongs to is destroyed while erase_if is still
         // comparing.
         const QString id = d.links[r() % d.links.size()]->id;
         std::erase_if(d.links, [&](const auto &l) { return l->id == id; });
         for (const auto &c : d.components) c->removeConnection(id);
       }},
      {"style",
       [](DiagramData &d, std::mt19937 &r) {
         StyleRecord &s = d.components[r() % d.components.size()]->dynamicData();
         s.setColor(0xFF00FF00);
         // A quote, a backslash and a newline need escaping in the text, and a lone high surrogate
         // has no valid UTF-8 form; the step must still reproduce the written bytes.
         s.setText(QStringLiteral("a\"b\\c\n") + QChar(0xD800));
       }},
      {"two far apart",
       [](DiagramData &d, std::mt19937 &) {
         // Changes at both ends with untouched records between them, which one changed span could
         // not describe compactly. In a chart of one shape both edits fall on the same record.
         d.components.front()->position += QPointF(5, 0);
         d.components.back()->dynamicData().setTextBold(true);
         if (!d.links.empty()) d.links.back()->linkStyle.lineWidth = 4.5;
       }},
      {"everything gone",
       [](DiagramData &d, std::mt19937 &) {
         d.components.clear();
         d.links.clear();
       }},
  };
  return all;
}

// Runs every edit three times on each mix of shapes and links, and compares bytes: true patches
// from the old text to the new, false back again.
TEST(DiagramSteps, PatchingEitherWayGivesTheOtherTextExactly) {
  std::mt19937 rng(11);
  // With one shape every link joins it to itself, and "remove" empties the chart.
  for (const int size : {1, 2, 40}) {
    for (const int links : {0, 1, 15}) {
      for (const auto &[name, edit] : edits()) {
        for (int round = 0; round < 3; ++round) {
          DiagramData d = chart(size, links, rng);
          const QByteArray a = text(d);
          // The edit works on a copy with the same ids, so what differs between the two texts
          // comes from the edit.
          DiagramData e = diagram_text::copy(d, FlowComponentData::decode);
          edit(e, rng);
          const QByteArray b = text(e);
          const auto changes = layer_steps::diff(a, b);
          ASSERT_TRUE(changes) << name << " " << size << " " << links;
          EXPECT_EQ(layer_steps::patch(a, *changes, true), b) << name << " " << size << " " << links;
          EXPECT_EQ(layer_steps::patch(b, *changes, false), a) << name << " " << size << " " << links;
          // "unlink" on a chart without links changes nothing; diff must then give an empty list,
          // which is not the same as giving no result.
          if (a == b) {
            EXPECT_TRUE(changes->empty());
          }
        }
      }
    }
  }
  // From the empty layer and back to it.
  DiagramData d = chart(3, 2, rng);
  const QByteArray full = text(d);
  const auto fromEmpty = layer_steps::diff(diagram_texts::emptyDiagramData, full);
  ASSERT_TRUE(fromEmpty);
  // Three shapes and two links, each a record that the empty layer lacks.
  EXPECT_EQ(fromEmpty->size(), 5u);
  EXPECT_EQ(layer_steps::patch(diagram_texts::emptyDiagramData, *fromEmpty, true), full);
  EXPECT_EQ(layer_steps::patch(full, *fromEmpty, false), diagram_texts::emptyDiagramData);
}

TEST(DiagramSteps, AMoveIsTheMovedRecordOnly) {
  std::mt19937 rng(3);
  DiagramData d = chart(500, 0, rng);
  const QByteArray a = text(d);
  d.components[250]->position += QPointF(3, 0);
  const auto changes = layer_steps::diff(a, text(d));
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 1u);
  // The move leaves the ids alone, so canonicalizing again keeps the moved shape at index 250.
  EXPECT_EQ(changes->front().id, d.components[250]->id);
  EXPECT_FALSE(changes->front().link);
  // Bounds the step by the size of a record, not by that of the 500 shapes around it.
  EXPECT_LT(layer_steps::changeBytes(*changes), 2000);
}

TEST(DiagramSteps, TextsNotInTheWritersFormHaveNoRecords) {
  const QByteArray chart = diagram_texts::emptyDiagramData;
  // One side of each pair is the valid empty layer, so the other side alone must make diff give no
  // result, whether it is the old text or the new one.
  const struct {
    QByteArray from, to;
  } cases[] = {
      {QByteArray(), chart},
      {chart, QByteArrayLiteral("f1")},
      {QByteArrayLiteral(R"({"links":[],"components":[]})"), chart},
      // an id with an escape
      {chart, QByteArrayLiteral(R"({"components":[{"id":"a\"b","position":[0.0,0.0]}],"links":[]})")},
      // a record whose first key after the id is unknown
      {chart, QByteArrayLiteral(R"({"components":[{"id":"a","z_order":1}],"links":[]})")},
  };
  for (const auto &c : cases) EXPECT_FALSE(layer_steps::diff(c.from, c.to)) << c.to.toStdString();
  // Even an empty list of changes is refused on a text that is not a layer, instead of handing the
  // text back.
  EXPECT_FALSE(layer_steps::patch(QByteArrayLiteral("f1"), {}, true));
}

TEST(DiagramHistory, EntriesComeBackFromOneTextAndTheSteps) {
  std::mt19937 rng(5);
  DiagramData d = chart(60, 10, rng);
  QList<QByteArray> texts{text(d)};
  for (int i = 0; i < 8; ++i) {
    // Each edit removes at most one shape, so eight of them cannot empty a chart of 60.
    edits()[rng() % (edits().size() - 1)].second(d, rng);
    texts << text(d);
  }
  // Entry 9 has no records to compare, so the steps on both sides of it cannot be record changes.
  // With the first text and eight edits this makes 11 entries.
  texts << QByteArrayLiteral("not a layer") << diagram_texts::emptyDiagramData;
  DiagramHistory h(texts);
  EXPECT_EQ(h.size(), texts.size());
  EXPECT_EQ(h.anchor(), texts.size() - 1);
  EXPECT_EQ(h, texts);
  // The anchor wherever it is asked.
  for (const qsizetype at : {qsizetype(0), qsizetype(4), qsizetype(9), qsizetype(3)}) {
    h.moveAnchor(at);
    EXPECT_EQ(h.anchor(), at);
    EXPECT_EQ(h, texts) << at;
  }
  // A copy shares until either changes.
  DiagramHistory copy = h;
  EXPECT_TRUE(copy.isSharedWith(h));
  // Entry 3 is also the anchor here, so the replacement changes the text its neighbours are
  // rebuilt from.
  h.replace(3, texts[6]);
  EXPECT_FALSE(copy.isSharedWith(h));
  EXPECT_EQ(copy, texts);
  QList<QByteArray> replaced = texts;
  replaced[3] = texts[6];
  EXPECT_EQ(h, replaced);
  // Keeps entries 0 to 5; removing the first then leaves five, and the append makes six.
  h.truncateAfter(5);
  EXPECT_EQ(h, replaced.mid(0, 6));
  h.removeFirst();
  EXPECT_EQ(h, replaced.mid(1, 5));
  h.append(texts[0]);
  EXPECT_EQ(h.last(), texts[0]);
  EXPECT_EQ(h.size(), 6);
  h.clear();
  EXPECT_TRUE(h.isEmpty());
  // Reading past the end gives an empty text.
  EXPECT_EQ(h.at(0), QByteArray());
}

// A step found elsewhere is linked in only when it starts from the text held
// for the entry it follows; one from another text (an older entry, none) is
// found again, so every entry still comes back exactly.
TEST(DiagramHistory, AReadyStepIsLinkedOnlyFromTheTextHeld) {
  std::mt19937 rng(3);
  DiagramData d = chart(40, 6, rng);
  QList<QByteArray> texts{text(d)};
  for (int i = 0; i < 3; ++i) {
    d.components[rng() % d.components.size()]->position += QPointF(5, 0);
    texts << text(d);
  }
  const QByteArray held = texts[1];
  // Same bytes in a buffer of its own, so a step from it is accepted by content and not by shared
  // storage.
  const QByteArray copyOfHeld(held.constData(), held.size());
  struct Case {
    const char *from;
    layer_steps::Step step;
    bool linked;
  };
  const std::vector<Case> cases{
      {"the text held", layer_steps::between(held, texts[2]), true},
      {"an equal copy", layer_steps::between(copyOfHeld, texts[2]), true},
      {"an older entry", layer_steps::between(texts[0], texts[2]), false},
      {"nothing", layer_steps::Step{}, false},
  };
  for (const Case &c : cases) {
    DiagramHistory h{texts[0], held};
    // Asks whether the step starts from entry 1's text; the append below must give the right entry
    // whatever the answer.
    EXPECT_EQ(h.startsAt(1, c.step), c.linked) << c.from;
    h.append(texts[2], c.step);
    EXPECT_EQ(h, texts.mid(0, 3)) << c.from;
    EXPECT_EQ(h.textSize(2), texts[2].size()) << c.from;
    // Entry 2 replaced by the next text, the step found from entry 1's.
    h.replace(2, texts[3], layer_steps::between(held, texts[3]));
    EXPECT_EQ(h, (QList<QByteArray>{texts[0], texts[1], texts[3]})) << c.from;
    // An entry made elsewhere handed in as the one held.
    h.moveAnchor(0, h.at(0));
    EXPECT_EQ(h.anchor(), 0);
    EXPECT_EQ(h, (QList<QByteArray>{texts[0], texts[1], texts[3]})) << c.from;
  }
}

TEST(DiagramHistory, StepsOfMovesAreSmallAndTheBudgetHolds) {
  std::mt19937 rng(9);
  DiagramData d = chart(3000, 100, rng);
  DiagramHistory h{text(d)};
  const qsizetype textBytes = h.last().size();
  for (int i = 0; i < 10; ++i) {
    d.components[rng() % d.components.size()]->position += QPointF(3, 0);
    h.append(text(d));
  }
  EXPECT_EQ(h.size(), 11);
  // Ten moves at under 4000 bytes each, however large the chart of 3000 shapes is.
  EXPECT_LT(h.stepBytes(), 10 * 4000);
  EXPECT_GT(textBytes, 100 * h.stepBytes());
  // Whole texts where no record fits, the oldest going first.
  const QByteArray big(qsizetype(6) << 20, 'x');
  for (int i = 0; i < 10; ++i) h.append(big + QByteArray::number(i));
  EXPECT_LE(h.stepBytes(), DiagramHistory::kBudgetBytes);
  EXPECT_EQ(h.last(), big + QByteArrayLiteral("9"));
  // The entry before the last must survive the trimming too, so one undo remains possible.
  EXPECT_EQ(h.at(h.size() - 2), big + QByteArrayLiteral("8"));
  // Without trimming there would be 11 + 10 = 21 entries, so at least two must have gone.
  EXPECT_LT(h.size(), 20);
}

}  // namespace
