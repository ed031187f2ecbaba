#include "note_page/panel_places.h"

#include <algorithm>
#include <cmath>

namespace panel_places {

namespace {
// Never left of or above the note area.
QPoint clamped(double x, double y) { return {int(std::floor(std::max(0.0, x))), int(std::floor(std::max(0.0, y)))}; }
}  // namespace

QPoint insertPanel(const std::optional<QRectF> &rect, double scroll, double width, double height) {
  if (!rect) return {40, 0};
  const double left = rect->left() + kInsertWidth <= width - 70 ? rect->left() + 50 : width - 430;
  const double t = rect->top() - scroll;
  const double top = t + 400 <= height - 100 ? t + 68 : height - 460;
  return clamped(left, top);
}

int insertPanelHeight(int rows) { return std::min(rows * 40 + 4, kInsertMaxHeight); }

QPoint selectBar(const std::optional<QRectF> &rect, double scroll) {
  if (!rect) return {0, 0};
  return clamped(rect->left(), rect->top() - scroll + 50);
}

QPoint linkBar(const std::optional<QRectF> &rect, double scroll) {
  if (!rect) return {0, 0};
  return clamped(rect->left(), rect->top() + 50 - scroll);
}

QPoint emojiPanel(const std::optional<QRectF> &rect, double scroll) {
  if (!rect) return {0, 0};
  return clamped(rect->left() + 20, rect->top() + 150 - scroll);
}

QString selectTooltip(const tools::ToolEntry &e) {
  const QString inner = e.key.isEmpty() || e.md.isEmpty() ? e.key + e.md : e.key + QStringLiteral(" | ") + e.md;
  return e.name + QStringLiteral("（") + inner + QStringLiteral("）");
}

QStringList insertHint(const tools::ToolEntry &e) {
  QStringList out{QStringLiteral(" ( "), e.key};
  if (!e.md.isEmpty()) out << QStringLiteral(" | ") << e.md;
  return out << QStringLiteral(" )");
}

QString linkKind(const QString &url) {
  return url.contains(QLatin1String("korvane://")) ? QStringLiteral("note") : QStringLiteral("web");
}

QString linkText(const QString &url) { return url.isEmpty() ? QStringLiteral("URL格式不合规") : url; }

}  // namespace panel_places
