#include "rich_editor/infrastructure/attribution.h"

QString Attribution::toString() const {
  if (isLink()) return QStringLiteral("[LinkAttribution]: ") + url_.toString();
  return QStringLiteral("[NamedAttribution]: ") + id_;
}

QString AttributionSet::toString() const {
  QStringList parts;
  for (const auto &a : items_) parts << a.toString();
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}
