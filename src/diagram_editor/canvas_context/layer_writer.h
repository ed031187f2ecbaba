// A diagram layer's text written straight to UTF-8 as its records are walked:
// no decoded tree and no UTF-16 copy of the layer. The bytes go into blocks
// of a fixed size, so a large layer never needs one buffer of the whole text
// while it is written, nor the spare capacity of a doubling one. The text is
// the one layer_json::write makes from the records' trees, byte for byte.
#pragma once
#include "diagram_editor/canvas_context/diagram_format_error.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layer_json {

// A QString of `units` uninitialised units. A large one is asked to come in
// huge pages, so that filling it faults 2 MB at a time, not 4 KB.
QString uninitialisedText(qsizetype units);

// A written text in UTF-8 blocks.
class Utf8Text {
public:
  qsizetype size() const { return size_; }
  // The length of the same text in UTF-16 units.
  qsizetype utf16Size() const { return utf16Size_; }
  bool isEmpty() const { return size_ == 0; }

  QByteArray toByteArray() const;
  std::string toStdString() const;
  // The text in UTF-16, allocated once at its size.
  QString toString() const;
  // The same, freeing each block once it is read: the UTF-8 and the UTF-16
  // text are held together only a block at a time.
  QString takeString() &&;
  // The text in one array, freeing each block once it is copied: the blocks
  // and the array are held together only a block at a time.
  QByteArray takeBytes() &&;
  // Whether the text reads as `text`, compared block by block (no copy).
  bool equals(QStringView text) const;
  bool equals(QByteArrayView utf8) const;
  bool operator==(const Utf8Text &o) const { return toByteArray() == o.toByteArray(); }

private:
  friend class Writer;
  // Storage of its own size, not cleared before it is written.
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size = 0, capacity = 0;
    std::string_view view() const { return {data.get(), size}; }
  };
  std::vector<Block> blocks_;
  qsizetype size_ = 0;
  qsizetype utf16Size_ = 0;
};

// A compact JSON writer: no white space, raw non-ASCII, "/" unescaped,
// control characters and lone surrogates as lower-case \u escapes, reals in
// the stored form (base/json_number.h). Separators are its own; keys are the
// caller's ASCII literals. A fault throws DiagramFormatError naming the place
// reached ("components[1].size[1]: non-finite real").
class Writer {
public:
  // The first block; the later ones are large enough to be mapped apart
  // (above the allocator's threshold), so each is handed back as it is freed.
  static constexpr std::size_t kBlockSize = std::size_t(1) << 20;
  static constexpr std::size_t kLaterBlockSize = std::size_t(40) << 20;

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The next member's key (an object's only): an ASCII literal.
  template <std::size_t N>
  void key(const char (&asciiKey)[N]) {
    key(asciiKey, N - 1);
  }
  void key(const char *asciiKey, std::size_t size);

  void string(QStringView s);
  // The text, or null for none.
  void text(const std::optional<QString> &s);
  void real(double d);
  void integer(qint64 i);
  void boolean(bool b);
  void null();
  // [a,b] of two reals.
  void realPair(double a, double b);

  // Throws DiagramFormatError for `fault` at the place reached.
  [[noreturn]] void fail(const QString &fault) const;

  // The text written so far; the writer starts empty again.
  Utf8Text take();

private:
  struct Frame {
    bool array = false;
    bool any = false;
    const char *key = nullptr;
    qsizetype index = -1;
  };
  void valueStart();
  // Room for n more bytes at the end of the last block: most writes fit.
  char *grow(std::size_t n) {
    if (!out_.blocks_.empty()) {
      Utf8Text::Block &b = out_.blocks_.back();
      if (b.capacity - b.size >= n) {
        char *at = b.data.get() + b.size;
        b.size += n;
        out_.size_ += qsizetype(n);
        return at;
      }
    }
    return growBlock(n);
  }
  char *growBlock(std::size_t n);
  void ascii(const char *s, std::size_t n);
  void put(char c) { *grow(1) = c; }

  std::vector<Frame> frames_;
  Utf8Text out_;
  // Bytes beyond the UTF-16 units they stand for (multi-byte sequences).
  qsizetype extra_ = 0;
  std::string number_;
};

}  // namespace layer_json
