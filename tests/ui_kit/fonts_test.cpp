/*
 * Checks how a requested family name becomes a font Qt can use. chooseFamily() keeps the name when
 * its file loads from the data folder and falls back to msyh otherwise, while
 * installSubstitutions() maps names to installed fonts through Qt's substitution table. Tests that
 * use a data folder each get a fresh one, but loaded fonts and substitutions belong to the whole
 * process and carry over from one test to the next.
 */
#include "ui_kit/fonts.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {
// Any font file serves as a downloaded family; the packaged CJK font is at hand.
const char *kSampleFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}  // namespace

TEST(Fonts, DefaultFamilyNeedsNoFile) {
  const QString data = testenv::freshDir("fonts-default");
  EXPECT_EQ(fonts::chooseFamily("msyh", data), "msyh");
  EXPECT_EQ(fonts::chooseFamily("msyh", ""), "msyh");
}

TEST(Fonts, MissingUnreadableOrUnsafeFamiliesFallBack) {
  const QString data = testenv::freshDir("fonts-missing");
  QDir().mkpath(data + "/fonts");
  EXPECT_EQ(fonts::chooseFamily("simkai", data), "msyh");
  // Here the file exists under the expected name but cannot be loaded, unlike simkai above, which
  // has no file.
  QFile bad(data + "/fonts/broken.ttf");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a font");
  // Closing writes out the buffered bytes, so chooseFamily() meets the finished file.
  bad.close();
  EXPECT_EQ(fonts::chooseFamily("broken", data), "msyh");
  // An empty name, a separator or a step to the parent gives no plain file name inside the fonts
  // folder. fontFilePath() answers with an empty path, and chooseFamily() then falls back as for a
  // missing file.
  for (const char *unsafe : {"", "../simkai", "a/b", ".."}) {
    EXPECT_EQ(fonts::fontFilePath(unsafe, data), "") << unsafe;
    EXPECT_EQ(fonts::chooseFamily(unsafe, data), "msyh") << unsafe;
  }
}

TEST(Fonts, DownloadedFamilyLoadsUnderItsChosenName) {
  if (!QFile::exists(kSampleFont)) GTEST_SKIP() << "no sample font installed";
  const QString data = testenv::freshDir("fonts-simkai");
  QDir().mkpath(data + "/fonts");
  ASSERT_TRUE(QFile::copy(kSampleFont, data + "/fonts/simkai.ttf"));
  const int before = int(QFontDatabase::families().size());
  EXPECT_EQ(fonts::chooseFamily("simkai", data), "simkai");
  // The file is registered and "simkai" resolves to one of its faces.
  EXPECT_TRUE(QFont::substitutes("simkai").contains("WenQuanYi Micro Hei", Qt::CaseInsensitive));
  EXPECT_EQ(QFontInfo(QFont("simkai")).family(), "WenQuanYi Micro Hei");
  // Choosing it again does not load the unchanged file again.
  EXPECT_EQ(fonts::chooseFamily("simkai", data), "simkai");
  // A collection file can bring several families with one load, so the count may rise by up to 3.
  EXPECT_LE(int(QFontDatabase::families().size()), before + 3);
}

TEST(Fonts, NamedFamiliesMapToPackagedFonts) {
  fonts::installSubstitutions();
  fonts::installSubstitutions();  // twice adds nothing twice
  // Qt keeps substitute names in lower case.
  const QStringList msyh = QFont::substitutes("msyh");
  // Qt tries substitutes in list order, so the position of the first entry matters, while the
  // other font below only has to be present.
  EXPECT_EQ(msyh.first().toStdString(), "noto sans cjk sc");
  EXPECT_EQ(msyh.count("noto sans cjk sc"), 1);
  EXPECT_TRUE(msyh.contains("wenquanyi micro hei"));
  EXPECT_EQ(QFont::substitutes("FangYuanTi").first().toStdString(), "noto sans mono cjk sc");
  EXPECT_EQ(QFontInfo(QFont("FangYuanTi")).family().toStdString(), "Noto Sans Mono CJK SC");
}

TEST(Fonts, BoldRunsUseBoldFacesForChineseAndLatinAlike) {
  fonts::installSubstitutions();
  for (const char *family : {"msyh", "FangYuanTi"}) {
    QFont f(family);
    f.setPixelSize(16);
    f.setBold(true);
    QTextLayout layout(QStringLiteral("欢迎来到Korvane"), f);
    // glyphRuns() has something to return only after a line has been created between beginLayout()
    // and endLayout().
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // Mixed Chinese and Latin text can be split into runs drawn with different fonts. Each run's
    // own raw font is therefore checked, as a bold request alone does not show which face was
    // used.
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty()) << family;
    for (const QGlyphRun &run : runs) {
      const QRawFont raw = run.rawFont();
      EXPECT_TRUE(raw.styleName().contains("Bold")) << family << ": " << raw.familyName().toStdString() << " "
                                                    << raw.styleName().toStdString();
    }
  }
}
