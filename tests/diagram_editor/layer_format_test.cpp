// The stored layer text: exact bytes written, what reading accepts and keeps,
// and the errors that name the place of a fault.
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_texts.h"
#include "flow_editor/data/flow_component_data.h"
#include "mind_editor/data/default_mind_map.h"
#include "mind_editor/data/mind_component_data.h"

#include "diagram_test_util.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A flowchart of two shapes ("b" then "a" in the text) and one link from a to b.
const QString kFlow = QStringLiteral(
    R"({"components":[)"
    R"({"id":"b","position":[300.0,0.0],"size":[100.0,60.0],"min_size":[60.0,30.0],"leve":0,"isShow":1,)"
    R"("direction":"right","theme":"dark","type":"rect","z_order":2,"parent_id":null,"children_ids":[],)"
    R"("connections":[{"type":1,"connection_id":"L","other_component_id":"a"}],)"
    R"("dynamic_data":{"color":"4294967295","textColor":"4280361249","borderColor":"4280361249","text":"终点",)"
    R"("textBold":false,"textSize":12.0,"borderWidth":2.0,"textAlignment":"Alignment.center"}},)"
    R"({"id":"a","position":[0.0,0.0],"size":[100.0,60.0],"min_size":[60.0,30.0],"leve":0,"isShow":1,)"
    R"("direction":"right","theme":"dark","type":null,"z_order":-7,"parent_id":null,"children_ids":[],)"
    R"("connections":[{"type":0,"connection_id":"L","other_component_id":"b"}],)"
    R"("dynamic_data":{"color":"4294967295","textColor":"4280361249","borderColor":"4280361249","text":"a\"b\\c\n",)"
    R"("textBold":true,"textSize":14.5,"borderWidth":0.00001,"textAlignment":"Alignment.topLeft"}}],)"
    R"("links":[{"id":"L","source_component_id":"a","target_component_id":"b","type":"normal",)"
    R"("start_point":"right","end_point":null,"link_style":{"line_type":1,"arrow_type":2,"back_arrow_type":5,)"
    R"("arrow_size":5.0,"back_arrow_size":1e+21,"line_width":1.5,"labelText":"是","color":"4278190080"},)"
    R"("link_points":[[100.0,30.0],[200.0,30.0],[200.0,30.0],[300.0,30.0]]}]})");

// The decoder decides which style class the components get; the reading itself is the same for
// both editors.
DiagramData readFlow(const QString &text) { return diagram_text::read(text, FlowComponentData::decode); }
DiagramData readMind(const QString &text) { return diagram_text::read(text, MindComponentData::decode); }

// Canonicalizing works in place: it sorts by id and drops earlier duplicates. A text already in
// that form must therefore come back unchanged, which several tests use as their check.
QString canonicalText(const QString &text, const StyleDecoder &decoder) {
  DiagramData d = diagram_text::read(text, decoder);
  diagram_text::canonicalize(d);
  return diagram_text::write(d);
}

// Gives a marker when the text is read without a fault, so a comparison with an expected message
// fails readably. Other exceptions are not caught and fail the test.
QString readError(const QString &text, const StyleDecoder &decoder = FlowComponentData::decode) {
  try {
    diagram_text::read(text, decoder);
  } catch (const DiagramFormatError &e) {
    return e.message();
  }
  return QStringLiteral("(accepted)");
}

TEST(LayerFormat, CanonicalTextsComeBackByteForByte) {
  DiagramData d = readFlow(kFlow);
  diagram_text::canonicalize(d);
  const QString once = diagram_text::write(d);
  // Sorted: "a" before "b"; otherwise unchanged.
  EXPECT_TRUE(once.startsWith(QStringLiteral(R"({"components":[{"id":"a","position":[0.0,0.0])")));
  // A second pass over the sorted text must change nothing, neither the order nor the form of a
  // number.
  EXPECT_EQ(canonicalText(once, FlowComponentData::decode), once);
  EXPECT_TRUE(once.contains(QStringLiteral(R"("z_order":-7,)")));
  // Small and large reals each keep their own form: 0.00001 is written without an exponent, 1e+21
  // with one.
  EXPECT_TRUE(once.contains(QStringLiteral(R"("borderWidth":0.00001,)")));
  EXPECT_TRUE(once.contains(QStringLiteral(R"("back_arrow_size":1e+21,)")));
  EXPECT_TRUE(once.contains(QStringLiteral(R"("text":"a\"b\\c\n")")));
  EXPECT_EQ(canonicalText(diagram_texts::emptyDiagramData, FlowComponentData::decode), diagram_texts::emptyDiagramData);
}

TEST(LayerFormat, DefaultMindMapReadAndBuiltBothWriteTheConstant) {
  // The constant is checked from two sides: read and written back, and built in code. The built
  // map is written without canonicalizing, so build() must itself give the records in the stored
  // order.
  EXPECT_EQ(canonicalText(diagram_texts::defaultMindData, MindComponentData::decode), diagram_texts::defaultMindData);
  EXPECT_EQ(diagram_text::write(default_mind_map::build()), diagram_texts::defaultMindData);
}

TEST(LayerFormat, ReadKeepsEveryStoredValue) {
  const DiagramData d = readFlow(kFlow);
  ASSERT_EQ(d.components.size(), 2u);
  // Reading keeps the order of the text, where "a" comes second; sorting happens only in
  // canonicalize.
  const ComponentData &a = *d.components[1];
  EXPECT_EQ(a.id, QStringLiteral("a"));
  // A stored null type is kept as "no value", which is not the same as an empty text.
  EXPECT_FALSE(a.type.has_value());
  EXPECT_EQ(a.zOrder, -7);
  ASSERT_EQ(a.connections.size(), 1u);
  EXPECT_TRUE(a.connections[0].isOut());
  EXPECT_EQ(a.dynamicData().textAlignment(), Alignment::topLeft);
  EXPECT_TRUE(a.dynamicData().textBold());
  ASSERT_EQ(d.links.size(), 1u);
  const LinkData &l = *d.links[0];
  EXPECT_EQ(l.startPoint, QStringLiteral("right"));
  EXPECT_FALSE(l.endPoint.has_value());
  // The stored numbers are indexes into the enums: line type 1 is dashed, arrow type 2 is
  // pointedArrow and 5 is semiCircle.
  EXPECT_EQ(l.linkStyle.lineType, LineType::dashed);
  EXPECT_EQ(l.linkStyle.arrowType, ArrowType::pointedArrow);
  EXPECT_EQ(l.linkStyle.backArrowType, ArrowType::semiCircle);
  // Colours are stored as decimal text: "4278190080" is 0xFF000000.
  EXPECT_EQ(l.linkStyle.color, 0xFF000000u);
  // The two middle points are equal, (200, 30), and both are kept.
  EXPECT_EQ(l.linkPoints.size(), 4);
  // The highlight has no key in the text, so a link that has been read starts without one.
  EXPECT_FALSE(l.isHighlightVisible);
}

// Replaces the first occurrence of `from` in the fixture; the test fails if absent.
QString mutated(const QString &from, const QString &to, const QString &base = kFlow) {
  EXPECT_TRUE(base.contains(from)) << from.toStdString();
  QString s = base;
  // Only the first occurrence changes. A fragment found in both components, such as the empty
  // children list, is therefore altered in components[0], which is "b", and the expected places
  // rely on that.
  return s.replace(s.indexOf(from), from.size(), to);
}

TEST(LayerFormat, RejectedTextsNameThePlaceAndTheFault) {
  // Each row damages one fragment and gives the full message, the place and then the fault. An
  // empty `to` removes a key. Some rows add an unknown key, "x" or "z", to take over the old
  // value, so that the text stays well-formed and only the wrong kind is at fault. The z_order
  // 18446744073709551616 is 2 to the 64th, one more than 64 bits can hold.
  const struct {
    const char *from, *to, *error;
  } cases[] = {
      {R"("arrow_size":5.0)", R"("arrow_size":5)", "links[0].link_style.arrow_size: integer literal where a real belongs"},
      {R"("line_type":1)", R"("line_type":3)", "links[0].link_style.line_type: 3 is not a LineType index"},
      {R"("arrow_type":2)", R"("arrow_type":-1)", "links[0].link_style.arrow_type: -1 is not a ArrowType index"},
      {R"("line_type":1)", R"("line_type":1.0)", "links[0].link_style.line_type: real where an integer belongs"},
      {R"("z_order":2)", R"("z_order":2.0)", "components[0].z_order: real where an integer belongs"},
      {R"("z_order":2)", R"("z_order":18446744073709551616)", "components[0].z_order: integer beyond 64 bits"},
      {R"("position":[300.0,0.0])", R"("position":[300.0,0])", "components[0].position[1]: integer literal where a real belongs"},
      {R"("position":[300.0,0.0])", R"("position":[300.0])", "components[0].position[1]: missing element"},
      {R"("position":[300.0,0.0])", R"("position":{})", "components[0].position: expected an array, found an object"},
      {R"("position":[300.0,0.0])", R"("position":[1e400,0.0])", "components[0].position[0]: number out of range"},
      {R"("id":"b",)", "", "components[0].id: missing required key"},
      {R"("z_order":2,)", "", "components[0].z_order: missing required key"},
      {R"("children_ids":[],)", R"("children_ids":[7],)", "components[0].children_ids[0]: expected a text, found an integer"},
      {R"("connections":[{"type":1,"connection_id":"L",)", R"("connections":[{"type":1,)",
       "components[0].connections[0].connection_id: missing required key"},
      {R"("connections":[{"type":1,"connection_id":"L","other_component_id":"a"}])", R"("connections":[3])",
       "components[0].connections[0]: expected an object, found an integer"},
      {R"("textSize":12.0,)", R"("textSize":12,)", "components[0].dynamic_data.textSize: integer literal where a real belongs"},
      {R"("color":"4294967295",)", "", "components[0].dynamic_data.color: missing required key"},
      {R"("textBold":false,)", R"("textBold":0,)", "components[0].dynamic_data.textBold: expected a boolean, found an integer"},
      {R"("dynamic_data":{)", R"("dynamic_data":null,"x":{)", "components[0].dynamic_data: expected an object, found null"},
      {R"("link_points":[[100.0,30.0],)", R"("link_points":[[100.0,30.0],7,)", "links[0].link_points[1]: expected an array, found an integer"},
      {R"("link_points":[[100.0,30.0],)", R"("link_points":[[100.0,30],)", "links[0].link_points[0][1]: integer literal where a real belongs"},
      {R"("labelText":"是",)", "", "links[0].link_style.labelText: missing required key"},
      {R"("source_component_id":"a",)", R"("source_component_id":null,)", "links[0].source_component_id: expected a text, found null"},
      {R"({"components":[)", R"({"components":[1,)", "components[0]: expected an object, found an integer"},
      {R"("links":[)", R"("links":7,"z":[)", "links: expected an array, found an integer"},
  };
  // The fragments contain characters outside ASCII, such as the label, so they are decoded as
  // UTF-8.
  for (const auto &c : cases)
    EXPECT_EQ(readError(mutated(QString::fromUtf8(c.from), QString::fromUtf8(c.to))), QString::fromUtf8(c.error)) << c.to;
  // A fault at the top has no key to name, so the place is given as "layer".
  EXPECT_EQ(readError(QStringLiteral("[]")), QStringLiteral("layer: expected an object, found an array"));
  EXPECT_EQ(readError(QStringLiteral(R"({"links":[]})")), QStringLiteral("components: missing required key"));
  // The same record is unreadable for the mind map too.
  EXPECT_EQ(readError(mutated(QStringLiteral(R"("textSize":16.0)"), QStringLiteral(R"("textSize":16)"),
                              diagram_texts::defaultMindData),
                      MindComponentData::decode),
            QStringLiteral("components[1].dynamic_data.textSize: integer literal where a real belongs"));
}

// What reading the whole text into one tree first gives: the layer text
// written back, or the fault.
QString wholeTreeOutcome(const QString &text) {
  // The reference for the comparison: the text is parsed into a whole tree before any record is
  // decoded. Nothing is canonicalized, so a difference in order would show too.
  try {
    return diagram_text::write(DiagramData::fromJson(layer_json::parse(text), FlowComponentData::decode));
  } catch (const DiagramFormatError &e) {
    return e.message();
  }
}

// The same outcome by way of the reader under test: either the layer written back or the message
// of the fault, so that both kinds compare as plain text.
QString readOutcome(const QString &text) {
  try {
    return diagram_text::write(readFlow(text));
  } catch (const DiagramFormatError &e) {
    return e.message();
  }
}

TEST(LayerFormat, ReadingItemByItemAcceptsAndFaultsAsTheWholeTree) {
  // The first component of kFlow, a readable one.
  const qsizetype open = kFlow.indexOf(u'['), close = kFlow.indexOf(QStringLiteral("},{\"id\":\"a\""));
  // `open` is the bracket of the components list and `close` the brace that ends the first
  // component. A length of close - open starting at open + 1 takes in that brace, so the piece is
  // a complete object.
  const QString component = kFlow.mid(open + 1, close - open);
  std::vector<QString> texts = {
      // repeated lists: the last one counts, whatever the first held
      QStringLiteral(R"({"components":[7],"links":[],"components":[]})"),
      QStringLiteral(R"({"components":[],"links":[],"components":[7]})"),
      QStringLiteral(R"({"components":[%1],"links":[],"components":[]})").arg(component),
      QStringLiteral(R"({"components":[%1],"links":[],"components":null})").arg(component),
      QStringLiteral(R"({"components":null,"links":[],"components":[%1]})").arg(component),
      // faults of both lists and a missing one: fromJson's order, not the text's
      QStringLiteral(R"({"links":[5],"components":[6]})"),
      QStringLiteral(R"({"components":[6]})"),
      QStringLiteral(R"({"links":[5],"components":[%1,6]})").arg(component),
      // a bad item before a syntax fault: the syntax fault
      QStringLiteral(R"({"components":[6],"links":[})"),
      QStringLiteral(R"({"components":[6],"links":[]} x)"),
      // lists nested below the top level are not items
      QStringLiteral(R"({"components":[],"links":[],"x":{"components":[6]}})"),
  };
  // And random damage to a readable layer.
  std::mt19937 rng(5);
  // Characters that mean something in JSON, so that damage often hits the structure, the numbers
  // or the literals. The seed is fixed, so each run tries the same texts.
  const char16_t alphabet[] = u"{}[]\",:0.-e5tnu\\ ";
  for (int round = 0; round < 2000; ++round) {
    QString s = kFlow;
    // The limit is drawn anew at each check, and is 1, 2 or 3. The first edit is therefore made in
    // every round, a second in about two of three, and a fourth never.
    for (int k = 0; k < 1 + int(rng() % 3); ++k) {
      const qsizetype at = qsizetype(rng() % quint32(s.size()));
      // Half the edits remove a character and half insert one. In the index, sizeof / 2 counts the
      // 16-bit units and the - 1 leaves out the closing zero.
      if (rng() % 2) s.remove(at, 1);
      else s.insert(at, QChar(alphabet[rng() % (sizeof alphabet / 2 - 1)]));
    }
    texts.push_back(s);
  }
  // Damaged texts may still be readable, so neither a fault nor a success is expected as such; the
  // two ways only have to agree.
  for (const QString &text : texts) EXPECT_EQ(readOutcome(text), wholeTreeOutcome(text)) << text.toStdString();
}

TEST(LayerFormat, AbsentKeysReadAsStoredDefaults) {
  QString text = kFlow;
  // Unlike mutated(), this replaces every occurrence, so both components lose these keys.
  for (const char *k : {R"("leve":0,)", R"("isShow":1,)", R"("direction":"right",)", R"("theme":"dark",)"})
    text.replace(QString::fromUtf8(k), QString());
  text.replace(QStringLiteral(R"("type":"normal",)"), QString());
  text.replace(QStringLiteral(R"("start_point":"right",)"), QString());
  // The defaults are the same values that kFlow had stored, but the keys are gone from the text,
  // so the reader must supply them.
  const DiagramData d = readFlow(text);
  for (const auto &c : d.components) {
    EXPECT_EQ(c->leve, 0);
    EXPECT_EQ(c->isShow, 1);
    EXPECT_EQ(c->direction, QStringLiteral("right"));
    EXPECT_EQ(c->theme, QStringLiteral("dark"));
  }
  EXPECT_EQ(d.links[0]->type, QStringLiteral("normal"));
  // An absent start point has no default text; it reads as no value.
  EXPECT_FALSE(d.links[0]->startPoint.has_value());
  // null reads like absent for the defaulted keys.
  const DiagramData n = readFlow(mutated(QStringLiteral(R"("leve":0,"isShow":1,"direction":"right","theme":"dark")"),
                                         QStringLiteral(R"("leve":null,"isShow":null,"direction":null,"theme":null)")));
  // Only the first component was changed to nulls, so that is the one examined.
  EXPECT_EQ(n.components[0]->isShow, 1);
  EXPECT_EQ(n.components[0]->theme, QStringLiteral("dark"));
}

TEST(LayerFormat, ConnectionTypeZeroIsOutgoingAnythingElseIncoming) {
  // Only the integer 0 means outgoing. The real 0.0, the text "0", null and a missing key all read
  // as incoming, and none of them is a fault, although a real in place of an integer is rejected
  // for z_order.
  const struct {
    const char *type;
    bool out;
  } cases[] = {{R"("type":0,)", true}, {R"("type":1,)", false}, {R"("type":5,)", false}, {"", false},
               {R"("type":0.0,)", false}, {R"("type":"0",)", false}, {R"("type":null,)", false}};
  for (const auto &c : cases) {
    // The search text takes in the connection_id key, so it meets the connection of "b" and not
    // some other "type". The empty case drops the key altogether.
    const DiagramData d = readFlow(mutated(QStringLiteral(R"("type":1,"connection_id")"),
                                           QString::fromUtf8(c.type) + QStringLiteral(R"("connection_id")")));
    EXPECT_EQ(d.components[0]->connections[0].isOut(), c.out) << c.type;
  }
}

TEST(LayerFormat, ReadableOddLayersAreKeptNotRepaired) {
  // A link to an absent component, children naming absent ids, a parent cycle,
  // unknown keys everywhere, a colour in another text form.
  const QString odd = QStringLiteral(
      R"({"extra":[1,{"deep":[true]}],"components":[)"
      R"({"id":"p","position":[0.0,0.0],"size":[1.0,1.0],"min_size":[1.0,1.0],"z_order":0,"parent_id":"q",)"
      R"("children_ids":["q","ghost","q"],"connections":[{"type":0,"connection_id":"nolink","other_component_id":"ghost"}],)"
      R"j("unknown":{"a":1},"dynamic_data":{"color":"Color(0xff00ff00)","textColor":"ff0000","borderColor":"","who":1}},)j"
      R"({"id":"q","position":[0.0,0.0],"size":[1.0,1.0],"min_size":[1.0,1.0],"z_order":0,"parent_id":"p",)"
      R"("children_ids":["p"],"connections":[],"dynamic_data":{"color":"1","textColor":"2","borderColor":"3",)"
      R"("textAlignment":"alignment.center"}}],)"
      R"("links":[{"id":"x","source_component_id":"p","target_component_id":"gone","type":"strange",)"
      R"("link_style":{"line_type":0,"arrow_type":0,"back_arrow_type":0,"arrow_size":1.0,"back_arrow_size":1.0,)"
      R"("line_width":1.0,"labelText":"","color":"ff0000ff","more":2},"link_points":[[0.0,0.0,9.0]]}]})");
  // What survives is the meaning: ghost ids, repeated children and the parent cycle stay. What
  // changes is the form: unknown keys go, absent ones are written with their defaults, and a point
  // keeps its first two numbers. Colours become decimal: "ff0000" has no alpha and gets a full
  // one, 0xFFFF0000 or 4294901760, while "ff0000ff" is 0xFF0000FF or 4278190335.
  const QString written = canonicalText(odd, FlowComponentData::decode);
  EXPECT_EQ(written,
            QStringLiteral(
                R"({"components":[)"
                R"({"id":"p","position":[0.0,0.0],"size":[1.0,1.0],"min_size":[1.0,1.0],"leve":0,"isShow":1,)"
                R"("direction":"right","theme":"dark","type":null,"z_order":0,"parent_id":"q",)"
                R"("children_ids":["q","ghost","q"],"connections":[{"type":0,"connection_id":"nolink","other_component_id":"ghost"}],)"
                R"("dynamic_data":{"color":"4278255360","textColor":"4294901760","borderColor":"4280361249",)"
                R"("text":"","textBold":false,"textSize":12.0,"borderWidth":2.0,"textAlignment":"Alignment.center"}},)"
                R"({"id":"q","position":[0.0,0.0],"size":[1.0,1.0],"min_size":[1.0,1.0],"leve":0,"isShow":1,)"
                R"("direction":"right","theme":"dark","type":null,"z_order":0,"parent_id":"p",)"
                R"("children_ids":["p"],"connections":[],"dynamic_data":{"color":"1","textColor":"2","borderColor":"3",)"
                R"("text":"","textBold":false,"textSize":12.0,"borderWidth":2.0,"textAlignment":"Alignment.center"}}],)"
                R"("links":[{"id":"x","source_component_id":"p","target_component_id":"gone","type":"strange",)"
                R"("start_point":null,"end_point":null,)"
                R"("link_style":{"line_type":0,"arrow_type":0,"back_arrow_type":0,"arrow_size":1.0,"back_arrow_size":1.0,)"
                R"("line_width":1.0,"labelText":"","color":"4278190335"},"link_points":[[0.0,0.0]]}]})"));
  // The written form is settled: reading it again and writing it gives the same text.
  EXPECT_EQ(canonicalText(written, FlowComponentData::decode), written);
}

TEST(LayerFormat, ListsAreSortedByUtf16CodeUnitsAndLaterDuplicatesWin) {
  // Builds a component of which only the id and x matter here; x tells two components with the
  // same id apart.
  auto comp = [](const QString &id, double x) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1), QSizeF(1, 1),
                                             std::nullopt);
    c->id = id;
    c->position = QPointF(x, 0);
    return c;
  };
  DiagramData d;
  // By code point the emoji, U+1F600, would come after U+FF21. By code unit its first half,
  // 0xD83D, is less than 0xFF21, so it must come before; the pair tells the two orders apart.
  const QString fullwidthA = QString(QChar(0xFF21));     // above the surrogates by code unit
  const QString emoji = QString::fromUtf16(u"\U0001F600");  // a surrogate pair, 0xD83D first
  // Deliberately out of order, with "abc" twice: first at x = 0, then at x = 5.
  d.components = {comp(fullwidthA, 0), comp(QStringLiteral("abc"), 0), comp(QStringLiteral("222222"), 0),
                  comp(emoji, 0),      comp(QStringLiteral("111111"), 0), comp(QStringLiteral("B"), 0),
                  comp(QStringLiteral("abc"), 5)};
  // Ids alike in their first eight units, or apart only by their length.
  const QString zeroUnit = QStringLiteral("abc") + QChar(0);
  for (const QString &id : {QStringLiteral("abcdefghij"), QStringLiteral("abcdefgh"), zeroUnit,
                            QStringLiteral("abcdefghi"), QStringLiteral("abcdefgha")})
    d.components.push_back(comp(id, 0));
  // A second "abcdefghij", at x = 7, tests that duplicates are also found among ids that are alike
  // in their first eight units.
  d.components.push_back(comp(QStringLiteral("abcdefghij"), 7));
  diagram_text::canonicalize(d);
  QStringList ids;
  for (const auto &c : d.components) ids << c->id;
  // Thirteen components go in and eleven remain, one for each id. Digits come before capitals and
  // capitals before small letters, and an id comes before the longer ones that begin with it.
  EXPECT_EQ(ids, (QStringList{"111111", "222222", "B", "abc", zeroUnit, "abcdefgh", "abcdefgha", "abcdefghi",
                              "abcdefghij", emoji, fullwidthA}));
  EXPECT_EQ(d.components[3]->position.x(), 5.0);  // the later "abc"
  EXPECT_EQ(d.components[8]->position.x(), 7.0);  // the later "abcdefghij"
}

TEST(LayerFormat, WritingANonFiniteRealFailsNamingThePlace) {
  DiagramData d = readFlow(kFlow);
  // The layer is not canonicalized, so index 1 is "a", and the height is the second number of the
  // size; hence the place components[1].size[1].
  d.components[1]->size.setHeight(std::numeric_limits<double>::quiet_NaN());
  try {
    diagram_text::write(d);
    // Reached only when the write succeeds, which would put a value into the text that JSON has no
    // form for.
    FAIL() << "written";
  } catch (const DiagramFormatError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("components[1].size[1]: non-finite real"));
  }
  // A fresh layer, so that the NaN from the step above is gone and cannot be the fault that is
  // reported.
  d = readFlow(kFlow);
  // The x of the third point, so the place ends in [2][0].
  d.links[0]->linkPoints[2].setX(std::numeric_limits<double>::infinity());
  try {
    diagram_text::write(d);
    FAIL() << "written";
  } catch (const DiagramFormatError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("links[0].link_points[2][0]: non-finite real"));
  }
  d = readFlow(kFlow);
  d.components[0]->dynamicData().setTextSize(-std::numeric_limits<double>::infinity());
  // Negative infinity in a style value must fail too; here only the kind of exception is checked,
  // not the place.
  EXPECT_THROW(diagram_text::write(d), DiagramFormatError);
}

TEST(LayerFormat, ACopyIsWhatTheTextWouldBringBack) {
  {
    const DiagramData d = readFlow(kFlow);
    DiagramData copied = diagram_text::copy(d, FlowComponentData::decode);
    // The right-hand side takes the long way, writing the layer and reading it back; the copy must
    // write the same text as that.
    EXPECT_EQ(diagram_text::write(copied), diagram_text::write(readFlow(diagram_text::write(d))));
    // Records of its own.
    ASSERT_FALSE(copied.components.empty());
    EXPECT_NE(copied.components[0].get(), d.components[0].get());
    // Moving the copied component must not move the original, which is then compared with a layer
    // freshly read from the fixture.
    copied.components[0]->position += QPointF(5, 5);
    EXPECT_EQ(diagram_text::write(d), diagram_text::write(readFlow(kFlow)));
  }
  // What cannot be written is not copied either, and the fault names the same place.
  DiagramData d = readFlow(kFlow);
  d.components[1]->size.setHeight(std::numeric_limits<double>::quiet_NaN());
  try {
    // The copy is expected to fail just as write does, with the same message, so a caller can
    // treat both alike.
    diagram_text::copy(d, FlowComponentData::decode);
    FAIL() << "copied";
  } catch (const DiagramFormatError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("components[1].size[1]: non-finite real"));
  }
}

TEST(LayerFormat, AnyDamageThrowsOnlyTheFormatError) {
  // Every prefix of a layer text and random byte damage: a format error or a
  // layer, never another exception, a crash or a hang.
  const QString base = diagram_texts::defaultMindData;
  // Stops one short of the full text. Each shorter prefix, the empty one included, lacks at least
  // the closing brace, so none of them may be read.
  for (qsizetype n = 0; n < base.size(); ++n) {
    try {
      readMind(base.left(n));
      // Records the failure and goes on, so one run reports every prefix that was wrongly read.
      ADD_FAILURE() << "prefix of " << n << " read";
    } catch (const DiagramFormatError &) {
    }
  }
  std::mt19937 rng(21);
  const char16_t alphabet[] = u"{}[]\",:0.-e5tnu\\ ";
  for (int round = 0; round < 3000; ++round) {
    QString s = base;
    // Drawn once for the round, from one to four edits.
    const int edits = 1 + int(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      // At most four characters are removed from a text far longer than that, so the size used as
      // the divisor does not reach zero.
      const qsizetype at = qsizetype(rng() % quint32(s.size()));
      // Three kinds of damage with equal chances: a character removed, one inserted, or one
      // overwritten, which keeps the length.
      switch (rng() % 3) {
      case 0: s.remove(at, 1); break;
      case 1: s.insert(at, QChar(alphabet[rng() % (sizeof alphabet / 2 - 1)])); break;
      default: s[at] = QChar(alphabet[rng() % (sizeof alphabet / 2 - 1)]); break;
      }
    }
    try {
      // Unlike a prefix, a damaged text may still be a readable layer, so success is accepted.
      // Only DiagramFormatError is caught; another exception would leave the test body and fail
      // it.
      const DiagramData d = readMind(s);
      (void)d;
    } catch (const DiagramFormatError &) {
    }
  }
}

}  // namespace
