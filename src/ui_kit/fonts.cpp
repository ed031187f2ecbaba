#include "ui_kit/fonts.h"

#include "base/file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFonts, "app.fonts", QtWarningMsg)

namespace fonts {
namespace {
struct Loaded {
  QString path;
  QDateTime modified;
  qint64 size = -1;
  int id = -1;
};

QHash<QString, Loaded> &loadedFonts() {
  static QHash<QString, Loaded> map;
  return map;
}

void substitute(const QString &family, const QStringList &installed) {
  for (const QString &s : installed) QFont::insertSubstitution(family, s);
}

// Chinese text falls back to families with a real bold face first, so bold
// runs and titles are bold in every script; WenQuanYi (regular only) backs them up.
const QStringList &cjkFallbacks() {
  static const QStringList families{"Noto Sans CJK SC", "WenQuanYi Micro Hei"};
  return families;
}
}  // namespace

void installSubstitutions() {
  substitute(kDefaultFamily, cjkFallbacks());
  substitute(kCodeFamily, {"Noto Sans Mono CJK SC", "WenQuanYi Micro Hei Mono", "WenQuanYi Micro Hei"});
}

QString fontFilePath(const QString &family, const QString &dataPath) {
  const QString name = family + QStringLiteral(".ttf");
  if (family.isEmpty() || !file::isSafeName(name) || dataPath.isEmpty()) return {};
  const QString folder = dataPath + QStringLiteral("/fonts");
  const QString path = folder + u'/' + name;
  return file::isInside(folder, path) ? path : QString();
}

QString chooseFamily(const QString &family, const QString &dataPath) {
  if (family == kDefaultFamily) return kDefaultFamily;
  const QString path = fontFilePath(family, dataPath);
  if (path.isEmpty() || !file::isFileExists(path)) return kDefaultFamily;

  const QFileInfo info(path);
  Loaded &slot = loadedFonts()[family];
  if (slot.id >= 0 && slot.path == path && slot.modified == info.lastModified() && slot.size == info.size())
    return family;
  if (slot.id >= 0) QFontDatabase::removeApplicationFont(slot.id);
  slot = Loaded{};

  const std::optional<QByteArray> bytes = file::readFileAsBytesSync(path);
  const int id = bytes ? QFontDatabase::addApplicationFontFromData(*bytes) : -1;
  const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
  if (families.isEmpty()) {
    qCWarning(lcFonts) << "font file cannot be loaded, using the default family:" << path;
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
    loadedFonts().remove(family);
    return kDefaultFamily;
  }
  // The file names its own family; make it answer to the chosen name too.
  if (!families.contains(family, Qt::CaseInsensitive)) substitute(family, families);
  // Characters the file lacks come from the default family's fallbacks.
  substitute(family, cjkFallbacks());
  slot = Loaded{path, info.lastModified(), info.size(), id};
  return family;
}

}  // namespace fonts
