/*
 * Checks the JSON text form of a drawing stroke: writing a StrokeRecord, reading it back, and
 * refusing text that describes no usable stroke. The path is JSON inside JSON, an array kept as a
 * string member, so its quotes are escaped once more in the fixtures. One reference text, kLine,
 * ties the tests together: writing must give exactly that text, and other spellings of the same
 * record must come back to it after a read and a write. Failure to read shows in the record's
 * valid flag. The long-path and number tests hold the quicker ways of reading to the results of
 * the plain one.
 */
#include "qstring_print.h"
#include "drawing_board/stroke_record.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {
// The reference spelling, compared as whole text, so a changed key order or number format fails
// several tests at once. Whole reals keep their ".0", and the colour is the decimal text of a
// 32-bit ARGB value: 4278190080 is 0xFF000000, opaque black.
const QString kLine =
    R"({"paintType":"simpleLine","startPoint":{"x":10.0,"y":20.0},"endPoint":{"x":30.0,"y":40.0},)"
    R"("path":"[{\"x\":10.0,\"y\":20.0},{\"x\":12.0,\"y\":20.0}]","color":"4278190080","thickness":1.6,)"
    R"("xLeft":10.0,"xRight":30.0,"yTop":20.0,"yBottom":40.0})";
}

TEST(StrokeRecord, WritesKeysInOrderWithRealsAndTheEmbeddedPath) {
  StrokeRecord r;
  r.valid = true;
  r.paintType = "simpleLine";
  r.startPoint = {10, 20};
  r.endPoint = {30, 40};
  r.path = {{10, 20}, {12, 20}};
  r.color = QColor(0xFF000000u);
  r.thickness = 1.6;
  r.xLeft = 10;
  r.xRight = 30;
  r.yTop = 20;
  r.yBottom = 40;
  EXPECT_EQ(stroke_record::write(r), kLine);

  r.paintType = "smoothLine";
  // The five values come out under x, y, x2, y2 and w, where the two-value points above gave x and
  // y alone.
  r.path = {{20, 0, 25, 5, 1.6}};
  EXPECT_EQ(stroke_record::pathText(r), R"([{"x":20.0,"y":0.0,"x2":25.0,"y2":5.0,"w":1.6}])");
  r.paintType = "circle";
  r.path = {};
  EXPECT_EQ(stroke_record::pathText(r), "[]");
}

TEST(StrokeRecord, ReadsWhatItWrites) {
  const StrokeRecord r = stroke_record::read(kLine);
  ASSERT_TRUE(r.valid);
  EXPECT_EQ(r.kind(), PaintType::simpleLine);
  EXPECT_EQ(r.startPoint, QPointF(10, 20));
  EXPECT_EQ(r.endPoint, QPointF(30, 40));
  EXPECT_EQ(r.path, (std::vector<RecordPoint>{{10, 20}, {12, 20}}));
  EXPECT_EQ(r.color.rgba(), 0xFF000000u);
  EXPECT_DOUBLE_EQ(r.thickness, 1.6);
  // Writing the record just read must restore the text, which also covers the box fields that are
  // not compared one by one here.
  EXPECT_EQ(stroke_record::write(r), kLine);
}

// Without the four box members the reader works the box out itself. For a line it spans the start,
// the end and the path points: x runs over 5, 1, 5 and 8, giving 1 to 8, and y over 7, 9, 7 and 3,
// giving 3 to 9. The thickness of 2 does not widen it.
TEST(StrokeRecord, ReadsIntegersAsRealsAndComputesAMissingBox) {
  const StrokeRecord line = stroke_record::read(
      R"({"paintType":"simpleLine","startPoint":{"x":5,"y":7},"endPoint":{"x":1,"y":9},)"
      R"("path":"[{\"x\":5,\"y\":7},{\"x\":8,\"y\":3}]","color":"4278190080","thickness":2})");
  ASSERT_TRUE(line.valid);
  EXPECT_DOUBLE_EQ(line.thickness, 2.0);
  EXPECT_EQ(line.xLeft, 1);
  EXPECT_EQ(line.xRight, 8);
  EXPECT_EQ(line.yTop, 3);
  EXPECT_EQ(line.yBottom, 9);

  // A circle's box comes from its centre and radius, not from its two points. The start is the
  // centre, and the end lies 3 and 4 away, so the radius is 5 and the box runs from 95 to 105 both
  // ways.
  const StrokeRecord circle = stroke_record::read(
      R"({"paintType":"circle","startPoint":{"x":100.0,"y":100.0},"endPoint":{"x":103.0,"y":104.0},)"
      R"("path":"[]","color":"4278190080","thickness":1.6})");
  ASSERT_TRUE(circle.valid);
  EXPECT_EQ(circle.xLeft, 95);
  EXPECT_EQ(circle.xRight, 105);
  EXPECT_EQ(circle.yTop, 95);
  EXPECT_EQ(circle.yBottom, 105);
}

// A colour text that is no number does not spoil the record: "blue" falls back to 0xFF212121 and
// the record stays valid. A colour of another JSON type is refused instead, as the list of invalid
// records shows.
TEST(StrokeRecord, ColourTexts) {
  const struct {
    const char *color;
    QRgb argb;
  } cases[] = {{"4278190080", 0xFF000000u}, {"4294901760", 0xFFFF0000u}, {"", 0xFF212121u}, {"blue", 0xFF212121u}};
  for (const auto &c : cases) {
    QString text = kLine;
    // The quotes belong to the text searched for, so the whole value is swapped and the member
    // stays a JSON string.
    text.replace("\"4278190080\"", QString("\"%1\"").arg(c.color));
    const StrokeRecord r = stroke_record::read(text);
    ASSERT_TRUE(r.valid) << c.color;
    EXPECT_EQ(r.color.rgba(), c.argb) << c.color;
  }
}

// The longer entries break one rule each, so the printed text points to the rule that gave way. A
// member of the wrong JSON type is not converted: a number given as text, a path given as a bare
// array or a colour given as a number makes the whole record invalid. Size matters too:
// coordinates of 1e8 and -2e7 and thicknesses of -1 and 1000.5 are out of range, and 1e999 does
// not fit a double at all.
TEST(StrokeRecord, UnreadableOrAbsurdRecordsAreInvalid) {
  const char *cases[] = {
      "",
      "not json",
      "[1,2]",
      R"({"paintType":3})",
      R"({"paintType":"simpleLine"})",
      R"({"paintType":"simpleLine","startPoint":{"x":"1","y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":"1","thickness":1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"{}","color":"1","thickness":1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[1,2]","color":"1","thickness":1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":[],"color":"1","thickness":1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":4278190080,"thickness":1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":"1","thickness":"1"})",
      // smooth segments need their end point
      R"({"paintType":"smoothLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[{\"x\":1,\"y\":2}]","color":"1","thickness":1})",
      // a box given in part
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":"1","thickness":1,"xLeft":0})",
      // absurd values
      R"({"paintType":"simpleLine","startPoint":{"x":1e8,"y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":"1","thickness":1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[{\"x\":1,\"y\":-2e7}]","color":"1","thickness":1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":"1","thickness":-1})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":"1","thickness":1000.5})",
      R"({"paintType":"simpleLine","startPoint":{"x":1,"y":2},"endPoint":{"x":1e999,"y":2},"path":"[]","color":"1","thickness":1})",
      R"({"paintType":"picture","picture":"{FILE}/a.png","width":"10","height":10})",
  };
  for (const char *text : cases) EXPECT_FALSE(stroke_record::read(QString::fromUtf8(text)).valid) << text;
}

TEST(StrokeRecord, PictureAndUnknownKinds) {
  const StrokeRecord pic = stroke_record::read(
      R"({"paintType":"picture","picture":"{FILE}/a.png||https://h/a.png","width":800,"height":600})");
  // A picture record needs no points, colour or thickness. Its source is kept as one text, with
  // the address after "||" still in it.
  ASSERT_TRUE(pic.isPicture());
  EXPECT_EQ(pic.picture, "{FILE}/a.png||https://h/a.png");
  EXPECT_EQ(pic.width, 800);
  EXPECT_EQ(pic.height, 600);

  // A kind no code knows is still a readable record; it just has no kind.
  const StrokeRecord other = stroke_record::read(
      R"({"paintType":"hologram","startPoint":{"x":1,"y":2},"endPoint":{"x":1,"y":2},"path":"[]","color":"1","thickness":1})");
  EXPECT_TRUE(other.valid);
  EXPECT_FALSE(other.kind().has_value());
}

TEST(StrokeRecord, OtherSpellingsOfTheSameRecordReadTheSame) {
  const char *cases[] = {
      // whitespace, other key order, integers
      R"( { "color" : "4278190080", "paintType" : "simpleLine", "startPoint" : { "y" : 20, "x" : 10 },
          "endPoint":{"x":30,"y":40},"path":"[ {\"x\": 10, \"y\": 20.0}, {\"y\":20,\"x\":12} ]",
          "thickness":1.6,"xLeft":10,"xRight":30,"yTop":20,"yBottom":40} )",
      // keys nobody writes, escapes in texts, a duplicate key (the last one counts)
      R"({"paintType":"simple\u004cine","extra":[1,{"a":null}],"startPoint":{"x":10.0,"y":20.0,"z":true},)"
      R"("endPoint":{"x":30.0,"y":40.0},"path":"[{\"x\":10.0,\"y\":20.0},\n{\"x\":12.0,\"y\":20.0}]",)"
      R"("color":"\u0034278190080","thickness":9,"thickness":1.6,"xLeft":10.0,"xRight":30.0,"yTop":20.0,"yBottom":40.0})",
      // a path key spelled with an escape, a point key nobody writes
      R"({"paintType":"simpleLine","startPoint":{"x":10.0,"y":20.0},"endPoint":{"x":30.0,"y":40.0},)"
      R"("path":"[{\"\\u0078\":10.0,\"y\":20.0,\"q\":1},{\"x\":12.0,\"y\":20.0}]","color":"4278190080",)"
      R"("thickness":1.6,"xLeft":10.0,"xRight":30.0,"yTop":20.0,"yBottom":40.0})",
      // exponent forms
      R"({"paintType":"simpleLine","startPoint":{"x":1e1,"y":2.0E1},"endPoint":{"x":30.0,"y":40.0},)"
      R"("path":"[{\"x\":0.1e2,\"y\":20.0},{\"x\":12.0,\"y\":20.0}]","color":"4278190080","thickness":16e-1,)"
      R"("xLeft":10.0,"xRight":30.0,"yTop":20.0,"yBottom":40.0})",
  };
  for (const char *text : cases) {
    const StrokeRecord r = stroke_record::read(QString::fromUtf8(text));
    EXPECT_TRUE(r.valid) << text;
    EXPECT_EQ(stroke_record::write(r), kLine) << text;
  }
}

TEST(StrokeRecord, ALongPathReadInPiecesReadsAsOnePass) {
  // Several megabytes of points, read in pieces on several threads: each
  // point as written, in order. Points whose key holds "},{" make a cut land
  // inside a point, and the path is read in one pass instead. A brace in a
  // key does not count as a point.
  auto record = [](const QString &point, int n, auto value) {
    QStringList points;
    for (int i = 0; i < n; ++i) points << point.arg(value(i).first, 0, 'f', 2).arg(value(i).second, 0, 'f', 2);
    return QStringLiteral(R"({"paintType":"simpleLine","startPoint":{"x":1.0,"y":2.0},"endPoint":{"x":1.0,"y":2.0},)"
                          R"("path":"[%1]","color":"4278190080","thickness":1.6,)"
                          R"("xLeft":0.0,"xRight":9000.0,"yTop":0.0,"yBottom":9000.0})")
        .arg(points.join(u','));
  };
  // The fractions .25 and .5 are exact in binary and survive two decimals, so points can be
  // compared with ==. x repeats after 9000 points but y does not repeat with it: point 14 is
  // (14.25, 2.5) and point 9014 is (14.25, 1287.5), so a piece put in the wrong place shows.
  auto value = [](int i) { return std::pair<double, double>((i % 9000) + 0.25, (i / 7 % 9000) + 0.5); };
  // The templates are escaped for their place inside the path string. In the last one, four
  // backslashes in the record are two in the path text and one in the key, so a scan starting
  // among them could take the closing quote for an escaped one.
  const struct {
    QString point;
    int n;
  } cases[] = {
      {QStringLiteral(R"({\"x\":%1,\"y\":%2})"), 200000},
      {QStringLiteral(R"({\"x\":%1,\"k},{\":0,\"y\":%2})"), 150000},
      {QStringLiteral(R"({\"x\":%1,\"k{\":0,\"y\":%2})"), 150000},
      // characters beyond one UTF-16 unit, wherever the text is cut to be converted
      {QStringLiteral(R"({\"x\":%1,\"🖊\":0,\"y\":%2})"), 150000},
      // escaped backslashes in keys, wherever a piece of the scan starts
      {QStringLiteral(R"({\"x\":%1,\"k\\\\\":0,\"y\":%2})"), 150000},
  };
  for (const auto &k : cases) {
    const StrokeRecord r = stroke_record::read(record(k.point, k.n, value));
    ASSERT_TRUE(r.valid) << k.point.toStdString();
    // Checked first and fatally, because the loop below indexes the path up to n.
    ASSERT_EQ(r.path.size(), size_t(k.n));
    for (int i = 0; i < k.n; ++i) {
      // Fatal as well, so that a shifted path stops at its first wrong point instead of reporting
      // every later one.
      ASSERT_EQ(r.path[size_t(i)].x, value(i).first) << i;
      ASSERT_EQ(r.path[size_t(i)].y, value(i).second) << i;
    }
  }
}

TEST(StrokeRecord, ALongPathWithAFaultReadsAsTheGeneralReaderDecides) {
  // A long path whose text holds, at one point, something the plain form
  // never has: an escaped newline (whitespace once unescaped: the record
  // reads) or a raw control character (not JSON: the record is unreadable).
  const auto record = [](const QString &fault) {
    QStringList points;
    // The fault goes between the closing brace of point 77777 and the comma after it, far from
    // both ends of the text. That point reads 2777.5, since 77777 % 5000 is 2777.
    for (int i = 0; i < 120000; ++i)
      points << QStringLiteral(R"({\"x\":%1.5,\"y\":2.25})").arg(i % 5000) + (i == 77777 ? fault : QString());
    return QStringLiteral(R"({"paintType":"simpleLine","startPoint":{"x":1.0,"y":2.0},"endPoint":{"x":1.0,"y":2.0},)"
                          R"("path":"[%1]","color":"4278190080","thickness":1.6,)"
                          R"("xLeft":0.0,"xRight":9000.0,"yTop":0.0,"yBottom":9000.0})")
        .arg(points.join(u','));
  };
  // "\\n" puts a backslash and an n in the record, while "\t" puts a real tab there. \q is no
  // escape that JSON knows, so it already breaks the outer string.
  const struct {
    const char *name;
    QString fault;
    bool valid;
  } cases[] = {{"escaped newline", QStringLiteral("\\n"), true}, {"raw tab", QStringLiteral("\t"), false},
               {"unknown escape", QStringLiteral("\\q"), false}};
  for (const auto &c : cases) {
    const StrokeRecord r = stroke_record::read(record(c.fault));
    EXPECT_EQ(r.valid, c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(r.path.size(), 120000u) << c.name;
    }
  }
}

TEST(StrokeRecord, NumbersReadAsTheStandardParserReadsThem) {
  // Short decimals are read by a quicker way; every form gives the double
  // the standard parser gives for the same text.
  const char *numbers[] = {"0",   "-0",    "-0.0", "7",     "0.1",      "0.3",       "1.005",           "-12.75",
                           "600.12", "999999999999999", "99999999999999.9", "0.000000000000001",
                           "1234567890123456",  "9007199254740993", "123456.7890123456", "5e-1", "-2.5E3", "1e308"};
  for (const char *n : numbers) {
    // %1 stands twice and a single arg() fills both, so the same number is read once as a member
    // of the record and once inside the path text.
    const QString text = QStringLiteral(R"({"paintType":"simpleLine","startPoint":{"x":%1,"y":0.0},)"
                                        R"("endPoint":{"x":0.0,"y":0.0},"path":"[{\"x\":%1,\"y\":0.0}]",)"
                                        R"("color":"4278190080","thickness":1.6})")
                             .arg(QLatin1String(n));
    double expected = 0;
    // The reference value is the nearest double. 9007199254740993 is 2^53 + 1, which no double
    // holds, so it must come out as 9007199254740992.
    std::from_chars(n, n + std::strlen(n), expected);
    const StrokeRecord r = stroke_record::read(text);
    // The size is asked for rather than valid, because some of these numbers, such as 1e308, are
    // far beyond the range accepted for coordinates.
    ASSERT_EQ(r.path.size(), 1u) << n;
    // -0.0 == 0.0 is true, so the comparison below could not notice a lost minus sign.
    EXPECT_EQ(std::signbit(r.path[0].x), std::signbit(expected)) << n;
    EXPECT_EQ(r.path[0].x, expected) << n;
    EXPECT_EQ(r.startPoint.x(), expected) << n;
  }
}
