/*
 * Ties each stroke kind to the name stored for it and sorts the kinds into path, shape and
 * drawable groups. Both lookups scan one table, so a name produced from a kind reads back as that
 * same kind.
 */
#include "drawing_board/paint_type.h"

#include <array>
#include <utility>

namespace paint_type {
namespace {
// The size is spelled out, so a new kind needs a row and a higher count; a kind without a row gets
// an empty name.
const std::array<std::pair<PaintType, const char *>, 13> kNames = {{
    {PaintType::smoothLine, "smoothLine"},
    {PaintType::simpleLine, "simpleLine"},
    {PaintType::straightLine, "straightLine"},
    {PaintType::rectangle, "rectangle"},
    {PaintType::square, "square"},
    {PaintType::circle, "circle"},
    {PaintType::ellipse, "ellipse"},
    {PaintType::eraser, "eraser"},
    {PaintType::lightPen, "lightPen"},
    {PaintType::selectPen, "selectPen"},
    {PaintType::text, "text"},
    {PaintType::picture, "picture"},
    {PaintType::defaultPen, "defaultPen"},
}};
}  // namespace

QString name(PaintType t) {
  for (const auto &[k, n] : kNames)
    if (k == t) return QString::fromLatin1(n);
  return {};
}

// The match is exact and case-sensitive: "circle" is found, "Circle" gives nullopt.
std::optional<PaintType> fromName(const QString &name) {
  for (const auto &[k, n] : kNames)
    if (name == QLatin1String(n)) return k;
  return std::nullopt;
}

bool isPathKind(PaintType t) {
  return t == PaintType::simpleLine || t == PaintType::lightPen || t == PaintType::selectPen ||
         t == PaintType::eraser;
}

bool isShapeKind(PaintType t) {
  return t == PaintType::straightLine || t == PaintType::rectangle || t == PaintType::square ||
         t == PaintType::circle || t == PaintType::ellipse;
}

bool isDrawable(PaintType t) { return t == PaintType::smoothLine || isPathKind(t) || isShapeKind(t); }
}  // namespace paint_type
