// The values behind the settings dialogs and rows: the index a stored value
// opens at, the value an index applies, the shown data folder, the move's
// refusals and the site's pages.
#include "settings/appearance_choices.h"

#include <QDir>
#include <gtest/gtest.h>
#include <limits>

using namespace appearance;

TEST(AppearanceChoices, StoredValuesOpenTheirDialogAtTheTablesIndex) {
  // An index is the size less 12 with the fraction dropped: 16.5 gives 4 and 22.9 gives 10. Sizes
  // below 12, sizes from 23 up and NaN open at 0.
  struct Case {
    double size;
    int index;
  } sizes[] = {{12, 0}, {16, 4}, {16.5, 4}, {22, 10}, {22.9, 10}, {11.9, 0}, {23, 0}, {40, 0},
               {-3, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case &c : sizes) EXPECT_EQ(fontSizeIndex(c.size), c.index) << c.size;
  EXPECT_EQ(fontSizeAt(4), 16.0);
  EXPECT_EQ(fontSizes().size(), 11);

  EXPECT_EQ(fontIndex("simkai"), 3);
  EXPECT_EQ(fontIndex("pingFangXiangSiTi"), 5);
  // A family outside the table opens at the first entry. The reverse call with index 17, past the
  // end, gives msyh.
  EXPECT_EQ(fontIndex("comic"), 0);
  EXPECT_EQ(fontAt(4), "fangYuanTi");
  EXPECT_EQ(fontAt(17), "msyh");

  EXPECT_EQ(styleIndex("eyes"), 2);
  EXPECT_EQ(styleIndex("neon"), 0);
  EXPECT_EQ(styleAt(1), "light");
  // The values are 0xAARRGGBB, so the comparison also covers full opacity.
  EXPECT_EQ(styleLightColor(2).rgba(), 0xFFF5ECD8u);
  EXPECT_EQ(styleLightColor(1).rgba(), 0xFFFAFAFAu);
  EXPECT_EQ(styleLightColor(0).rgba(), 0xFF212121u);

  EXPECT_EQ(themeModeIndex(ThemeMode::dark), 1);
  EXPECT_EQ(themeModeAt(0), ThemeMode::light);
  EXPECT_EQ(themeModeAt(1), ThemeMode::dark);
  EXPECT_EQ(themeModeAt(2), ThemeMode::system);
  // An index past the table falls back to system, not to the first mode.
  EXPECT_EQ(themeModeAt(7), ThemeMode::system);
}

TEST(AppearanceChoices, ShownDataPathDropsOnlyAFinalKorvane) {
  // Only a last folder named exactly korvane is dropped: mykorvane stays, and so does an earlier
  // korvane in the path. The second row also loses its /Volumes/Macintosh HD prefix.
  const QList<QPair<QString, QString>> cases = {
      {"/home/u/Documents/korvane", "/home/u/Documents/"},
      {"/Volumes/Macintosh HD/Users/u/korvane", "/Users/u/"},
      {"/home/korvane/notes/korvane", "/home/korvane/notes/"},
      {"/home/korvane/notes", "/home/korvane/notes"},
      {"/data/mykorvane", "/data/mykorvane"},
  };
  for (const auto &[path, shown] : cases) EXPECT_EQ(shownDataPath(path), shown) << path.toStdString();
}

TEST(AppearanceChoices, MoveRefusesTheCurrentBaseAndFoldersInsideTheData) {
  const QString data = "/tmp/x/base/korvane";
  // The data already sits in this base, so a move there would end where it began. The final slash
  // in the next call must not hide that.
  EXPECT_FALSE(moveRefusal("/tmp/x/base", data, false).isEmpty());
  EXPECT_FALSE(moveRefusal("/tmp/x/base/", data, false).isEmpty());
  EXPECT_FALSE(moveRefusal(data, data, false).isEmpty());
  EXPECT_FALSE(moveRefusal(data + "/entity", data, false).isEmpty());
  EXPECT_FALSE(moveRefusal(data + "/file/deeper", data, false).isEmpty());
  EXPECT_TRUE(moveRefusal("/tmp/x/other", data, false).isEmpty());
  // The name begins with the data path's text but is a sibling folder, so a bare prefix test would
  // refuse it.
  EXPECT_TRUE(moveRefusal("/tmp/x/base/korvane2", data, false).isEmpty());
  EXPECT_TRUE(moveRefusal("/tmp/x", data, false).isEmpty());
  // This target was accepted above with false, so the third argument alone causes the refusal.
  EXPECT_FALSE(moveRefusal("/tmp/x/other", data, true).isEmpty());
}

TEST(AppearanceChoices, SitePagesNeedAnAbsoluteWebAddress) {
  EXPECT_EQ(sitePage("https://k.example", "/help/"), QUrl("https://k.example/help/"));
  EXPECT_EQ(sitePage("http://127.0.0.1:8080", ""), QUrl("http://127.0.0.1:8080"));
  for (const char *site : {"", "k.example", "/relative", "file:///etc", "javascript:alert(1)"})
    EXPECT_FALSE(sitePage(site, "/private.html").isValid()) << site;
}
