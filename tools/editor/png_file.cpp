#include "png_file.h"

#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <vector>
#include <zlib.h>

namespace png_file {
namespace {
bool writeChunk(QIODevice &file, const char type[4], const char *data, qsizetype size) {
  char length[4], crc[4];
  qToBigEndian<quint32>(quint32(size), length);
  uLong sum = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
  if (size > 0) sum = crc32_z(sum, reinterpret_cast<const Bytef *>(data), z_size_t(size));
  qToBigEndian<quint32>(quint32(sum), crc);
  return file.write(length, 4) == 4 && file.write(type, 4) == 4 && file.write(data, size) == size &&
         file.write(crc, 4) == 4;
}

// Fixed deflate codes, bit-reversed as deflate sends a code's first bit first.
struct Code {
  quint16 bits = 0;
  quint8 size = 0;
};
constexpr std::array<Code, 286> kCodes = [] {
  std::array<Code, 286> t{};
  for (int s = 0; s < 286; ++s) {
    const auto [first, base, size] = s < 144   ? std::array{0, 0x30, 8}
                                     : s < 256 ? std::array{144, 0x190, 9}
                                     : s < 280 ? std::array{256, 0, 7}
                                               : std::array{280, 0xC0, 8};
    const int code = base + s - first;
    quint16 r = 0;
    for (int i = 0; i < size; ++i) r = quint16(r << 1 | (code >> i & 1));
    t[s] = {r, quint8(size)};
  }
  return t;
}();
constexpr std::array<quint16, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// The length code of each repeat length (3 to 258), less 257.
constexpr std::array<quint8, 259> kLengthCode = [] {
  std::array<quint8, 259> t{};
  for (int length = 3, s = 0; length <= 258; ++length) {
    while (s < 28 && kLengthBase[s + 1] <= length) ++s;
    t[length] = quint8(s);
  }
  return t;
}();
constexpr quint32 kAdlerBase = 65521;

// The picture's rows with the "sub" filter (each byte less the same channel of
// the pixel before) as a zlib stream of one deflate block with the fixed
// codes: literals, and the zeros of an even stretch as repeats of the byte
// before.
class RowDeflater {
public:
  explicit RowDeflater(int rowBytes) : rowBytes_(rowBytes) {
    out_.resize(2);
    out_[0] = 0x78;
    out_[1] = 0x01;
    put(0b011, 3);  // the last block, fixed codes
  }

  void addRow(const QRgb *in, int width, bool alpha) {
    // Room for every byte as a nine-bit literal.
    if (out_.size() - size_ < size_t(rowBytes_) * 2 + 16) out_.resize(out_.size() * 2 + size_t(rowBytes_) * 2 + 16);
    literal(1);
    QRgb before = 0;
    for (int x = 0; x < width;) {
      const QRgb c = in[x];
      if (c == before && x > 0) {
        int same = 1;
        while (x + same < width && in[x + same] == c) ++same;
        zeros(same * (alpha ? 4 : 3));
        x += same;
        continue;
      }
      literal(uchar(qRed(c) - qRed(before)));
      literal(uchar(qGreen(c) - qGreen(before)));
      literal(uchar(qBlue(c) - qBlue(before)));
      if (alpha) literal(uchar(qAlpha(c) - qAlpha(before)));
      before = c;
      ++x;
    }
  }

  qsizetype pending() const { return qsizetype(size_); }
  // The stream's whole bytes made since the last take(), valid until the next
  // row: the caller writes them out, and the deflater makes room again.
  std::pair<const char *, qsizetype> take() {
    const qsizetype size = qsizetype(size_);
    size_ = 0;
    return {reinterpret_cast<const char *>(out_.data()), size};
  }

  // The stream's last bytes, valid until the deflater goes.
  std::pair<const char *, qsizetype> finish() {
    out_.resize(size_ + 16);
    symbol(256);
    for (; count_ > 0; count_ -= 8, bits_ >>= 8) out_[size_++] = uchar(bits_);  // the last bits out
    out_.resize(size_);
    out_.push_back(uchar(b_ >> 8));
    out_.push_back(uchar(b_));
    out_.push_back(uchar(a_ >> 8));
    out_.push_back(uchar(a_));
    return {reinterpret_cast<const char *>(out_.data()), qsizetype(out_.size())};
  }

private:
  void put(quint32 value, int size) {
    bits_ |= quint64(value) << count_;
    count_ += size;
    if (count_ >= 32) {  // a code is at most 13 bits: the 64 never overflow
      qToLittleEndian<quint32>(quint32(bits_), out_.data() + size_);
      size_ += 4;
      bits_ >>= 32;
      count_ -= 32;
    }
  }
  void symbol(int s) { put(kCodes[s].bits, kCodes[s].size); }
  void literal(uchar v) {
    a_ += v;
    if (a_ >= kAdlerBase) a_ -= kAdlerBase;
    b_ += a_;
    if (b_ >= kAdlerBase) b_ -= kAdlerBase;
    symbol(v);
    last_ = v;
  }
  void zeros(int n) {
    b_ = quint32((b_ + quint64(n) * a_) % kAdlerBase);
    if (last_ != 0) {
      symbol(0);
      last_ = 0;
      --n;
    }
    while (n >= 3) {
      const int length = n <= 258 ? n : std::min(258, n - 3);
      repeat(length);
      n -= length;
    }
    for (; n > 0; --n) symbol(0);
  }
  // A copy of `length` (3 to 258) bytes from one byte back.
  void repeat(int length) {
    const int s = kLengthCode[length];
    symbol(257 + s);
    const int extra = s < 8 || s == 28 ? 0 : (s - 4) / 4;
    if (extra > 0) put(quint32(length - kLengthBase[s]), extra);
    put(0, 5);  // distance code 0: one byte back
  }

  int rowBytes_;
  std::vector<uchar> out_;
  size_t size_ = 2;
  quint64 bits_ = 0;
  int count_ = 0;
  uchar last_ = 0xFF;
  quint32 a_ = 1, b_ = 0;  // the Adler-32 sums of the stream's bytes
};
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
  if (file.write("\x89PNG\r\n\x1a\n", 8) != 8 || !writeChunk(file, "IHDR", header.constData(), header.size()))
    return false;

  // The stream goes out in IDAT chunks of about kChunk bytes as it is made.
  constexpr qsizetype kChunk = 64 * 1024;
  RowDeflater deflater(1 + image.width() * (alpha ? 4 : 3));
  for (int y = 0; y < image.height(); ++y) {
    deflater.addRow(reinterpret_cast<const QRgb *>(image.constScanLine(y)), image.width(), alpha);
    if (deflater.pending() >= kChunk) {
      const auto [data, size] = deflater.take();
      if (!writeChunk(file, "IDAT", data, size)) return false;
    }
  }
  const auto [data, size] = deflater.finish();
  return writeChunk(file, "IDAT", data, size) && writeChunk(file, "IEND", nullptr, 0) && file.commit();
}
}  // namespace png_file
