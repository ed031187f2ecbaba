// The shot's PNG writer: every kind of picture reads back as the pixels Qt's
// own PNG writer gives, and a path that cannot be written is refused.
#include "png_file.h"

#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Converting to ARGB32 lets files stored as RGB and RGBA compare alike. A failed read stays a null
// image.
QImage readBack(const QString &path) {
  QImageReader reader(path, "png");
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

QImage picture(QSize size, QImage::Format format, bool noise) {
  QImage image(size, format);
  image.fill(QColor(250, 248, 240, format == QImage::Format_RGB32 ? 255 : 200));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 40, 200, 180), 3));
  p.drawEllipse(QRectF(2, 2, size.width() - 4, size.height() - 4));
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("第一段 text"));
  p.end();
  if (noise) {
    // The fixed seed gives the same noise in each run.
    QRandomGenerator random(7);
    // Noise on every second pixel leaves hardly a run in these rows, while the two rows between
    // keep theirs.
    for (int y = 0; y < size.height(); y += 3)
      for (int x = 0; x < size.width(); x += 2) image.setPixel(x, y, random.generate() | 0xFF000000u);
  }
  return image;
}

// Stretches of one colour 1 to 100 pixels long, each row shifted: runs of
// every length the compressor splits and codes.
QImage stretches(QImage::Format format) {
  // 5050 is 1 + 2 + ... + 100, so the stretches fill a row exactly; one that the shift pushes past
  // the end wraps to the start.
  QImage image(5050, 3, format);
  for (int y = 0; y < image.height(); ++y)
    for (int length = 1, x = 0; length <= 100; x += length++)
      for (int i = 0; i < length; ++i)
        image.setPixel((x + i + y * 7) % image.width(), y, qRgba(length * 2, 255 - length, y * 90, 128 + length));
  return image;
}
}  // namespace

TEST(PngFile, ReadsBackAsTheSamePixelsAsQtsWriterGives) {
  QTemporaryDir dir;
  struct Case {
    const char *what;
    QImage image;
  };
  // At 640 x 480 the 160 noisy rows take about 1920 literals of at least 8 bits each, some 300 KB,
  // so the stream spans several IDAT chunks. With alpha, a stretch of 66 pixels leaves 260 zero
  // bytes: one literal, then 259 split as 256 + 3, as 258 would strand a single byte.
  const QList<Case> cases{
      {"opaque", picture({301, 97}, QImage::Format_RGB32, false)},
      {"opaque with noise", picture({640, 480}, QImage::Format_RGB32, true)},
      {"premultiplied alpha", picture({17, 203}, QImage::Format_ARGB32_Premultiplied, false)},
      {"alpha", picture({64, 64}, QImage::Format_ARGB32, true)},
      {"one pixel", picture({1, 1}, QImage::Format_RGB32, false)},
      {"stretches of every length", stretches(QImage::Format_RGB32)},
      {"stretches of every length with alpha", stretches(QImage::Format_ARGB32)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QString ours = dir.filePath(QStringLiteral("ours.png")), qts = dir.filePath(QStringLiteral("qt.png"));
    ASSERT_TRUE(png_file::write(c.image, ours));
    ASSERT_TRUE(c.image.save(qts, "PNG"));
    const QImage back = readBack(ours);
    // Two null images compare equal, so without this check two failed reads would pass.
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), c.image.size());
    EXPECT_EQ(back, readBack(qts));
  }
}

TEST(PngFile, NothingIsWrittenForANullPictureOrAPathThatCannotBeWritten) {
  QTemporaryDir dir;
  EXPECT_FALSE(png_file::write(QImage(), dir.filePath(QStringLiteral("a.png"))));
  // The picture is valid here, so the refusal comes from the missing folder, which QSaveFile
  // doesn't create.
  EXPECT_FALSE(png_file::write(picture({8, 8}, QImage::Format_RGB32, false),
                               dir.filePath(QStringLiteral("no/such/folder/a.png"))));
}
