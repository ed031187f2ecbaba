/*
 * Translates between stored settings values and the rows of their choice dialogs, and checks a
 * folder move or a site page before it is used. Values and rows are matched by position, and an
 * unknown value or index falls back to a fixed entry instead of failing. The checks answer through
 * their result: moveRefusal() returns a message or an empty string, sitePage() a usable or an
 * empty URL.
 */
#include "settings/appearance_choices.h"

#include "base/storage.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace appearance {
namespace {
struct Style {
  const char *value;
  QRgb light;
};
// The order must match styleNames(), since a row index is used in both; a new style needs an entry
// at the same place in each.
constexpr Style kStyles[] = {{"def", 0xFF212121}, {"light", 0xFFFAFAFA}, {"eyes", 0xFFF5ECD8}};
// Tied by position to fontNames() in the same way.
constexpr const char *kFonts[] = {"msyh", "simhei", "simfang", "simkai", "fangYuanTi", "pingFangXiangSiTi"};
constexpr int kMinSize = 12, kMaxSize = 22;

bool inRange(int index, qsizetype size) { return index >= 0 && index < size; }

// Brings paths to one spelling so that they can be compared as text: "/a/b/../c/" becomes "/a/c".
QString clean(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Whether path is dir itself or lies below it.
bool isSameOrInside(const QString &path, const QString &dir) {
  // The added slash keeps "/data/notes2" from counting as inside "/data/notes"; a root such as "/"
  // already ends in one.
  return path == dir || path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
}
}  // namespace

const QStringList &themeModeNames() {
  static const QStringList names{QStringLiteral("明亮"), QStringLiteral("暗黑"), QStringLiteral("跟随系统")};
  return names;
}

const QStringList &styleNames() {
  static const QStringList names{QStringLiteral("撞色(默认)"), QStringLiteral("浅色"), QStringLiteral("护眼")};
  return names;
}

const QStringList &fontNames() {
  static const QStringList names{QStringLiteral("微软雅黑"), QStringLiteral("黑体"), QStringLiteral("仿宋"),
                                 QStringLiteral("楷体"), QStringLiteral("阿里妈妈方圆体"),
                                 QStringLiteral("平方相思体（手写）")};
  return names;
}

const QStringList &fontSizes() {
  static const QStringList sizes = [] {
    QStringList out;
    for (int s = kMinSize; s <= kMaxSize; ++s) out << QString::number(s);
    return out;
  }();
  return sizes;
}

int themeModeIndex(ThemeMode mode) {
  switch (mode) {
  case ThemeMode::light: return 0;
  case ThemeMode::dark: return 1;
  case ThemeMode::system: return 2;
  }
  // Reached only by a value outside the enumerators.
  return 2;
}

ThemeMode themeModeAt(int index) {
  if (index == 0) return ThemeMode::light;
  if (index == 1) return ThemeMode::dark;
  return ThemeMode::system;
}

int styleIndex(const QString &style) {
  for (int i = 0; i < int(std::size(kStyles)); ++i)
    if (style == QLatin1String(kStyles[i].value)) return i;
  return 0;
}

QString styleAt(int index) { return QString::fromLatin1(kStyles[inRange(index, std::size(kStyles)) ? index : 0].value); }

QColor styleLightColor(int index) {
  return QColor::fromRgba(kStyles[inRange(index, std::size(kStyles)) ? index : 0].light);
}

int fontIndex(const QString &family) {
  for (int i = 0; i < int(std::size(kFonts)); ++i)
    if (family == QLatin1String(kFonts[i])) return i;
  return 0;
}

QString fontAt(int index) { return QString::fromLatin1(kFonts[inRange(index, std::size(kFonts)) ? index : 0]); }

int fontSizeIndex(double size) {
  if (!std::isfinite(size)) return 0;
  // Fractions are cut, not rounded: 12.9 opens at index 0, 22.9 at 10, while 11.9 is out of range
  // and gives 0.
  const double whole = std::trunc(size);
  return whole >= kMinSize && whole <= kMaxSize ? int(whole) - kMinSize : 0;
}

double fontSizeAt(int index) { return fontSizes().value(index, fontSizes().first()).toDouble(); }

QString shownDataPath(const QString &dataFolder) {
  QString shown = dataFolder;
  const QString volume = QStringLiteral("/Volumes/Macintosh HD");
  if (const qsizetype at = shown.indexOf(volume); at >= 0) shown.remove(at, volume.size());
  const QString word = QStringLiteral("korvane");
  // Requiring the slash leaves a folder such as "mykorvane" whole; the slash itself stays in the
  // shown path.
  if (shown.endsWith(QLatin1Char('/') + word) || shown == word) shown.chop(word.size());
  return shown;
}

QString moveRefusal(const QString &chosenBase, const QString &dataFolder, bool moveRunning) {
  if (moveRunning) return QStringLiteral("数据正在移动中，请稍后再试");
  const QString data = clean(dataFolder);
  const QString target = clean(file::dataFolderForBase(chosenBase));
  // Must come before the next test, which also holds for equal paths and would give the other
  // message.
  if (target == data) return QStringLiteral("已是当前的文件保存位置，无需移动");
  if (isSameOrInside(clean(chosenBase), data) || isSameOrInside(target, data))
    return QStringLiteral("不能选择当前数据文件夹里的文件夹");
  return QString();
}

QUrl sitePage(const QString &siteAddress, const QString &page) {
  // The parts are joined as they are, so the page has to bring its own leading slash.
  const QUrl url(siteAddress + page, QUrl::StrictMode);
  const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
  // The host is tested separately because "https:/help/" parses as a valid address without one.
  if (siteAddress.isEmpty() || !url.isValid() || !web || url.host().isEmpty()) return QUrl();
  return url;
}

}  // namespace appearance
