/*
 * Holds the fixed colours and sizes that new and restyled mind-map nodes and links take. A branch
 * row comes from the theme name or, for other themes, from a ten-pair cycle; the link style varies
 * only in width and colour.
 */
#include "mind_editor/policy/mind_palette.h"

#include <array>

namespace mind_palette {

const Pair &cycle(int i) {
  static const std::array<Pair, 10> pairs{{{0xFFFC312A, 0xFFFDD6D7},
                                           {0xFFFF5722, 0xFFFDEDDD},
                                           {0xFFF0D23D, 0xFFFBF2D6},
                                           {0xFF019F68, 0xFFC4ECDE},
                                           {0xFF4769FD, 0xFFD7DCFA},
                                           {0xFF673AB7, 0xFFD7D9EF},
                                           {0xFF009688, 0xFFB5F1EB},
                                           {0xFF795548, 0xFFFACEBF},
                                           {0xFF607D8B, 0xFFE3E7FD},
                                           {0xFFE91E63, 0xFFFCCCDC}}};
  // In C++ the remainder keeps the sign of i, so 10 is added before the second modulo: -1 becomes
  // 9 and gives the last pair, while 10 wraps to the first.
  return pairs[size_t(((i % 10) + 10) % 10)];
}

Row branchRow(const QString &rootTheme, qsizetype count) {
  if (rootTheme == QLatin1StringView("dark")) return {0xFFD6D6D6, 0xFF303030, 0xFFF3F3F3, 0xFF9E9E9E};
  if (rootTheme == QLatin1StringView("blue")) return {0xFF4769FD, 0xFFFFFFFF, 0xFFE3E7FD, 0xFF4769FD};
  // The modulo comes before the narrowing to int, so a large count can't overflow. A count of -1,
  // as indexOf gives for an unlisted child, ends at pair 9.
  const Pair &p = cycle(int(count % 10));
  return {p.lineColor, 0xFFFFFFFF, p.childColor, p.lineColor};
}

const NodeClass &branch() {
  static const NodeClass c{{110, 44}, {60, 44}, QStringLiteral("分支主题"), 16.0, 2.0};
  return c;
}

const NodeClass &subTopic() {
  static const NodeClass c{{70, 30}, {40, 30}, QStringLiteral("子主题"), 14.0, 1.5};
  return c;
}

LinkStyle linkStyle(double width, QRgb color) {
  LinkStyle s;
  s.lineType = LineType::solid;
  s.arrowType = ArrowType::none;
  s.backArrowType = ArrowType::none;
  s.arrowSize = 5.0;
  s.backArrowSize = 5.0;
  s.lineWidth = width;
  s.labelText = QString();
  s.color = color;
  return s;
}

}  // namespace mind_palette
