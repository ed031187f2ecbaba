#include "utils/color_convert.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>

namespace color_convert {
namespace {
// The run of word characters between "Color(" and ")"; "" when there is none.
QString printedValue(const QString &text) {
  // /(?<=Color\()\w+(?=\))/
  static const QRegularExpression re(QStringLiteral("Color\\(([A-Za-z0-9_]+)\\)"));
  const auto m = re.match(text);
  return m.hasMatch() ? m.captured(1) : QString();
}

bool allDecimal(const QString &s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<quint64> parseInteger(const QString &s) {
  bool ok = false;
  quint64 v = 0;
  if (s.startsWith("0x") || s.startsWith("0X")) {
    const QString digits = s.mid(2);
    if (digits.isEmpty()) return std::nullopt;
    v = digits.toULongLong(&ok, 16);
  } else {
    if (!allDecimal(s)) return std::nullopt;
    v = s.toULongLong(&ok, 10);
  }
  if (!ok) return std::nullopt;
  return v;
}
}  // namespace

QString colorToString(QRgb argb) { return QString::number(quint32(argb)); }
QString colorToString(QColor color) { return colorToString(color.rgba()); }

QColor stringToColor(const QString &text) {
  QString taken = text.startsWith("Color(") ? printedValue(text) : text;
  taken.remove('#');
  // A stored decimal text never has a leading zero; an all-digit text of six or
  // eight characters without one is a low-alpha colour written by colorToString.
  const bool storedDecimal = allDecimal(taken) && !taken.startsWith('0') && !text.startsWith("Color(");
  if (!storedDecimal) {
    if (text.size() == 6) taken = "0xff" + taken;
    else if (text.size() == 8) taken = "0x" + taken;
  }
  if (taken.isEmpty()) return QColor::fromRgba(kFallback);
  const auto v = parseInteger(taken);
  if (!v) return QColor::fromRgba(kFallback);
  return QColor::fromRgba(QRgb(quint32(*v & 0xFFFFFFFFull)));
}

QColor convertToRGBO(const QString &text, double opacity) {
  QString v = printedValue(text);
  if (v.isEmpty()) throw std::invalid_argument("no colour value in " + text.toStdString());
  if (!v.startsWith("0xff") && v.size() == 6) v = "0xff" + v;
  else if (v.startsWith("0x") && v.size() == 8) v = "0xff" + v.mid(2);
  const auto parsed = parseInteger(v);
  if (!parsed) throw std::invalid_argument("not a colour value: " + v.toStdString());
  const QRgb rgb = QRgb(quint32(*parsed & 0xFFFFFFFFull));
  const int alpha = int(std::floor(255.0 * opacity));
  return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), std::clamp(alpha, 0, 255));
}

QString printedForm(QColor color) {
  return QStringLiteral("Color(0x%1)").arg(quint32(color.rgba()), 8, 16, QChar('0'));
}

namespace {
double luminance(const QColor &c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

double contrast(QColor a, QColor b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace {
QColor shownOnUncached(QColor ink, QColor under, double ratio) {
  if (contrast(ink, under) >= ratio) return ink;
  // Hue, saturation and alpha stay; only the lightness moves.
  const float hue = ink.hslHueF(), saturation = ink.hslSaturationF(), alpha = ink.alphaF();
  auto withLightness = [&](float lightness) { return QColor::fromHslF(hue, saturation, lightness, alpha); };
  const float stored = ink.lightnessF();
  const QColor turned = withLightness(1.0f - stored);
  if (contrast(turned, under) >= ratio) return turned;
  // Towards white or black, whichever stands out more from what is under; the lightness
  // nearest the stored one that reaches the ratio (a colour's luminance grows with its
  // lightness), else the end itself.
  const bool lighter = contrast(Qt::white, under) >= contrast(Qt::black, under);
  float reaches = lighter ? 1.0f : 0.0f, misses = stored;
  if (contrast(withLightness(reaches), under) < ratio) return withLightness(reaches);
  for (int step = 0; step < 24; ++step) {
    const float middle = (reaches + misses) / 2;
    (contrast(withLightness(middle), under) >= ratio ? reaches : misses) = middle;
  }
  return withLightness(reaches);
}
}  // namespace

QColor shownOn(QColor ink, QColor under, double ratio) {
  // Painters ask for the same few inks over and over (a shape's border and
  // text, a link): the last answers are kept.
  struct Answer {
    QRgba64 ink, under;
    double ratio = -1;
    QColor shown;
  };
  thread_local std::array<Answer, 4> kept;
  thread_local size_t next = 0;
  const QRgba64 i = ink.rgba64(), u = under.rgba64();
  for (const Answer &a : kept)
    if (a.ratio == ratio && a.ink == i && a.under == u) return a.shown;
  Answer &a = kept[next];
  next = (next + 1) % kept.size();
  a = {i, u, ratio, shownOnUncached(ink, under, ratio)};
  return a.shown;
}

}  // namespace color_convert
