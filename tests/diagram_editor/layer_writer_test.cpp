// The layer text written straight from the records: the same bytes as the
// records' trees written by layer_json::write, over varied records, and the
// UTF-8 text's own answers (its UTF-16 form, its length, its comparison).
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "flow_editor/data/flow_component_data.h"
#include "mind_editor/data/default_mind_map.h"
#include "mind_editor/data/mind_component_data.h"

#include "diagram_test_util.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

// The text through the records' trees, as layers were written before.
QByteArray treeText(const DiagramData &d) { return layer_json::write(d.toJson()).toUtf8(); }

// Texts that reach every escape and every UTF-8 length.
const std::vector<QString> &oddTexts() {
  // Built once and handed out by reference, so the thousands of draws in variedLayer copy single
  // texts and not the list.
  static const std::vector<QString> texts = {
      QString(),
      QStringLiteral("plain"),
      QStringLiteral("步骤 1：检查输入"),
      QStringLiteral("a\"b\\c/d\n\r\t\b\f"),
      QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F) + QChar(0x80) + QChar(0x7FF) + QChar(0x800) + QChar(0xFFFF),
      QStringLiteral("😀 emoji 🇨🇳"),
      QString(QChar(0xD83D)) + QStringLiteral("lone high"),
      QStringLiteral("lone low") + QChar(0xDE00),
      QStringLiteral("high at the end") + QChar(0xD800),
      QString(QChar(0xDC00)) + QChar(0xD800),  // reversed pair: two lone units
      QString(3000, QChar(0x4E2D)),            // longer than a short piece
  };
  return texts;
}

// A generated layer of `n` components and `m` links of either kind, with
// reals, integers and texts drawn from the odd cases (a fixed seed).
DiagramData variedLayer(int n, int m, bool mind, unsigned seed) {
  // The engine's sequence is fixed by the standard and reduced with %, because the library
  // distributions may differ between implementations. Several draws can share one argument list,
  // whose evaluation order is left to the compiler, so a seed need not give the same records on
  // another compiler.
  std::mt19937 rng(seed);
  // Signed zeros, the smallest subnormal, the largest double and values on both sides of the
  // switch to exponents. They are all finite, because a non-finite one would make the writer
  // throw.
  const double reals[] = {0.0, -0.0, 1.0, -363.0, 0.1, 1e-7, 0.00001, 26.666666666666668, 1e21, -1e300,
                          5e-324, 123456789.125, std::numeric_limits<double>::max()};
  const qint64 ints[] = {0, 1, -7, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
  auto real = [&] { return reals[rng() % std::size(reals)]; };
  auto integer = [&] { return ints[rng() % std::size(ints)]; };
  auto text = [&] { return oddTexts()[rng() % oddTexts().size()]; };
  // About one draw in three is absent, so optional fields are written both with and without a
  // value.
  auto maybe = [&]() -> std::optional<QString> {
    if (rng() % 3 == 0) return std::nullopt;
    return text();
  };
  DiagramData d;
  for (int i = 0; i < n; ++i) {
    std::unique_ptr<StyleRecord> style;
    if (mind) {
      // The optional colour is drawn separately so that about half of the mind components lack it.
      const std::optional<QRgb> child = rng() % 2 ? std::optional<QRgb>(QRgb(rng())) : std::nullopt;
      style = std::make_unique<MindComponentData>(QRgb(rng()), QRgb(rng()), QRgb(rng()), child, std::nullopt, real(),
                                                  text(), Alignment(rng() % 9), real(), text(), rng() % 2, rng() % 2);
    } else {
      style = std::make_unique<FlowComponentData>(QRgb(rng()), QRgb(rng()), QRgb(rng()), text(), Alignment(rng() % 9));
      style->setTextBold(rng() % 2);
      style->setTextSize(real());
      style->setBorderWidth(real());
    }
    auto c = std::make_shared<ComponentData>(std::move(style), QSizeF(real(), real()), QSizeF(real(), real()), maybe(),
                                             integer(), maybe(), QPointF(real(), real()), text());
    // Every fifth component gets an id with odd characters. The index at its end keeps these ids
    // apart, since no odd text ends in a digit; the others keep the id they were built with.
    c->id = i % 5 == 0 ? text() + QString::number(i) : c->id;
    c->isShow = integer();
    c->direction = text();
    c->zOrder = integer();
    // The count is drawn once, in the loop's initializer, giving 0 to 3 children. Their ids are
    // arbitrary texts that need not name a component, since these tests only write the layer and
    // never lay it out.
    for (unsigned k = rng() % 4; k > 0; --k) c->childrenIds << text();
    for (unsigned k = rng() % 3; k > 0; --k) {
      if (rng() % 2) c->connections.push_back(ConnectionOut(text(), text()));
      else c->connections.push_back(ConnectionIn(text(), text()));
    }
    d.components.push_back(c);
  }
  for (int i = 0; i < m; ++i) {
    LinkStyle style;
    // The modulo keeps the cast inside the enumerators counted by the constant.
    style.lineType = LineType(rng() % kLineTypeCount);
    style.arrowType = ArrowType(rng() % kArrowTypeCount);
    style.backArrowType = ArrowType(rng() % kArrowTypeCount);
    style.arrowSize = real();
    style.backArrowSize = real();
    style.lineWidth = real();
    style.labelText = text();
    style.color = QRgb(rng());
    QList<QPointF> points;
    // From 0 to 4 points, so the empty list is covered too.
    for (unsigned k = rng() % 5; k > 0; --k) points << QPointF(real(), real());
    d.links.push_back(std::make_shared<LinkData>(text() + QString::number(i), points, style, maybe(), text(), maybe(),
                                                 text(), rng() % 2 ? QStringLiteral("free") : text()));
  }
  return d;
}

TEST(LayerWriter, WritesTheBytesOfTheRecordsTrees) {
  const struct {
    const char *name;
    DiagramData data;
  } cases[] = {
      {"empty", DiagramData()},
      {"default mind map", default_mind_map::build()},
      {"flowchart", variedLayer(300, 200, false, 1)},
      {"mind map", variedLayer(300, 200, true, 2)},
      // Over a block of the writer: records straddle the blocks.
      {"several blocks", variedLayer(2500, 400, false, 3)},
  };
  for (const auto &c : cases) {
    const layer_json::Utf8Text text = diagram_text::writeUtf8(c.data);
    // The tree route is the reference: whatever bytes it gives, the direct writer must match, so a
    // change of format has to be made in both.
    const QByteArray expected = treeText(c.data);
    EXPECT_EQ(text.toByteArray(), expected) << c.name;
    EXPECT_EQ(text.size(), expected.size()) << c.name;
    EXPECT_EQ(QByteArray::fromStdString(text.toStdString()), expected) << c.name;
    // Its UTF-16 form is the tree writer's QString, and it knows its length.
    const QString wide = layer_json::write(c.data.toJson());
    // The two lengths differ once a text leaves ASCII: a Chinese character is three bytes but one
    // UTF-16 unit, and an emoji is four bytes but two units.
    EXPECT_EQ(text.utf16Size(), wide.size()) << c.name;
    EXPECT_EQ(text.toString(), wide) << c.name;
    EXPECT_EQ(diagram_text::write(c.data), wide) << c.name;
    EXPECT_TRUE(text.equals(wide)) << c.name;
    // takeString is called on an rvalue and may use up its text, so it gets a fresh one and leaves
    // the text compared above alone.
    layer_json::Utf8Text taken = diagram_text::writeUtf8(c.data);
    EXPECT_EQ(std::move(taken).takeString(), wide) << c.name;
  }
  // Guards the "several blocks" case. If the block size grew past this layer, that case would
  // still pass but no longer cross a block boundary.
  EXPECT_GT(diagram_text::writeUtf8(variedLayer(2500, 400, false, 3)).size(),
            qsizetype(layer_json::Writer::kBlockSize));
  EXPECT_EQ(diagram_text::write(DiagramData()), diagram_texts::emptyDiagramData);
}

TEST(LayerWriter, ComparesWithATextUnitByUnit) {
  const DiagramData d = variedLayer(2500, 100, true, 4);
  const QString wide = diagram_text::write(d);
  const layer_json::Utf8Text text = diagram_text::writeUtf8(d);
  // The mismatches below prove something only if the unchanged text compares equal first.
  ASSERT_TRUE(text.equals(wide));
  // One unit changed anywhere, in either block, or one unit more or less.
  for (const qsizetype at : {qsizetype(0), wide.size() / 3, wide.size() - 2}) {
    QString other = wide;
    // Writes x, or y where an x already stands, so the unit is sure to change.
    other[at] = other[at] == u'x' ? u'y' : u'x';
    EXPECT_FALSE(text.equals(other)) << at;
  }
  // Here every unit they share is equal, so only the length can tell the texts apart.
  EXPECT_FALSE(text.equals(wide.chopped(1)));
  EXPECT_FALSE(text.equals(wide + u' '));
  EXPECT_FALSE(text.equals(QString()));
  EXPECT_TRUE(layer_json::Utf8Text().equals(QString()));
}

TEST(LayerWriter, FaultsNameThePlaceAsTheTreeWriterDid) {
  // What the tree writer says for the same records.
  auto treeFault = [](const DiagramData &d) {
    try {
      treeText(d);
    } catch (const DiagramFormatError &e) {
      return e.message();
    }
    return QStringLiteral("(written)");
  };
  auto fault = [](const DiagramData &d) {
    try {
      diagram_text::writeUtf8(d);
    } catch (const DiagramFormatError &e) {
      return e.message();
    }
    return QStringLiteral("(written)");
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each entry spoils one field of an otherwise valid layer: non-finite reals in components,
  // styles, links and the second of two link points, and one component left without its style
  // record.
  const std::vector<std::function<void(DiagramData &)>> damage = {
      [&](DiagramData &d) { d.components[3]->position.setY(nan); },
      [&](DiagramData &d) { d.components[0]->minSize.setWidth(-inf); },
      [&](DiagramData &d) { d.components[2]->dynamicData().setTextSize(inf); },
      [&](DiagramData &d) { d.components[4]->dynamicData().setBorderWidth(nan); },
      [&](DiagramData &d) { d.components[1]->setDynamicData(nullptr); },
      [&](DiagramData &d) { d.links[1]->linkStyle.backArrowSize = nan; },
      [&](DiagramData &d) { d.links[2]->linkPoints = {{0, 0}, {1, inf}}; },
  };
  for (std::size_t i = 0; i < damage.size(); ++i) {
    // Built anew for each entry so that faults do not add up. Six components and four links cover
    // the highest indexes used above, components[4] and links[2].
    DiagramData d = variedLayer(6, 4, false, 9);
    damage[i](d);
    const QString message = fault(d);
    // Without this check, two writers that both accepted the damage would agree on "(written)" and
    // pass.
    EXPECT_NE(message, QStringLiteral("(written)")) << i;
    EXPECT_EQ(message, treeFault(d)) << i;
  }
}

}  // namespace
