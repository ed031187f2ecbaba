// The JSON text layer under the diagram format: what it accepts, what it
// rejects (and where it says the fault is), and the exact bytes it writes.
#include "diagram_editor/canvas_context/layer_json.h"

#include "diagram_test_util.h"

#include <gtest/gtest.h>

using layer_json::Value;

namespace {

// Turns a parse into one comparable text: the message of the DiagramFormatError, or "(accepted)"
// when nothing was thrown, so a text accepted by mistake shows up as a plain mismatch. An
// exception of another type passes through and fails the test.
QString errorOf(const QString &text) {
  try {
    layer_json::parse(text);
  } catch (const DiagramFormatError &e) {
    return e.message();
  }
  return QStringLiteral("(accepted)");
}

TEST(LayerJson, RejectsMalformedTextNamingThePlace) {
  // The place named moves with the parser. In {"a":01} the 0 is already a whole number, so the 1
  // at offset 6 is charged to the layer, while in {"a":1.} the number is unfinished and the fault
  // belongs to a. After a comma in an array the next element is already the place, hence [1] for
  // "[1,]". An out-of-range number is reported without an offset.
  const struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"", "layer: unexpected end of text at offset 0"},
      {"{\"a\":[1,2", "a: unexpected end of text at offset 9"},
      {"{\"a\":tru}", "a: unexpected character at offset 5"},
      {"{\"a\":1}x", "layer: unexpected text after the end at offset 7"},
      {"{\"a\":01}", "layer: unexpected character at offset 6"},
      {"{\"a\":1.}", "a: unexpected character at offset 7"},
      {"{\"a\":-}", "a: unexpected character at offset 6"},
      {"{\"a\":\"x\ty\"}", "a: raw control character in a text at offset 7"},
      {"{\"a\":\"\\x\"}", "a: bad escape at offset 7"},
      {"{\"a\":\"\\u12g4\"}", "a: bad \\u escape at offset 7"},
      {"{\"a\":[1e400]}", "a[0]: number out of range"},
      {"{\"a\":{\"b\":-1e309}}", "a.b: number out of range"},
      {"{\"a\" 1}", "layer: unexpected character at offset 5"},
      {"{\"a\":1,}", "layer: unexpected character at offset 7"},
      {"[1,]", "[1]: unexpected character at offset 3"},
  };
  for (const auto &c : cases) EXPECT_EQ(errorOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.error)) << c.text;
}

TEST(LayerJson, DeepNestingIsAnErrorNotACrash) {
  // The limit has to stop the descent early, since 100000 levels of recursion could exhaust the
  // stack. Only the end of the message is compared, which leaves the place in front of it open.
  const QString deep = QString(100000, u'[') + QString(100000, u']');
  EXPECT_TRUE(errorOf(deep).endsWith(QStringLiteral("nesting deeper than 200 levels")));
  // Each brace becomes {"k": so the text opens 50000 objects and closes none; the depth error must
  // come before the end of the text is reached.
  const QString objects = QString(50000, u'{').replace(u'{', QStringLiteral("{\"k\":")) + QStringLiteral("1");
  EXPECT_TRUE(errorOf(objects).endsWith(QStringLiteral("nesting deeper than 200 levels")));
  // Just below the limit reads.
  EXPECT_NO_THROW(layer_json::parse(QString(199, u'[') + QString(199, u']')));
}

TEST(LayerJson, NumbersKeepTheirLiteralKind) {
  // The spelling of a literal decides its kind, not its value: 5 is an Integer and 5.0 a Real, and
  // -0 is still an Integer.
  const Value v = layer_json::parse(
      u"[0,-0,5,5.0,-9223372036854775808,9223372036854775807,9223372036854775808,-9223372036854775809,"
      u"123456789012345678901234567890,1e2,2E-3,1e-400,-1e-400]");
  const auto &i = v.items();
  ASSERT_EQ(i.size(), 13u);
  EXPECT_EQ(i[0].kind(), Value::Kind::Integer);
  EXPECT_EQ(i[1].kind(), Value::Kind::Integer);
  EXPECT_EQ(i[2].kind(), Value::Kind::Integer);
  EXPECT_EQ(i[3].kind(), Value::Kind::Real);
  EXPECT_EQ(i[4].asInteger(), std::numeric_limits<qint64>::min());
  EXPECT_EQ(i[5].asInteger(), std::numeric_limits<qint64>::max());
  // One past either end of the 64-bit range gets a kind of its own instead of being rounded to a
  // real or refused.
  EXPECT_EQ(i[6].kind(), Value::Kind::BigInteger);
  EXPECT_EQ(i[7].kind(), Value::Kind::BigInteger);
  EXPECT_EQ(i[8].kind(), Value::Kind::BigInteger);
  // An exponent makes a Real even when the value is whole, as 1e2 is.
  EXPECT_EQ(i[9].kind(), Value::Kind::Real);
  EXPECT_EQ(i[9].asReal(), 100.0);
  EXPECT_EQ(i[10].asReal(), 0.002);
  // Below the smallest double reads as zero, keeping its sign.
  EXPECT_EQ(i[11].asReal(), 0.0);
  // -0.0 == 0.0 holds, so only the sign bit can show that the minus survived.
  EXPECT_TRUE(std::signbit(i[12].asReal()));
}

TEST(LayerJson, DuplicateKeysReadTheLastOne) {
  const Value v = layer_json::parse(u"{\"a\":1,\"a\":2}");
  ASSERT_NE(v.find(u"a"), nullptr);
  EXPECT_EQ(v.find(u"a")->asInteger(), 2);
}

TEST(LayerJson, StringsReadAndWriteAsTheStoredFormDoes) {
  const struct {
    const char16_t *in;   // JSON text of one string
    const char16_t *out;  // what the writer gives back
  } cases[] = {
      {uR"("plain")", uR"("plain")"},
      {uR"("a/b\/c")", uR"("a/b/c")"},
      {uR"("q\"b\\")", uR"("q\"b\\")"},
      {uR"("\b\t\n\f\r")", uR"("\b\t\n\f\r")"},
      {uR"("\u0001\u001F\u007f")", u"\"\\u0001\\u001f\x7f\""},
      {uR"("\u4e2d文")", uR"("中文")"},
      {uR"("\ud83d\ude00")", u"\"\U0001F600\""},
      {uR"("\udc00")", uR"("\udc00")"},
      {uR"("x\uD83Dy")", uR"("x\ud83dy")"},
      {uR"("\ude00\ud83d")", uR"("\ude00\ud83d")"},
  };
  for (const auto &c : cases) {
    const Value v = layer_json::parse(QStringView(c.in));
    EXPECT_EQ(layer_json::write(v), QString::fromUtf16(c.out)) << QString::fromUtf16(c.in).toStdString();
  }
  // A lone surrogate read from an escape is that one UTF-16 unit.
  EXPECT_EQ(layer_json::parse(uR"("\udc00")").asString(), QString(QChar(char16_t(0xDC00))));
}

TEST(LayerJson, WriterIsCompactAndKeepsKeyOrder) {
  Value o = Value::object();
  o.add(QStringLiteral("z"), Value::integer(-3));
  // A whole real is written with ".0"; as plain 363 it would read back as an Integer.
  o.add(QStringLiteral("a"), Value::real(363.0));
  // A default-constructed Value is null.
  o.add(QStringLiteral("m"), Value());
  Value arr = Value::array();
  arr.push(Value::boolean(true));
  // The reals cover both notations: 0.00001 stays in decimals, while 1.5e-7 and 1e21 take an
  // exponent, the latter with an explicit plus sign.
  arr.push(Value::real(0.00001));
  arr.push(Value::real(1e21));
  arr.push(Value::real(-0.0));
  arr.push(Value::real(26.666666666666668));
  arr.push(Value::real(1.5e-7));
  o.add(QStringLiteral("arr"), std::move(arr));
  EXPECT_EQ(layer_json::write(o),
            QStringLiteral(R"({"z":-3,"a":363.0,"m":null,"arr":[true,0.00001,1e+21,-0.0,26.666666666666668,1.5e-7]})"));
}

TEST(LayerJson, NonFiniteRealFailsNamingThePlaceAndWritesNothing) {
  Value inner = Value::array();
  inner.push(Value::real(1.0));
  inner.push(Value::real(std::numeric_limits<double>::infinity()));
  Value o = Value::object();
  o.add(QStringLiteral("ok"), Value::real(1.0));
  o.add(QStringLiteral("bad"), std::move(inner));
  // Filled beforehand so that a partly written result would show: the writer meets the valid "ok"
  // member before it reaches the infinity.
  QString out = QStringLiteral("kept");
  try {
    layer_json::write(o, out);
    FAIL() << "accepted";
  } catch (const DiagramFormatError &e) {
    EXPECT_EQ(e.message(), QStringLiteral("bad[1]: non-finite real"));
  }
  EXPECT_EQ(out, QStringLiteral("kept"));
  Value nan = Value::object();
  nan.add(QStringLiteral("x"), Value::real(std::nan("")));
  EXPECT_THROW(layer_json::write(nan), DiagramFormatError);
}

TEST(LayerJson, FieldReadersTellIntegersFromReals) {
  const Value o = layer_json::parse(
      uR"({"r":5.0,"i":5,"big":99999999999999999999,"s":"x","n":null,"b":true,"o":{},"a":[]})");
  const layer_json::Place here(QStringLiteral("here"));
  const layer_json::Fields f(o, here);
  EXPECT_EQ(f.real(u"r"), 5.0);
  EXPECT_EQ(f.integer(u"i"), 5);
  // "big" has twenty digits and fails both readers, each with its own reason: for real() it is an
  // integer literal, for integer() it does not fit 64 bits.
  const struct {
    std::function<void()> read;
    const char *error;
  } cases[] = {
      {[&] { f.real(u"i"); }, "here.i: integer literal where a real belongs"},
      {[&] { f.real(u"big"); }, "here.big: integer literal where a real belongs"},
      {[&] { f.integer(u"r"); }, "here.r: real where an integer belongs"},
      {[&] { f.integer(u"big"); }, "here.big: integer beyond 64 bits"},
      {[&] { f.integer(u"missing"); }, "here.missing: missing required key"},
      {[&] { f.text(u"n"); }, "here.n: expected a text, found null"},
      {[&] { f.optText(u"b"); }, "here.b: expected a text, found a boolean"},
      {[&] { f.optBoolean(u"s"); }, "here.s: expected a boolean, found a text"},
      {[&] { f.array(u"o"); }, "here.o: expected an array, found an object"},
      {[&] { f.object(u"a"); }, "here.a: expected an object, found an array"},
      {[&] { f.real(u"s"); }, "here.s: expected a real, found a text"},
  };
  for (const auto &c : cases) {
    try {
      c.read();
      // ADD_FAILURE lets the remaining cases run, where FAIL would return from the test.
      ADD_FAILURE() << "accepted: " << c.error;
    } catch (const DiagramFormatError &e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
    }
  }
  // The optional readers treat a null like an absent key, though the required text() above rejects
  // the same null; a value of the wrong type is an error for both.
  EXPECT_FALSE(f.optText(u"n").has_value());
  EXPECT_FALSE(f.optReal(u"absent").has_value());
}

}  // namespace
