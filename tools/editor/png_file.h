// Writes a picture as a PNG file quickly: every row with the "sub" filter,
// deflated as runs alone (Qt's writer tries every row filter and full
// matching, which takes most of the time of a large screenshot), and written
// out in chunks as it is made. It reads back as the same pixels.
#pragma once
#include <QImage>
#include <QString>

namespace png_file {
// Opaque pictures are written as RGB, others as RGBA (not premultiplied).
bool write(const QImage &image, const QString &path);
}  // namespace png_file
