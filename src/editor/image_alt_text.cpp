/*
 * Takes an alt text apart into caption, size and alignment, and builds a new one. The readers look
 * for the "::" separator and fall back to a default when a part is missing or malformed. withSize
 * and withAlign read the parts that stay and pass all three to compose, so a text that was
 * incomplete comes out with both separators and a written size.
 */
#include "editor/image_alt_text.h"

#include "rich_editor/default_editor/image_node.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace block_source {
namespace {
const QString kSep = QStringLiteral("::");
constexpr double kMinSide = 1, kMaxSide = 100000;
const QSizeF kDefaultSize(400, 400);

// Takes plain digits with an optional fraction, so a sign or an exponent is refused. "0.5" fits
// the pattern but lies below kMinSide and gives nothing.
std::optional<double> side(const QString &text) {
  static const QRegularExpression number(QStringLiteral(R"(^\s*(\d+(\.\d*)?|\.\d+)\s*$)"));
  if (!number.match(text).hasMatch()) return std::nullopt;
  const double v = text.trimmed().toDouble();
  if (v < kMinSide || v > kMaxSide) return std::nullopt;
  return v;
}

QString letter(ImageAlign align) {
  switch (align) {
  case ImageAlign::centerLeft: return QStringLiteral("l");
  case ImageAlign::centerRight: return QStringLiteral("r");
  case ImageAlign::center: break;
  }
  return {};
}

// A whole number cut toward zero (899.7 gives 899); nothing that is not a number.
QString whole(double v) { return QString::number(std::isfinite(v) ? qint64(std::clamp(v, -1e15, 1e15)) : 0); }

QString compose(const QString &caption, QSizeF size, ImageAlign align) {
  return caption + kSep + whole(size.width()) + u'x' + whole(size.height()) + kSep + letter(align);
}
}  // namespace

// Without a separator there is no caption: "photo" alone reads as empty, "photo::900x675::l" as
// "photo".
QString reduceText(const QString &altText) {
  const qsizetype at = altText.indexOf(kSep);
  return at < 0 ? QString() : altText.left(at);
}

QSizeF reduceSize(const QString &altText) {
  if (!altText.contains(kSep)) return kDefaultSize;
  const QString part = altText.split(kSep).value(1);
  const QStringList fields = part.split(u'x');
  if (fields.size() != 2) return kDefaultSize;
  const auto w = side(fields[0]), h = side(fields[1]);
  // One bad side drops both: "900x0" reads as 400 x 400, not as 900 x 400.
  if (!w || !h) return kDefaultSize;
  return {*w, *h};
}

ImageAlign reduceAlignment(const QString &altText) {
  if (!altText.contains(kSep)) return ImageAlign::center;
  const QStringList parts = altText.split(kSep);
  // "photo::900x675" splits into two parts and so reads as centred.
  if (parts.size() < 3) return ImageAlign::center;
  if (parts[2] == QLatin1String("l")) return ImageAlign::centerLeft;
  if (parts[2] == QLatin1String("r")) return ImageAlign::centerRight;
  return ImageAlign::center;
}

QString withSize(const QString &altText, QSizeF size, const std::optional<QString> &caption) {
  return compose(caption ? *caption : reduceText(altText), size, reduceAlignment(altText));
}

QString withAlign(const QString &altText, ImageAlign align) {
  return compose(reduceText(altText), reduceSize(altText), align);
}

void changeImageSize(ImageNode &node, QSizeF size, const std::optional<QString> &caption) {
  node.setAltText(withSize(node.altText(), size, caption));
}

void changeImageAlign(ImageNode &node, ImageAlign align) { node.setAltText(withAlign(node.altText(), align)); }

}  // namespace block_source
