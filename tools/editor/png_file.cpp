#include "png_file.h"

#include <QSaveFile>
#include <QtEndian>
#include <zlib.h>

namespace png_file {
namespace {
QByteArray chunk(const char type[4], const QByteArray &data) {
  QByteArray out(4, '\0');
  qToBigEndian<quint32>(quint32(data.size()), out.data());
  out.append(type, 4);
  out.append(data);
  char crc[4];
  qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(out.constData() + 4), uInt(out.size() - 4))),
                        crc);
  out.append(crc, 4);
  return out;
}

// One row of an RGB32 or ARGB32 picture as PNG bytes after its filter byte 0.
void packRow(const QImage &image, int y, bool alpha, QByteArray &row) {
  const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
  auto *out = reinterpret_cast<uchar *>(row.data());
  *out++ = 0;
  for (int x = 0; x < image.width(); ++x) {
    const QRgb c = in[x];
    *out++ = uchar(qRed(c));
    *out++ = uchar(qGreen(c));
    *out++ = uchar(qBlue(c));
    if (alpha) *out++ = uchar(qAlpha(c));
  }
}
}  // namespace

bool write(const QImage &picture, const QString &path) {
  if (picture.isNull()) return false;
  const bool alpha = picture.hasAlphaChannel();
  // Qt's own conversion unpremultiplies, as its PNG writer does.
  const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray header(13, '\0');
  qToBigEndian<quint32>(quint32(image.width()), header.data());
  qToBigEndian<quint32>(quint32(image.height()), header.data() + 4);
  header[8] = 8;              // bits per channel
  header[9] = alpha ? 6 : 2;  // RGBA or RGB
  bool ok = file.write("\x89PNG\r\n\x1a\n", 8) == 8 && file.write(chunk("IHDR", header)) > 0;

  // The rows go out in IDAT chunks as zlib fills its buffer.
  z_stream z{};
  if (!ok || deflateInit(&z, Z_BEST_SPEED) != Z_OK) return false;
  QByteArray row(1 + image.width() * (alpha ? 4 : 3), '\0'), out(1 << 16, '\0');
  auto pump = [&](int flush) {
    int status = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef *>(out.data());
      z.avail_out = uInt(out.size());
      status = deflate(&z, flush);
      const qsizetype filled = out.size() - qsizetype(z.avail_out);
      if (status == Z_STREAM_ERROR || (filled > 0 && file.write(chunk("IDAT", out.left(filled))) <= 0)) return false;
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return true;
  };
  for (int y = 0; y < image.height() && ok; ++y) {
    packRow(image, y, alpha, row);
    z.next_in = reinterpret_cast<Bytef *>(row.data());
    z.avail_in = uInt(row.size());
    ok = pump(Z_NO_FLUSH);
  }
  ok = ok && pump(Z_FINISH);
  deflateEnd(&z);
  return ok && file.write(chunk("IEND", {})) > 0 && file.commit();
}
}  // namespace png_file
