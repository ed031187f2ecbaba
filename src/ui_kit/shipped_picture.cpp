/*
 * Reads a picture with the one decoder its lower-cased suffix names, so ":/a/B.PNG" is read as
 * "png".
 */
#include "ui_kit/shipped_picture.h"

#include <QFile>
#include <QImageReader>

QImage shippedPicture(const QString &path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  const qsizetype slash = path.lastIndexOf(u'/');
  // No dot in the last path segment, or just a leading one, leaves no suffix to go by, so Qt
  // detects the format.
  if (dot <= slash + 1) return QImage(path);
  if (!QFile::exists(path)) return {};
  QImageReader reader(path, path.mid(dot + 1).toLower().toLatin1());
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}
