// Tall vertical lines blended straight into the image give, pixel for pixel,
// what the painter's own line drawing gives, line after line (overlaps
// blended twice), over any page, at any place within a pixel, in any
// direction, for any pen colour and width it takes, under a clip of the
// paint of one or more rectangles; what it cannot draw it leaves to the painter.
#include "diagram_editor/utils/column_strokes.h"
#include "diagram_editor/utils/painters.h"

#include <QPaintEngine>
#include <QPainter>
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(ColumnStrokes, DrawWhatThePainterDraws) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(0, 1);
  const std::vector<double> widths{1.5, 2.0, 3.0, 1.0, 0.7, 2.5, 6.25};
  const std::vector<QRgb> colours{0xFF000000, 0xFF212121, 0xFF3366CC, 0x80FF8000, 0x40000000};
  const std::vector<QRgb> pages{0xFF808080, 0xFFFFFFFF, 0x00000000, 0xFF000000, 0xFF2C2C2C};
  int drawn = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const double width = widths[size_t(trial) % widths.size()];
    const QPen pen = diagram_paint::pen(QColor::fromRgba(colours[size_t(trial / 7) % colours.size()]), width);
    const QRgb page = pages[size_t(trial / 3) % pages.size()];
    QImage direct(120, 400, trial % 4 == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    direct.fill(QColor::fromRgba(page));
    QImage columns = direct.copy();
    // A few lines in one paint, some crossing each other; the painter moved
    // by a fraction of a pixel now and then.
    std::vector<QLineF> lines;
    for (int i = 0; i < 4; ++i) {
      const double x = 10 + unit(rng) * 90 + (i % 2 ? std::floor(unit(rng) * 4) / 4 : 0);
      const double y0 = -20 + unit(rng) * 200, y1 = y0 + (unit(rng) < 0.5 ? -1 : 1) * (unit(rng) * 260);
      lines.emplace_back(x, y0, x, y1);
      if (i == 3) lines.emplace_back(lines[0].p1() + QPointF(0.25, 3), lines[0].p2());
    }
    const QPointF shift(trial % 5 == 0 ? 0.5 : 0, trial % 6 == 0 ? 0.25 : 0);
    const QRegion clip = trial % 3 == 0   ? QRegion(7, 31, 90, 300)
                         : trial % 3 == 1 ? QRegion(0, 0, 60, 120) + QRegion(50, 200, 70, 150)
                                          : QRegion();
    for (QImage *image : {&direct, &columns}) {
      // The clip of a paint of part of a window.
      image->paintEngine()->setSystemClip(clip);
      QPainter p(image);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(shift);
      p.setPen(pen);
      ColumnStrokes strokes(p, pen);
      for (const QLineF &l : lines) {
        if (image == &columns && strokes.draw(l)) ++drawn;
        else p.drawLine(l);
      }
    }
    ASSERT_EQ(columns, direct) << "trial " << trial << " width " << width << " page " << std::hex << page;
  }
  EXPECT_GT(drawn, 600);
}

// A link's stroke (separate lines: legs, elbows, dashes, slanted pieces) and
// a curve drawn through it show what the painter's stroke of the path shows.
TEST(ColumnStrokes, DrawPathsAsThePainterStrokesThem) {
  QPainterPath elbows, curve;
  for (const auto &[from, to] : std::vector<std::pair<QPointF, QPointF>>{
           {{10.3, 20.6}, {60.2, 20.6}}, {{60.2, 20.6}, {60.2, 150.1}}, {{60.2, 150.1}, {90, 150.1}},
           {{30.5, 160}, {30.5, 144}}, {{30.5, 128}, {30.5, 12}}, {{30.5, 14}, {30.5, 12}}, {{70, 30}, {95, 190}}}) {
    elbows.moveTo(from);
    elbows.lineTo(to);
  }
  curve.moveTo(20, 20);
  curve.quadTo(80, 40, 40, 180);
  for (const QPainterPath &path : {elbows, curve})
    for (double width : {1.0, 1.5, 3.0}) {
      const QPen pen = diagram_paint::pen(QColor(0x21, 0x21, 0x21), width);
      QImage direct(120, 200, QImage::Format_ARGB32_Premultiplied);
      direct.fill(QColor(0x80, 0x80, 0x80));
      QImage columns = direct.copy();
      for (QImage *image : {&direct, &columns}) {
        QPainter p(image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0.5, 0);
        p.setPen(pen);
        if (image == &direct) p.drawPath(path);
        else ColumnStrokes(p, pen).drawPath(path);
      }
      EXPECT_EQ(columns, direct) << "width " << width;
    }
}

// Lines it leaves to the painter: not vertical, short, pens it does not take,
// a painter with a clip of its own or scaled.
TEST(ColumnStrokes, LeavesToThePainterWhatItCannotDraw) {
  QImage image(100, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  const QPen pen = diagram_paint::pen(Qt::black, 1.5);
  QPen round = pen;
  round.setCapStyle(Qt::RoundCap);
  struct Case {
    const char *name;
    QPen pen;
    QLineF line;
    std::function<void(QPainter &)> setUp;
    bool drawn;
  };
  const std::vector<Case> cases{
      {"tall and vertical", pen, {20.5, 10, 20.5, 180}, {}, true},
      {"slanted", pen, {20.5, 10, 21.5, 180}, {}, false},
      {"short", pen, {20.5, 10, 20.5, 30}, {}, false},
      {"round caps", round, {20.5, 10, 20.5, 180}, {}, false},
      {"not smoothed", pen, {20.5, 10, 20.5, 180}, [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing, false); }, false},
      {"a clip of the painter", pen, {20.5, 10, 20.5, 180}, [](QPainter &p) { p.setClipRect(0, 0, 50, 50); }, false},
      {"scaled", pen, {20.5, 10, 20.5, 180}, [](QPainter &p) { p.scale(2, 2); }, false},
      {"half opaque", pen, {20.5, 10, 20.5, 180}, [](QPainter &p) { p.setOpacity(0.5); }, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (c.setUp) c.setUp(p);
    ColumnStrokes strokes(p, c.pen);
    EXPECT_EQ(strokes.draw(c.line), c.drawn);
  }
}

}  // namespace
