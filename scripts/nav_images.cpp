// Draws the pictures of the navigation column (src/widgets/resources/assets/images).
// Not part of the build; run it when a picture changes:
//   g++ -std=c++20 -fPIC scripts/nav_images.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/nav_images
//   QT_QPA_PLATFORM=offscreen /tmp/nav_images src/widgets/resources/assets/images
// Pictures are 48 x 48 (shown at 24 logical pixels or less). Plain pictures are
// black on transparent (the program tints them); the three sync pictures keep
// their colours. update.gif is written by a small GIF encoder below (Qt reads
// GIF but does not write it).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QFile>
#include <cmath>
#include <functional>

namespace {
constexpr int S = 48;

QImage canvas() {
  QImage im(S, S, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels; this fill is what makes the background transparent.
  im.fill(Qt::transparent);
  return im;
}

// The callback gets a prepared painter: a 24 x 24 grid, a black 1.8 pen with round ends and no
// brush. It may change any of these, since the painter serves one picture only.
void draw(const QString &dir, const char *name, const std::function<void(QPainter &)> &fn) {
  QImage im = canvas();
  QPainter p(&im);
  p.setRenderHint(QPainter::Antialiasing);
  // The factor is 48 / 24 = 2: the point (12, 12) lands on pixel (24, 24) and the 1.8 pen becomes
  // 3.6 pixels wide.
  p.scale(S / 24.0, S / 24.0);
  p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  fn(p);
  // The painter lets go of the image before it is saved.
  p.end();
  im.save(dir + QLatin1Char('/') + QLatin1String(name), "PNG");
}

// Angles are in degrees from three o'clock, a negative sweep runs clockwise, and arcTo joins its
// start to the current point with a line. The first arc runs from (6.5, 18.5) round the left side
// to (6.5, 10), the second over the top, the third down the right side to (18, 18.5); closing the
// path adds the flat base.
QPainterPath cloud() {
  QPainterPath c;
  c.moveTo(6.5, 18.5);
  c.arcTo(QRectF(2, 10, 9, 8.5), 270, -180);
  c.arcTo(QRectF(6, 5, 11, 11), 160, -150);
  c.arcTo(QRectF(14, 9.5, 8, 9), 90, -180);
  c.closeSubpath();
  return c;
}

// Two arcs of 140 degrees lie half a turn apart on the circle of radius 7 around (12, 12), which
// leaves gaps of 40 degrees. A positive turn is counter-clockwise.
QPainterPath syncArrows(double turn) {
  QPainterPath path;
  for (int k = 0; k < 2; ++k) {
    const double start = turn + k * 180;
    // Starts a new subpath; arcTo alone would draw a line from the previous arrow to this arc.
    path.arcMoveTo(QRectF(5, 5, 14, 14), start);
    path.arcTo(QRectF(5, 5, 14, 14), start, 140);
    const double a = (start + 140) * M_PI / 180;
    // The sine is subtracted because y grows downwards. With turn 0 and k 0 the arc ends at 140
    // degrees and tip is about (6.6, 7.5).
    const QPointF tip(12 + 7 * std::cos(a), 12 - 7 * std::sin(a));
    const QPointF dir(-std::sin(a), -std::cos(a));  // tangent, counter-clockwise
    const QPointF n(std::cos(a), -std::sin(a));
    path.moveTo(tip + dir * 2.6 + n * 2.4);
    path.lineTo(tip);
    path.lineTo(tip + dir * 2.6 - n * 2.4);
  }
  return path;
}

// ---- a minimal GIF89a writer: one global palette, frames of palette indexes,
// index 0 transparent, LZW with a clear code often enough that codes stay 9 bits.
struct Gif {
  // Calls only append here, so their order is the file's order: begin() once, frame() for each
  // picture, then end().
  QByteArray out;
  // Low byte first, as GIF wants it: 48 becomes 0x30, 0x00.
  void u16(int v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
  }
  void begin(int w, int h, const QList<QRgb> &palette) {
    out.append("GIF89a");
    u16(w);
    u16(h);
    out.append(char(0xF7));  // global table of 256 entries
    out.append(char(0));
    out.append(char(0));
    // The flags above promise 256 entries, so all 768 bytes are written and a short palette is
    // padded with black. With fewer, a decoder would read the following blocks as colours.
    for (int i = 0; i < 256; ++i) {
      const QRgb c = i < palette.size() ? palette[i] : 0;
      out.append(char(qRed(c)));
      out.append(char(qGreen(c)));
      out.append(char(qBlue(c)));
    }
    // This extension carries the repeat count; the 0 written next means the animation loops
    // without end.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    u16(0);
    out.append(char(0));
  }
  // indexes holds w * h bytes, row by row from the top; delayCs is in hundredths of a second.
  void frame(int w, int h, const QByteArray &indexes, int delayCs) {
    out.append("\x21\xF9\x04", 3);
    // Disposal method 2 shifted left by two, plus the transparency bit, gives 0x09. Without the
    // disposal, the arrows of earlier frames would show through the transparent parts of later
    // ones.
    out.append(char(0x09));  // restore to background, transparent index
    u16(delayCs);
    out.append(char(0));
    out.append(char(0));
    out.append(char(0x2C));
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    out.append(char(0));
    out.append(char(8));  // minimum code size
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    // Packs 9-bit codes lowest bit first. The opening clear code, 256, yields the byte 0x00 and
    // leaves a single 1 bit for the next code. At most 7 bits stay behind between calls, so acc
    // never holds more than 16.
    auto put = [&](int code) {
      acc |= quint32(code) << bits;
      bits += 9;
      while (bits >= 8) {
        data.append(char(acc & 0xff));
        acc >>= 8;
        bits -= 8;
      }
    };
    int sinceClear = 0;
    put(256);
    for (char c : indexes) {
      // After a clear, a decoder adds a table entry for each code but the first. 254 pixels make
      // 253 entries, 258 to 510; once entry 511 exists the codes grow to 10 bits, which put() does
      // not write.
      if (sinceClear == 254) {
        put(256);
        sinceClear = 0;
      }
      // The cast keeps an index above 127 from turning negative where char is signed.
      put(quint8(c));
      ++sinceClear;
    }
    put(257);
    if (bits > 0) data.append(char(acc & 0xff));
    // A block's length is one byte, hence 255. A 48 x 48 frame has 2304 pixel codes, 10 clears and
    // an end code: 2315 codes of 9 bits fill 2605 bytes, ten full blocks and one of 55. The zero
    // after the loop closes the list.
    for (qsizetype i = 0; i < data.size(); i += 255) {
      const QByteArray block = data.mid(i, 255);
      out.append(char(block.size()));
      out.append(block);
    }
    out.append(char(0));
  }
  void end() { out.append(char(0x3B)); }
};
}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  using P = QPainter;

  draw(dir, "arrow-right.png", [](P &p) {
    p.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{{9, 5}, {16, 12}, {9, 19}});
  });
  draw(dir, "arrow-down.png", [](P &p) {
    p.setPen(QPen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{{5, 9}, {12, 16}, {19, 9}});
  });
  draw(dir, "user.png", [](P &p) {
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    p.drawEllipse(QRectF(8.5, 6, 7, 7));
    QPainterPath s;
    s.moveTo(6, 18.5);
    s.cubicTo(7.5, 15, 16.5, 15, 18, 18.5);
    p.drawPath(s);
  });
  draw(dir, "user-info.png", [](P &p) {
    p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
    p.drawEllipse(QRectF(5.5, 8, 5, 5));
    p.drawLine(QPointF(5, 16), QPointF(11, 16));
    p.drawLine(QPointF(13.5, 9.5), QPointF(18.5, 9.5));
    p.drawLine(QPointF(13.5, 13), QPointF(18.5, 13));
  });
  draw(dir, "logout.png", [](P &p) {
    p.drawPolyline(QPolygonF{{14, 4}, {4.5, 4}, {4.5, 20}, {14, 20}});
    p.drawLine(QPointF(10, 12), QPointF(20.5, 12));
    p.drawPolyline(QPolygonF{{17, 8.5}, {20.5, 12}, {17, 15.5}});
  });
  draw(dir, "account.png", [](P &p) {
    p.drawPath(cloud());
    p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(9.5, 12.5, 5, 4), 0.8, 0.8);
    // drawArc counts in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse. Its
    // ends lie at y 12.25, just above the box that starts at 12.5.
    p.drawArc(QRectF(10.3, 10, 3.4, 4.5), 0, 180 * 16);
  });
  draw(dir, "settings.png", [](P &p) {
    QPainterPath gear;
    for (int i = 0; i < 8; ++i) {
      const double a = i * M_PI / 4;
      // d points outwards from the centre and t across it. For i = 0 they are (1, 0) and (0, 1),
      // so the tooth has the corners (19, 14), (22, 13.6), (22, 10.4) and (19, 10).
      const QPointF c(12, 12), d(std::cos(a), std::sin(a)), t(-std::sin(a), std::cos(a));
      gear.addPolygon(QPolygonF{c + d * 7 + t * 2, c + d * 10 + t * 1.6, c + d * 10 - t * 1.6, c + d * 7 - t * 2});
    }
    gear.addEllipse(QRectF(4.5, 4.5, 15, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(gear.simplified());
    // In this mode the brush colour does not count: the ellipse erases to transparent, so the hub
    // is a real hole that tinting leaves empty.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
  });
  draw(dir, "recycle.png", [](P &p) {
    p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
    p.drawPolyline(QPolygonF{{9, 6}, {9.5, 3}, {14.5, 3}, {15, 6}});
    p.drawPolyline(QPolygonF{{5.5, 6}, {6.5, 21}, {17.5, 21}, {18.5, 6}});
    p.drawLine(QPointF(10, 10), QPointF(10, 17));
    p.drawLine(QPointF(14, 10), QPointF(14, 17));
  });
  draw(dir, "clean.png", [](P &p) {
    p.drawLine(QPointF(19, 3), QPointF(12.5, 11));
    QPainterPath brush;
    brush.moveTo(10, 9.5);
    brush.lineTo(15.5, 13.5);
    brush.lineTo(12, 21);
    brush.lineTo(3, 14.5);
    brush.closeSubpath();
    p.drawPath(brush);
    p.drawLine(QPointF(7, 17.5), QPointF(9.5, 15));
    p.drawLine(QPointF(10, 19.5), QPointF(12, 16.5));
  });
  draw(dir, "note.png", [](P &p) {
    // One stroke draws both the sheet and its folded corner: after returning to (14, 3) it goes on
    // through (14, 8) to (19, 8).
    p.drawPolyline(QPolygonF{{14, 3}, {5, 3}, {5, 21}, {19, 21}, {19, 8}, {14, 3}, {14, 8}, {19, 8}});
    p.drawLine(QPointF(8.5, 12.5), QPointF(15.5, 12.5));
    p.drawLine(QPointF(8.5, 16.5), QPointF(15.5, 16.5));
  });
  draw(dir, "notes.png", [](P &p) {
    p.drawRoundedRect(QRectF(7, 3, 13, 15), 1.5, 1.5);
    p.drawPolyline(QPolygonF{{4, 7}, {4, 21}, {15, 21}});
    p.drawLine(QPointF(10, 8), QPointF(17, 8));
    p.drawLine(QPointF(10, 12), QPointF(17, 12));
  });
  draw(dir, "note-new.png", [](P &p) {
    p.drawRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
    p.drawLine(QPointF(12, 8), QPointF(12, 16));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
  });
  draw(dir, "drag-up-down.png", [](P &p) {
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
    p.drawPolyline(QPolygonF{{7.5, 7.5}, {12, 3}, {16.5, 7.5}});
    p.drawPolyline(QPolygonF{{7.5, 16.5}, {12, 21}, {16.5, 16.5}});
  });
  draw(dir, "file.png", [](P &p) {
    p.drawPolygon(QPolygonF{{2.5, 5}, {9.5, 5}, {11.5, 7.5}, {21.5, 7.5}, {21.5, 19.5}, {2.5, 19.5}});
    p.drawLine(QPointF(2.5, 10.5), QPointF(21.5, 10.5));
  });
  draw(dir, "heart.png", [](P &p) {
    QPainterPath h;
    // The right half mirrors the left about x = 12 (each x becomes 24 - x, so 7.5 pairs with
    // 16.5). Change both halves together.
    h.moveTo(12, 20.5);
    h.cubicTo(2, 13.5, 2.5, 5, 7.5, 4.5);
    h.cubicTo(10, 4.2, 11.3, 5.8, 12, 7.2);
    h.cubicTo(12.7, 5.8, 14, 4.2, 16.5, 4.5);
    h.cubicTo(21.5, 5, 22, 13.5, 12, 20.5);
    p.drawPath(h);
  });
  draw(dir, "tag.png", [](P &p) {
    p.drawPolygon(QPolygonF{{3, 3.5}, {11.5, 3.5}, {21, 13}, {13, 21}, {3, 11.5}});
    p.drawEllipse(QRectF(6.5, 7, 3, 3));
  });
  draw(dir, "plus.png", [](P &p) {
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
  });
  draw(dir, "more-vert.png", [](P &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // This overload takes the centre and two radii, not a rectangle.
    for (double y : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(12, y), 2, 2);
  });
  draw(dir, "cloud-done.png", [](P &p) {
    p.setPen(QPen(QColor(0x2e, 0x7d, 0x32), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(cloud());
    p.drawPolyline(QPolygonF{{8.5, 13}, {11, 15.5}, {15.5, 11}});
  });
  draw(dir, "offline.png", [](P &p) {
    p.setPen(QPen(QColor(0x75, 0x75, 0x75), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(cloud());
    p.drawLine(QPointF(4, 4), QPointF(20, 21));
  });

  // update.gif: the two sync arrows turning, 12 frames of 80 ms.
  const QList<QRgb> palette{qRgb(255, 255, 255), qRgb(0x15, 0x65, 0xC0)};
  // The frames below use index 1 for the arrows; index 0 is the transparent one, so its white is
  // not seen.
  Gif gif;
  gif.begin(S, S, palette);
  // Twelve steps of 30 degrees make a full turn, so the last frame, at -330, leads back into the
  // first without a jump. The negative angle turns clockwise.
  for (int f = 0; f < 12; ++f) {
    QImage im = canvas();
    QPainter p(&im);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(S / 24.0, S / 24.0);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(syncArrows(-f * 30.0));
    p.end();
    QByteArray idx(S * S, 0);
    // A GIF pixel is either opaque or transparent, so the smoothed edges are cut at alpha 110.
    // Only alpha is read, which is why the black pen still gives blue arrows.
    for (int y = 0; y < S; ++y)
      for (int x = 0; x < S; ++x) idx[y * S + x] = char(qAlpha(im.pixel(x, y)) > 110 ? 1 : 0);
    gif.frame(S, S, idx, 8);
  }
  gif.end();
  QFile out(dir + QStringLiteral("/update.gif"));
  // By now the PNG files are already written; a failure here costs only update.gif and sets the
  // exit code.
  if (!out.open(QIODevice::WriteOnly)) return 1;
  out.write(gif.out);
  return 0;
}
