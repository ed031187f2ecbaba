// The flowchart and mind-map style records and their "dynamic_data" objects.
#include "diagram_editor/canvas_context/layer_json.h"
#include "flow_editor/data/flow_component_data.h"
#include "mind_editor/data/mind_component_data.h"

#include "diagram_test_util.h"

#include <gtest/gtest.h>

namespace {

layer_json::Value obj(const char16_t *text) { return layer_json::parse(QStringView(text)); }
// Comparing the written text rather than single fields also checks key order and number format,
// such as 12.0 against 12.
QString written(const StyleRecord &r) { return layer_json::write(r.toJson()); }

// Colours are stored as decimal text, so 0xFFFFFFFF becomes "4294967295". The constructor takes
// the border colour before the text colour, while the JSON has textColor first; the differing
// values here would reveal a swap. The highlight is view state: it is switched on before writing,
// has no key in the output and is off after reading.
TEST(FlowStyleRecord, WritesItsKeysInOrderAndReadsThemBack) {
  FlowComponentData r(0xFFFFFFFF, 0xFF212121, 0xFF000000, QStringLiteral("开始"), Alignment::topLeft);
  r.setTextSize(14.5);
  r.setTextBold(true);
  r.setBorderWidth(0.5);
  r.showHighlight();
  const QString text = written(r);
  EXPECT_EQ(text, QStringLiteral(R"({"color":"4294967295","textColor":"4278190080","borderColor":"4280361249",)"
                                 R"("text":"开始","textBold":true,"textSize":14.5,"borderWidth":0.5,)"
                                 R"("textAlignment":"Alignment.topLeft"})"));
  const auto back = FlowComponentData::fromJson(layer_json::parse(text));
  EXPECT_EQ(written(*back), text);
  EXPECT_FALSE(back->isHighlightVisible());
}

// A colour text that is not a number, here empty or "zz", falls back to 0xFF212121 instead of
// failing the read. The isHighlightVisible key in the input is ignored, so a stored file cannot
// switch the highlight on.
TEST(FlowStyleRecord, OnlyColoursGiveTheDefaults) {
  const auto r = FlowComponentData::fromJson(obj(uR"({"color":"1","textColor":"","borderColor":"zz","isHighlightVisible":true})"));
  EXPECT_EQ(r->text(), QString());
  EXPECT_FALSE(r->textBold());
  EXPECT_EQ(r->textSize(), 12.0);
  EXPECT_EQ(r->borderWidth(), 2.0);
  EXPECT_EQ(r->textAlignment(), Alignment::center);
  EXPECT_EQ(r->textColor(), 0xFF212121u);
  EXPECT_EQ(r->borderColor(), 0xFF212121u);
  EXPECT_FALSE(r->isHighlightVisible());
}

// Matching is case-sensitive and needs the "Alignment." prefix. Any other text in the table, the
// empty one included, reads as center without an error, and both record kinds must agree with
// alignment::fromText.
TEST(StyleRecords, AlignmentTextsMatchExactly) {
  const struct {
    const char *text;
    Alignment a;
  } cases[] = {{"Alignment.topLeft", Alignment::topLeft},         {"Alignment.topCenter", Alignment::topCenter},
               {"Alignment.topRight", Alignment::topRight},       {"Alignment.centerLeft", Alignment::centerLeft},
               {"Alignment.center", Alignment::center},           {"Alignment.centerRight", Alignment::centerRight},
               {"Alignment.bottomLeft", Alignment::bottomLeft},   {"Alignment.bottomCenter", Alignment::bottomCenter},
               {"Alignment.bottomRight", Alignment::bottomRight}, {"alignment.topLeft", Alignment::center},
               {"Alignment.TopLeft", Alignment::center},          {"topLeft", Alignment::center},
               {"", Alignment::center}};
  for (const auto &c : cases) {
    EXPECT_EQ(alignment::fromText(QString::fromUtf8(c.text)), c.a) << c.text;
    // The three colours are there so that the alignment is the only thing under test; the mind
    // record, for one, rejects an object without borderColor.
    layer_json::Value o = obj(uR"({"color":"1","textColor":"1","borderColor":"1"})");
    o.add(QStringLiteral("textAlignment"), layer_json::Value::string(QString::fromUtf8(c.text)));
    EXPECT_EQ(FlowComponentData::fromJson(o)->textAlignment(), c.a);
    EXPECT_EQ(MindComponentData::fromJson(o)->textAlignment(), c.a);
  }
  // The axes run from -1 at the left and top to 1 at the right and bottom, so bottomLeft is (-1,
  // 1).
  EXPECT_EQ(alignment::x(Alignment::bottomLeft), -1);
  EXPECT_EQ(alignment::y(Alignment::bottomLeft), 1);
}

TEST(StyleRecords, CopyKeepsTheStyleAndDropsTheHighlight) {
  FlowComponentData f(1, 2, 3, QStringLiteral("t"), Alignment::bottomCenter);
  f.setTextBold(true);
  f.showHighlight();
  const auto fc = FlowComponentData::copy(f);
  EXPECT_FALSE(fc->isHighlightVisible());
  EXPECT_TRUE(f.isHighlightVisible());
  EXPECT_EQ(written(*fc), written(f));
  // Copying through the base reference must still yield a FlowComponentData; a copy cut down to
  // the base would lose the flowchart fields.
  const std::unique_ptr<StyleRecord> viaBase = static_cast<const StyleRecord &>(f).copy();
  EXPECT_NE(dynamic_cast<FlowComponentData *>(viaBase.get()), nullptr);

  // The theme and the closed fold flag differ from what a record gets by default, so a copy that
  // forgot either of them would fail below.
  MindComponentData m(1, 2, 3, 4, std::nullopt, 3.0, QStringLiteral("n"), Alignment::center, 16.0,
                      QStringLiteral("blue"), true, false);
  m.showHighlight();
  const auto mc = MindComponentData::copy(m);
  EXPECT_FALSE(mc->isHighlightVisible());
  EXPECT_FALSE(mc->isChildrenOpen());
  EXPECT_EQ(mc->theme(), QStringLiteral("blue"));
  EXPECT_EQ(written(*mc), written(m));
}

// 4294717738 is 0xFFFC312A. When childColor and lineColor are absent they take the border colour
// on reading, and writing then spells them out, so a record read from three keys is written back
// with the full set.
TEST(MindStyleRecord, ChildAndLineColoursFallBackToTheBorder) {
  const auto r = MindComponentData::fromJson(obj(uR"({"color":"1","textColor":"2","borderColor":"4294717738"})"));
  EXPECT_EQ(r->childColor(), 0xFFFC312Au);
  EXPECT_EQ(r->lineColor(), 0xFFFC312Au);
  EXPECT_TRUE(r->isChildrenOpen());
  EXPECT_EQ(r->theme(), QStringLiteral("dark"));
  EXPECT_EQ(written(*r), QStringLiteral(R"({"color":"1","textColor":"2","borderColor":"4294717738",)"
                                        R"("childColor":"4294717738","lineColor":"4294717738","text":"",)"
                                        R"("textBold":false,"isChildrenOpen":true,"textSize":12.0,"theme":"dark",)"
                                        R"("borderWidth":2.0,"textAlignment":"Alignment.center"})"));
  // An unset colour in code is written as the border colour too.
  MindComponentData made(1, 0xFF000001, 3);
  EXPECT_TRUE(written(made).contains(QStringLiteral(R"("childColor":"4278190081","lineColor":"4278190081")")));
  // A record built in code starts with the theme "color", whereas a stored record without a theme
  // reads as "dark". Changing one default must not carry the other along.
  EXPECT_TRUE(written(made).contains(QStringLiteral(R"("theme":"color")")));
}

// Reading is strict about JSON types: a number is not taken for a text, 1 is not taken for true,
// and a borderWidth of 2 is refused where 2.0 is accepted. Each message starts with the key at
// fault, and the tests compare it in full.
TEST(MindStyleRecord, FoldFlagAndTypeFaults) {
  EXPECT_FALSE(MindComponentData::fromJson(obj(uR"({"color":"1","textColor":"2","borderColor":"3","isChildrenOpen":false})"))
                   ->isChildrenOpen());
  const struct {
    const char16_t *text;
    const char *error;
  } cases[] = {
      {uR"({"color":"1","textColor":"2"})", "borderColor: missing required key"},
      {uR"({"color":1,"textColor":"2","borderColor":"3"})", "color: expected a text, found an integer"},
      {uR"({"color":"1","textColor":"2","borderColor":"3","childColor":5})", "childColor: expected a text, found an integer"},
      {uR"({"color":"1","textColor":"2","borderColor":"3","theme":true})", "theme: expected a text, found a boolean"},
      {uR"({"color":"1","textColor":"2","borderColor":"3","isChildrenOpen":1})", "isChildrenOpen: expected a boolean, found an integer"},
      {uR"({"color":"1","textColor":"2","borderColor":"3","borderWidth":2})", "borderWidth: integer literal where a real belongs"},
      {uR"({"color":"1","textColor":"2","borderColor":"3","text":["x"]})", "text: expected a text, found an array"},
  };
  for (const auto &c : cases) {
    try {
      MindComponentData::fromJson(obj(c.text));
      // Reached only when fromJson did not throw, so a fault that is silently accepted fails the
      // test with the message that was expected.
      ADD_FAILURE() << "accepted " << c.error;
    } catch (const DiagramFormatError &e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
    }
  }
}

}  // namespace
