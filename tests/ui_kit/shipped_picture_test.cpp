/*
 * Saves one small PNG under several names in a temporary directory and checks that shippedPicture
 * gives a plain QImage load's result, or a null image where the case says so.
 */
#include "ui_kit/shipped_picture.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A picture reads as a plain QImage reads it; one whose name gives another format does not read.
TEST(ShippedPicture, ReadsAsAPlainImageReadDoes) {
  QTemporaryDir dir;
  QImage picture(7, 5, QImage::Format_ARGB32);
  // The half-transparent fill and the one opaque blue pixel make lost alpha or displaced pixels
  // show in the comparison.
  picture.fill(QColor(10, 200, 30, 128));
  picture.setPixelColor(3, 2, Qt::blue);
  const QString png = dir.filePath(QStringLiteral("a.PNG"));
  const QString bare = dir.filePath(QStringLiteral("b"));
  const QString misnamed = dir.filePath(QStringLiteral("c.jpg"));
  ASSERT_TRUE(picture.save(png, "PNG"));
  ASSERT_TRUE(picture.save(bare, "PNG"));
  ASSERT_TRUE(picture.save(misnamed, "PNG"));
  const struct {
    QString path;
    bool reads;
  } cases[] = {{png, true}, {bare, true}, {misnamed, false}, {dir.filePath(QStringLiteral("missing.png")), false},
               {QStringLiteral(":/"), false}};
  for (const auto &c : cases) {
    const QImage read = shippedPicture(c.path);
    EXPECT_EQ(!read.isNull(), c.reads) << c.path.toStdString();
    if (c.reads) {
      // Both sides load the same file, so whatever saving does to the pixel format affects them
      // equally.
      EXPECT_EQ(read, QImage(c.path)) << c.path.toStdString();
    }
  }
}
