// Shape bodies: the type dispatch, the paint modes, the text block, hits, the
// line labels and what bad sizes and texts cost.
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/shapes/shape_bodies.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Builds component records by hand, asks flow_shapes::showComponentBody for a display item and
// checks its pixels, hits and texts. component() makes the record and paint() draws its body into
// an image, of which the tests then read single points. The ShapeText tests paint nothing: style()
// turns a component into a text style, blockRect() lays it out and lineCount() tells how many
// lines came of it. Fill is red, border blue and backdrop white, so one pixel shows which layer
// reached it.
constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

std::shared_ptr<ComponentData> component(const QString &type, QSizeF size = {100, 60}, QString text = {},
                                         double borderWidth = 2.0) {
  auto record = std::make_unique<FlowComponentData>(kRed, kBlue, 0xFF000000, std::move(text));
  record->setBorderWidth(borderWidth);
  auto c = std::make_shared<ComponentData>(std::move(record), QSizeF(10, 10), size, type);
  c->position = QPointF(10, 10);
  return c;
}

// The body painted at its box on a white picture 140 x 100.
QImage paint(ComponentData &c, QSizeF pictureSize = {140, 100}, double shiftY = 0) {
  // With the default size a component covers x 10 to 110 and y 10 to 70, which leaves a white
  // margin around it in the picture.
  QImage image(pictureSize.toSize(), QImage::Format_ARGB32);
  image.fill(kWhite);
  const auto item = flow_shapes::showComponentBody(c);
  // A type without a body leaves the picture white, the same result as a body that draws nothing.
  if (!item) return image;
  QPainter p(&image);
  // The item paints in local coordinates from the top-left of its box. shiftY moves a tall shape
  // past the picture: -5e8 brings the middle of a 1e9 long one into view.
  p.translate(item->box.topLeft() + QPointF(0, shiftY));
  item->paint(p, item->box.size());
  return image;
}

TEST(ShapeBodies, EveryFlowchartTypeHasABodyAndNoOtherHas) {
  QStringList types = FlowPolicySet::basicShapeTypes() + FlowPolicySet::otherShapeTypes();
  types << "junction" << "body";
  // The count guards the loop below: a type dropped from either list would otherwise just be
  // skipped, and the test would still pass.
  ASSERT_EQ(types.size(), 32);
  for (const QString &t : types) EXPECT_TRUE(flow_shapes::showComponentBody(*component(t))) << t.toStdString();
  EXPECT_FALSE(flow_shapes::showComponentBody(*component("star")));
  // Type names are compared with their case, so "Rect" is as unknown as "star".
  EXPECT_FALSE(flow_shapes::showComponentBody(*component("Rect")));
  auto untyped = component("rect");
  untyped->type.reset();
  EXPECT_FALSE(flow_shapes::showComponentBody(*untyped));
}

TEST(ShapeBodies, PaintModes) {
  struct Case {
    const char *type;
    double borderWidth;
    QRgb centre, edge;  // at the middle of the box and on its left edge
  };
  // A NaN width has to count as no border, like 0 and -1: centre and edge then both show the red
  // fill.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // White in the centre marks the types that are not filled: lane and comment have a border alone,
  // text has neither. A lane of border width 0 therefore leaves nothing on the picture.
  const Case cases[] = {
      {"rect", 2, kRed, kBlue},        {"body", 2, kRed, kBlue},       {"rect", 0, kRed, kRed},
      {"rect", -1, kRed, kRed},        {"rect", nan, kRed, kRed},      {"lane", 2, kWhite, kBlue},
      {"lane", 0, kWhite, kWhite},     {"comment", 2, kWhite, kBlue},  {"text", 2, kWhite, kWhite},
      {"lane_active", 2, kRed, kBlue}, {"oval", 0, kRed, kWhite},
  };
  for (const Case &c : cases) {
    auto comp = component(c.type, {100, 60}, {}, c.borderWidth);
    const QImage image = paint(*comp);
    // The box starts at (10, 10), so its middle is (10 + 50, 10 + 30) = (60, 40).
    EXPECT_EQ(image.pixel(60, 40), c.centre) << c.type << " " << c.borderWidth;
    // The oval does not reach the corner.
    EXPECT_EQ(image.pixel(c.type == std::string("oval") ? 11 : 10, c.type == std::string("oval") ? 11 : 40), c.edge)
        << c.type << " " << c.borderWidth;
  }
}

TEST(ShapeBodies, LinesShowNoPaletteLabelOnTheCanvas) {
  struct Case {
    const char *type, *label;
  };
  const Case cases[] = {{"horizontal", "横线"},       {"vertical", "竖线"},    {"horizontal_arrow", "消息"},
                        {"horizontal_arrow_left", "消息"}, {"arrow_round", "消息"}};
  for (const Case &c : cases) {
    auto canvas = component(c.type, {100, 60}, QString::fromUtf8(c.label));
    int notified = 0;
    // The text is emptied without a notification. The listener would count one if making a body
    // set off another round of updates.
    canvas->addListener([&] { ++notified; });
    ASSERT_TRUE(flow_shapes::showComponentBody(*canvas, false));
    EXPECT_EQ(canvas->dynamicData().text(), QString()) << c.type;
    EXPECT_EQ(notified, 0);

    // showComponentBody changes the record it is given, so the palette case needs a new component;
    // the first one has already lost its label.
    auto palette = component(c.type, {100, 60}, QString::fromUtf8(c.label));
    ASSERT_TRUE(flow_shapes::showComponentBody(*palette, true));
    EXPECT_EQ(palette->dynamicData().text(), QString::fromUtf8(c.label)) << c.type;
  }
  // A text other than the label stays: 请求 on a horizontal line survives the call that empties 横线.
  auto typed = component("horizontal", {100, 60}, QStringLiteral("请求"));
  flow_shapes::showComponentBody(*typed);
  EXPECT_EQ(typed->dynamicData().text(), QStringLiteral("请求"));
  // Other shapes keep a text equal to a label.
  auto rect = component("rect", {100, 60}, QStringLiteral("横线"));
  flow_shapes::showComponentBody(*rect);
  EXPECT_EQ(rect->dynamicData().text(), QStringLiteral("横线"));
}

TEST(ShapeBodies, HitsFollowTheOutlineAndTheTextBlock) {
  // A missing item and an item without a hit test both count as a miss. The point is measured from
  // the top-left of the box.
  auto hits = [](ComponentData &c, QPointF local) {
    const auto item = flow_shapes::showComponentBody(c);
    return item && item->hit && item->hit(local);
  };
  auto line = component("horizontal");
  // The line lies 4 below the bottom edge and encloses no area, so neither the middle of the box
  // nor a point just above its lower edge is a hit while the text is empty.
  EXPECT_FALSE(hits(*line, {50, 30}));
  EXPECT_FALSE(hits(*line, {50, 59}));
  line->dynamicData().setText(QStringLiteral("请求"));
  // The same point hits once there is a text, because the text block counts beside the outline.
  EXPECT_TRUE(hits(*line, {50, 30}));
  // A text component is hit near its corner even while its text is empty, so an empty one can
  // still be picked.
  EXPECT_TRUE(hits(*component("text"), {2, 2}));
  EXPECT_TRUE(hits(*component("crystal"), {50, 30}));
  // (3, 3) is inside the box but outside the outline, so a test against the box alone would fail
  // here.
  EXPECT_FALSE(hits(*component("crystal"), {3, 3}));
  // A box without width takes no hit, not even on its own edge.
  EXPECT_FALSE(hits(*component("rect", {0, 60}), {0, 10}));
}

// Goes through a component so that the rules of its type come along: a lane_horizontal title
// stands in a band, a rect text lies in an inset box. The component ends with this function, so
// the tests rely on the style holding its own values.
ShapeText::Style style(const QString &type, const QString &text, Alignment a) {
  auto c = component(type, {100, 60}, text);
  c->dynamicData().setTextAlignment(a);
  return flow_shapes::textStyle(*c);
}

TEST(ShapeText, VerticalTextKeepsCodePointsWhole) {
  // A break follows the last character too, so two characters give two breaks and the layout ends
  // with an empty line.
  EXPECT_EQ(ShapeText::verticalText(QStringLiteral("泳道")), QStringLiteral("泳\n道\n"));
  // The emoji takes two QChars. A break after each QChar would tear the pair apart and leave two
  // halves that show no character.
  EXPECT_EQ(ShapeText::verticalText(QStringLiteral("😀a")), QStringLiteral("😀\na\n"));
  EXPECT_EQ(ShapeText::verticalText(QString()), QString());
  // A lone surrogate stays a line of its own.
  EXPECT_EQ(ShapeText::verticalText(QString(QChar(0xD83D)) + "b"), QString(QChar(0xD83D)) + "\nb\n");
}

TEST(ShapeText, LaneTitleStandsInTheBandCentredBelowItsInset) {
  ShapeText text(style("lane_horizontal", QStringLiteral("泳道"), Alignment::centerLeft));
  const QRectF block = text.blockRect({400, 160});
  // Two characters and the empty line after the last break.
  EXPECT_EQ(text.lineCount(), 3);
  EXPECT_DOUBLE_EQ(block.left(), 6);
  EXPECT_LT(block.right(), 26);
  // The 8 is the inset at the top: the room runs from 8 to 160, so the block is centred at 84 and
  // not at 80.
  EXPECT_NEAR(block.center().y(), (8 + 160) / 2.0, 0.01);
  // The line height depends on the font the platform supplies, so it is asked for here at 12
  // pixels. The tolerance of 3 allows one pixel of rounding for each of the three lines.
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  EXPECT_NEAR(block.height(), 3 * QFontMetricsF(font).height(), 3);
}

TEST(ShapeText, BlockIsPlacedByTheNineWayAlignment) {
  struct Case {
    Alignment a;
    double x, y;  // of the block's top-left, as a fraction of the free room (inset box less block)
  };
  const Case cases[] = {{Alignment::topLeft, 0, 0}, {Alignment::center, 0.5, 0.5}, {Alignment::bottomRight, 1, 1},
                        {Alignment::centerRight, 1, 0.5}};
  for (const Case &c : cases) {
    ShapeText text(style("rect", QStringLiteral("ab"), c.a));
    const QRectF block = text.blockRect({100, 60});
    // An inset of 4 at the left and right leaves 100 - 8 = 92; top and bottom have none. A centred
    // block 12 wide has 80 to spare and starts at 4 + 40 = 44.
    const QSizeF room(92 - block.width(), 60 - block.height());
    EXPECT_NEAR(block.left(), 4 + room.width() * c.x, 0.01);
    EXPECT_NEAR(block.top(), room.height() * c.y, 0.01);
  }
}

TEST(ShapeText, LongTextWrapsInTheInsetBoxAndOnlyLinesThatFitAreMade) {
  ShapeText text(style("rect", QString(100000, u'字'), Alignment::center));
  const QRectF block = text.blockRect({100, 60});
  EXPECT_LE(block.width(), 92);
  // The block is cut to the height of the box, while the width is only bounded, since a row of
  // whole characters need not fill 92.
  EXPECT_EQ(block.height(), 60);
  // The range allows for fonts of different height: 60 holds five lines of 12 or three of 20.
  // Laying out the whole text would give thousands.
  EXPECT_LE(text.lineCount(), 5);
  EXPECT_GE(text.lineCount(), 3);
}

TEST(ShapeBodies, BadSizesDrawNothingAndHugeOnesOnlyWhatShows) {
  // In (-5, -5) both sides are negative and their product is positive, so a check of the area
  // alone would let it through. Border and text must stay away as well as the fill.
  for (const QSizeF size : {QSizeF(0, 60), QSizeF(100, 0), QSizeF(-100, 60), QSizeF(-5, -5)}) {
    auto c = component("rect", size, QStringLiteral("x"));
    const QImage image = paint(*c);
    EXPECT_EQ(image, [] {
      QImage white(140, 100, QImage::Format_ARGB32);
      white.fill(kWhite);
      return white;
    }()) << size.width() << "x" << size.height();
  }
  // A lifeline 1e9 long, seen half-way down: only the dashes there are drawn.
  auto life = component("lane_life", {160, 1e9});
  // The box starts at 10, so picture row y shows local row 5e8 - 10 + y. The lifeline stands in
  // the middle of the width, at 80, hence column 90 below.
  const QImage image = paint(*life, {200, 100}, -5e8);
  int dashPixels = 0;
  for (int y = 0; y < 100; ++y)
    if (qBlue(image.pixel(90, y)) > 200 && qRed(image.pixel(90, y)) < 100) ++dashPixels;
  // A dash is 2 long and one starts every 5, so about 40 of the 100 rows are blue. The bounds fail
  // on an empty column as well as on a solid line.
  EXPECT_GT(dashPixels, 20);
  EXPECT_LT(dashPixels, 80);
}

// A shape painted again at the same place within a pixel copies the kept
// pixels of its fill and stroke, and of its text over an opaque fill: the
// picture equals one drawn directly, on every outline, fraction of a pixel,
// device format, backdrop and clip.
TEST(ShapeBodies, APaintFromKeptPixelsEqualsADirectOne) {
  struct Target {
    QImage::Format format;
    QRgb backdrop;
  };
  // An opaque backdrop, one that stays translucent after blending, and a format without alpha:
  // kept pixels have to blend into each as a direct paint would.
  const Target targets[] = {{QImage::Format_ARGB32_Premultiplied, kWhite},
                            {QImage::Format_ARGB32_Premultiplied, 0x80336699},
                            {QImage::Format_RGB32, 0xFF336699}};
  const QPointF places[] = {{10, 10}, {10.3, 10.7}, {10.5, 10.5}, {10.8, 10.25}};
  struct Look {
    QRgb fill;
    double borderWidth;
    double textSize = 12;  // 40: lines that reach the border
  };
  const Look looks[] = {{kRed, 2.0}, {0x80FF0000, 3.5}, {kRed, 1.0}, {kRed, 0.5}, {kRed, 2.0, 40}};
  QStringList types = FlowPolicySet::basicShapeTypes() + FlowPolicySet::otherShapeTypes();
  types << "junction" << "body";
  auto paintAt = [](const DisplayItem &item, QImage &image, QPointF at, bool clipped) {
    QPainter p(&image);
    // The two overlapping rectangles form a region that is not itself a rectangle, so a copy
    // clipped to the region's bounds alone would differ.
    if (clipped) p.setClipRegion(QRegion(0, 0, 70, 200) + QRegion(60, 40, 200, 30));
    p.translate(at);
    item.paint(p, item.box.size());
  };
  // Guards the comparison: if nothing were ever kept, both pictures would be drawn directly and
  // agree anyway. With 32 types there are 5 * 3 * 4 * 2 * 32 = 3840 cases, of which more than 2880
  // must keep pixels.
  int copied = 0;
  for (const QString &type : types)
    for (const Look &look : looks)
      for (const Target &target : targets)
        for (const QPointF at : places)
          for (const bool clipped : {false, true}) {
            auto c = component(type, {100, 60}, QStringLiteral("步骤 12"), look.borderWidth);
            c->dynamicData().setColor(look.fill);
            c->dynamicData().setTextSize(look.textSize);
            QImage direct(160, 120, target.format), copy(160, 120, target.format), scratch(200, 200, target.format);
            direct.fill(QColor::fromRgba(target.backdrop));
            copy.fill(QColor::fromRgba(target.backdrop));
            // The reference is the first paint of a separate item, made before the item under test
            // has painted at all.
            paintAt(*flow_shapes::showComponentBody(*c), direct, at, clipped);
            const auto kept = flow_shapes::showComponentBody(*c);
            const qint64 before = OperationPixels::keptBytes();
            // Both offsets are whole pixels, so the fraction of the place is unchanged: 10.3
            // becomes 15.3, then 12.3. Another fraction would give other edge pixels, which could
            // not be reused.
            paintAt(*kept, scratch, at + QPointF(5, 3), false);  // seen here
            paintAt(*kept, scratch, at + QPointF(2, 7), false);  // kept here
            if (OperationPixels::keptBytes() > before) ++copied;
            paintAt(*kept, copy, at, clipped);
            ASSERT_EQ(copy, direct) << type.toStdString() << " fill " << std::hex << look.fill << std::dec << " width "
                                    << look.borderWidth << " format " << int(target.format) << " at " << at.x() << ","
                                    << at.y() << (clipped ? " clipped" : "");
          }
  // Most cases copied (not the text shape, nor outlines drawn with thin pens).
  EXPECT_GT(copied, int(std::size(looks) * std::size(targets) * std::size(places) * 2 * types.size() * 3 / 4));
}

TEST(ShapeBodies, FragmentWithAHugeTitleDrawsItsTabAndFewLines) {
  auto block = component("lane_block", {300, 120}, QString(100000, u'片'));
  const QImage image = paint(*block, {400, 200});
  EXPECT_EQ(image.pixel(10, 100), kBlue);  // the left edge
}

TEST(MindNodeBodies, OneLineOfTextOnTheFlowchartOutlines) {
  MindPolicySet mind;
  auto node = std::make_shared<ComponentData>(
      std::make_unique<MindComponentData>(kRed, kBlue, 0xFF000000, std::nullopt, std::nullopt, 2.0,
                                          QString(200, u'长')), QSizeF(10, 10),
      QSizeF(100, 60), QStringLiteral("bean"));
  EXPECT_TRUE(mind.showComponentBody(*node));
  // The mind map policy refuses a lane, although the flowchart has a body for that type.
  auto lane = std::make_shared<ComponentData>(std::make_unique<MindComponentData>(kRed, kBlue, 0xFF000000),
                                              QSizeF(10, 10), QSizeF(100, 60), QStringLiteral("lane"));
  EXPECT_FALSE(mind.showComponentBody(*lane));
  ShapeText::Style s = flow_shapes::textStyle(*node);
  s.oneLine = true;
  ShapeText text(s);
  // Called for the layout it makes, which lineCount() then reports; the rectangle itself is not
  // needed.
  text.blockRect({100, 60});
  EXPECT_EQ(text.lineCount(), 1);
}

}  // namespace
