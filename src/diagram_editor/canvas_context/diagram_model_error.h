// The error of a model, reader or writer operation given an id that is not in
// the layer, or a facade used before it exists. The layer is left as it was.
#pragma once
#include <QString>
#include <stdexcept>

class DiagramModelError : public std::runtime_error {
public:
  explicit DiagramModelError(const QString &message) : std::runtime_error(message.toStdString()) {}
  static DiagramModelError noComponent(const QString &id) {
    return DiagramModelError(QStringLiteral("no component \"%1\" in the layer").arg(id));
  }
  static DiagramModelError noLink(const QString &id) {
    return DiagramModelError(QStringLiteral("no link \"%1\" in the layer").arg(id));
  }
};
