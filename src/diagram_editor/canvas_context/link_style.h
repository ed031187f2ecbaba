// The look of one link. It has no defaults of its own: whoever makes one sets
// every field. Enumerations are stored by index.
#pragma once
#include <QRgb>
#include <QString>

enum class LineType { solid = 0, dashed = 1, dotted = 2 };
enum class ArrowType { none = 0, arrow = 1, pointedArrow = 2, circle = 3, centerCircle = 4, semiCircle = 5 };

constexpr int kLineTypeCount = 3;
constexpr int kArrowTypeCount = 6;

// "LineType.dashed", "ArrowType.pointedArrow".
QString lineTypeText(LineType t);
QString arrowTypeText(ArrowType t);

struct LinkStyle {
  LineType lineType = LineType::solid;
  ArrowType arrowType = ArrowType::none;
  ArrowType backArrowType = ArrowType::none;
  double arrowSize = 0;
  double backArrowSize = 0;
  double lineWidth = 0;
  QString labelText;
  QRgb color = 0;

  bool operator==(const LinkStyle &) const = default;
};
