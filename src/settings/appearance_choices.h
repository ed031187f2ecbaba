// The values behind the settings page's choice dialogs and rows: the option
// texts of the theme-mode, style, font and size dialogs, the index each stored
// value opens at (a value outside the table opens at the fixed fallback), the
// value each index applies, the data folder as row 2 shows it, the checks a
// data-folder move passes before anything is copied, and the site's pages.
#pragma once
#include "dataMachine/machine.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace appearance {

const QStringList &themeModeNames();  // "明亮", "暗黑", "跟随系统"
const QStringList &styleNames();      // "撞色(默认)", "浅色", "护眼"
const QStringList &fontNames();       // "微软雅黑" ... "平方相思体（手写）"
const QStringList &fontSizes();       // "12" ... "22"

int themeModeIndex(ThemeMode mode);
// 0 light, 1 dark, anything else system.
ThemeMode themeModeAt(int index);

// The style's index, 0 for a style the table lacks.
int styleIndex(const QString &style);
// The style value and the light theme colour it brings; index 0 outside the table.
QString styleAt(int index);
QColor styleLightColor(int index);

// The font's index, 0 ("msyh") for a family the table lacks.
int fontIndex(const QString &family);
// The family (also its file name) of an index; "msyh" outside the table.
QString fontAt(int index);

// The size truncated to a whole number, minus 12; 0 outside 12..22.
int fontSizeIndex(double size);
double fontSizeAt(int index);

// The data folder as row 2 shows it: without "/Volumes/Macintosh HD" and
// without a final component "korvane" (".../Documents/korvane" shows ".../Documents/").
QString shownDataPath(const QString &dataFolder);

// Why a move into the chosen base directory is refused ("" when it may run):
// the base the data folder already lies in, a folder inside the data folder, or
// a move still running.
QString moveRefusal(const QString &chosenBase, const QString &dataFolder, bool moveRunning);

// The site's pages of rows 12 to 15 ("" the home page, "/help/", "/userdoc.html",
// "/private.html"); an invalid URL when the site address is not an absolute
// http(s) address.
QUrl sitePage(const QString &siteAddress, const QString &page);

}  // namespace appearance
