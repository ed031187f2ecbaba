/*
 * Works out panel positions and entry texts without keeping any state. The placing functions
 * choose a left edge and leave the vertical choice and the clamping to beside; without an anchor
 * they return a fixed point.
 */
#include "note_page/panel_places.h"

#include <algorithm>
#include <cmath>

namespace panel_places {

QPoint beside(const Anchor &a, double left, QSize size) {
  const double floor = a.area.height() - kButtonsRoom - size.height();
  double top = a.line.bottom() + kLineGap;
  // In an area 600 high, a box of 200 has its floor at 338. A line from 380 to 400 would put it at
  // 410, so it goes above, at 170.
  if (top > floor) top = a.line.top() - kLineGap - size.height();
  // No room on either side: as low as the box fits.
  if (top < 0) top = floor;
  const double right = a.area.width() - size.width();
  // The outer max wins over the other bounds: a box wider or higher than the space starts at 0.
  return {int(std::floor(std::max(0.0, std::min(left, right)))), int(std::floor(std::max(0.0, top)))};
}

QPoint insertPanel(const std::optional<Anchor> &a, QSize size) {
  if (!a) return {40, 0};
  const double width = a->area.width();
  // In an area 1000 wide, R.left 530 still gives 580, while 531 gives 570.
  const double left = a->rect.left() + kInsertWidth <= width - 70 ? a->rect.left() + 50 : width - 430;
  return beside(*a, left, size);
}

// Ten rows give 404; eleven would give 444 and are cut to 420.
int insertPanelHeight(int rows) { return std::min(rows * 40 + 4, kInsertMaxHeight); }

QPoint selectBar(const std::optional<Anchor> &a, QSize size) { return a ? beside(*a, a->rect.left(), size) : QPoint(); }

QPoint linkBar(const std::optional<Anchor> &a, QSize size) { return selectBar(a, size); }

QPoint emojiPanel(const std::optional<Anchor> &a, QSize size) {
  return a ? beside(*a, a->rect.left() + 20, size) : QPoint();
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
