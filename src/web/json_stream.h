// JSON read as its bytes arrive. Parser is a push parser: it takes the text
// in pieces of any size (a piece may end inside a text, an escape or a UTF-8
// character) and tells a Handler what it finds; texts reach the handler in
// pieces too, so no text is ever held whole by the parser. It accepts what
// nlohmann's parser accepts (RFC 8259, UTF-8 checked, lone surrogates
// refused) and reads numbers as it does.
//
// TreeBuilder is a Handler that builds the document as OJson, with two ways
// to keep a large document small: the items of one array can be handed over
// one by one as each ends (detach), and texts have a size limit: over it the
// parse stops (tooLarge), except at paths where they are cut instead.
#pragma once
#include "base/json_util.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace json_stream {

class Handler {
public:
  virtual ~Handler() = default;
  // Each answers false to stop the parse.
  virtual bool beginObject() = 0;
  virtual bool endObject() = 0;
  virtual bool beginArray() = 0;
  virtual bool endArray() = 0;
  virtual bool key(std::string &&name) = 0;
  // A text value: its pieces (valid UTF-8, cut between characters), then its end.
  virtual bool textPiece(std::string_view piece) = 0;
  virtual bool textEnd() = 0;
  // A number, true, false or null.
  virtual bool scalar(OJson &&value) = 0;
};

class Parser {
public:
  // tooLarge: a key over 64 KB.
  enum class Error { none, syntax, tooDeep, tooLarge, stopped };
  explicit Parser(Handler &handler, int maxDepth = jsonutil::kMaxDepth);
  // The next bytes of the text; false once the text is no JSON, nests too
  // deep or the handler stopped (later calls do nothing).
  bool feed(std::string_view bytes);
  // The text ended: true when it held exactly one value (whitespace around).
  bool finish();
  Error error() const { return error_; }
  // Bytes fed so far.
  qint64 offset() const { return offset_; }

private:
  enum class State {
    value,        // a value is expected
    firstKey,     // after "{": a key or "}"
    key,          // after "," in an object
    colon,        // after a key
    afterValue,   // "," or the container's end
    firstItem,    // after "[": a value or "]"
    text,         // inside a text (key or value)
    escape,       // after "\"
    unicode,      // inside "\uXXXX"
    number,
    word,         // true, false, null
    done,         // the value ended: whitespace only
  };
  bool fail(Error e);
  bool valueStart(char c);
  bool containerEnd(char c);
  bool afterValue();
  bool textByte(unsigned char c);
  bool endText();
  bool flushPiece();
  bool appendCodePoint(char32_t cp);
  bool endNumber();
  bool endWord();

  Handler &handler_;
  int maxDepth_;
  Error error_ = Error::none;
  State state_ = State::value;
  std::vector<char> stack_;  // '{' or '['
  qint64 offset_ = 0;
  // The text being read: a key is gathered whole (keys are short), a value
  // handed over in pieces.
  bool inKey_ = false;
  std::string piece_;
  size_t charStart_ = 0;           // where the character still arriving starts
  int utf8Need_ = 0;              // continuation bytes still due
  unsigned char utf8Low_ = 0x80;  // range of the next continuation byte
  unsigned char utf8High_ = 0xBF;
  int hexDigits_ = 0;
  char32_t hex_ = 0;
  char32_t highSurrogate_ = 0;  // a \u high surrogate waiting for its low half
  std::string literal_;         // a number or a word being read
};

class TreeBuilder : public Handler {
public:
  // A path from the root: keys of objects, "*" for any item of an array.
  using Path = std::vector<std::string>;
  using ItemDone = std::function<bool(OJson &&item)>;

  // Texts over maxText bytes stop the parse (tooLarge()).
  explicit TreeBuilder(qint64 maxText);
  // The items of the array at path are handed to done as each ends, not
  // kept; done answers false to stop the parse.
  void detach(Path path, ItemDone done);
  // Texts at path are cut to at most bytes (at a character's end) instead.
  void cut(Path path, qint64 bytes);

  bool tooLarge() const { return tooLarge_; }
  // Whether a text was cut.
  bool wasCut() const { return wasCut_; }
  // The document, once the parser finished.
  OJson &root() { return root_; }

  bool beginObject() override;
  bool endObject() override;
  bool beginArray() override;
  bool endArray() override;
  bool key(std::string &&name) override;
  bool textPiece(std::string_view piece) override;
  bool textEnd() override;
  bool scalar(OJson &&value) override;

private:
  struct Level {
    OJson *value;
    bool detached = false;  // items go to detachDone_
  };
  OJson *place(OJson &&value);
  bool endContainer();
  bool pathIs(const Path &pattern) const;
  bool itemEnded();

  qint64 maxText_;
  Path detachPath_;
  ItemDone detachDone_;
  std::vector<std::pair<Path, qint64>> cuts_;
  OJson root_;
  std::vector<Level> levels_;
  // The item of a detached array being built, and the path to the value now
  // being read (keys, "*" for array items).
  OJson item_;
  Path path_;
  std::string key_;
  std::string *text_ = nullptr;
  qint64 textLimit_ = 0;
  bool textCutting_ = false;
  bool textFull_ = false;  // cut: the rest is dropped
  bool tooLarge_ = false;
  bool wasCut_ = false;
};

}  // namespace json_stream
