/*
 * Reads JSON bytes as they come and, if wanted, builds a document from them. Parser is a state
 * machine over single bytes: feed() moves state_ on, stack_ holds the open brackets, piece_
 * gathers text and literal_ gathers numbers and words, so a token may be split between calls. What
 * it finds goes to the Handler, whose false answer stops the parse. finish() must follow the last
 * feed(), since a number at the root has no other end. TreeBuilder is such a Handler; it keeps
 * levels_ and path_ in step to know where the next value belongs.
 */
#include "web/json_stream.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace json_stream {
namespace {
// A text value is handed over once this much of it is gathered (and at the
// end of every piece fed).
constexpr size_t kPiece = size_t(64) << 10;
// Keys are gathered whole; a longer one stops the parse as too large.
constexpr size_t kMaxKey = size_t(64) << 10;
// A number or a word longer than this is no JSON the program reads.
constexpr size_t kMaxLiteral = 4096;

// Whether one of eight bytes ends a plain run: a quote, a backslash, a
// control character or a byte of a multi-byte character.
bool endsRun(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  // The high bit of a byte is set where v has a zero byte: 0 - 1 gives 0xFF, and ~0 keeps the bit.
  // A borrow may also flag the byte above a real hit, which does no harm as the caller asks only
  // whether there is a hit.
  auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  // XOR turns the sought character into a zero byte. The last term finds bytes below 0x20: 0x0A -
  // 0x20 gives 0xEA with the high bit set, while 'A' (0x41) gives 0x21 without it.
  return ((x & highs) | hasZero(x ^ (ones * '"')) | hasZero(x ^ (ones * '\\')) | ((x - ones * 0x20) & ~x & highs)) != 0;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?; *integral when neither part follows.
bool numberGrammar(std::string_view s, bool *integral) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // After a leading zero no further digit is taken, so 01 stops at the 1 and fails the length test
  // at the end.
  if (i < s.size() && s[i] == '0') ++i;
  else if (!digits()) return false;
  *integral = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
    *integral = false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
    *integral = false;
  }
  return i == s.size();
}
}  // namespace

Parser::Parser(Handler &handler, int maxDepth) : handler_(handler), maxDepth_(maxDepth) {}

bool Parser::fail(Error e) {
  // The first error stays. The false result lets callers write "return fail(...)" or "handler call
  // || fail(...)".
  if (error_ == Error::none) error_ = e;
  return false;
}

bool Parser::feed(std::string_view bytes) {
  if (error_ != Error::none) return false;
  const char *p = bytes.data();
  const char *const end = p + bytes.size();
  while (p < end) {
    const char c = *p;
    switch (state_) {
      case State::text: {
        // Plain characters in one run.
        const char *run = p;
        // In the middle of a character or a surrogate pair the next byte must pass the checks of
        // textByte(), so no run is tried.
        if (utf8Need_ == 0 && highSurrogate_ == 0) {
          // Eight bytes at a time while none of them ends the run.
          while (end - p >= 8) {
            std::uint64_t x;
            std::memcpy(&x, p, 8);
            if (endsRun(x)) break;
            p += 8;
          }
          while (p < end) {
            const auto b = static_cast<unsigned char>(*p);
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
            ++p;
          }
        }
        // With piece_ empty nothing older is overtaken, so the order of the text holds and no copy
        // is made. A key has to be gathered, as the handler takes it whole.
        if (p > run && !inKey_ && piece_.empty()) {
          // Nothing gathered before it: handed on as it lies in the input.
          if (!handler_.textPiece(std::string_view(run, size_t(p - run)))) return fail(Error::stopped);
          continue;
        }
        if (p > run) {
          piece_.append(run, size_t(p - run));
        } else {
          // The run was empty, so c is still the byte at p: a quote, a backslash, a control
          // character, or part of a multi-byte character or surrogate pair.
          ++p;
          if (!textByte(static_cast<unsigned char>(c))) return false;
        }
        // fail() returns false, so for a key the first branch both records tooLarge and leaves. A
        // value is flushed instead and goes on.
        if (state_ == State::text && (inKey_ ? piece_.size() > kMaxKey && !fail(Error::tooLarge)
                                             : piece_.size() >= kPiece && !flushPiece()))
          return false;
        continue;
      }
      case State::escape: {
        ++p;
        if (c == 'u') {
          state_ = State::unicode;
          hexDigits_ = 0;
          hex_ = 0;
          continue;
        }
        if (highSurrogate_ != 0) return fail(Error::syntax);
        // Paired by position: 'n' is at index 5 of from, and index 5 of to is the line feed.
        static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        const size_t at = from.find(c);
        if (at == std::string_view::npos) return fail(Error::syntax);
        piece_ += to[at];
        charStart_ = piece_.size();
        state_ = State::text;
        continue;
      }
      case State::unicode: {
        ++p;
        int v = -1;
        if (isDigit(c)) v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return fail(Error::syntax);
        hex_ = hex_ * 16 + char32_t(v);
        if (++hexDigits_ < 4) continue;
        state_ = State::text;
        if (!appendCodePoint(hex_)) return false;
        continue;
      }
      case State::number:
      case State::word:
        // Only the alphabet is tested here; 1-2 is gathered and then refused by numberGrammar().
        if (state_ == State::number ? (isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')
                                    : (c >= 'a' && c <= 'z')) {
          if (literal_.size() >= kMaxLiteral) return fail(Error::syntax);
          literal_ += c;
          ++p;
          continue;
        }
        // The character after it is read in the next state.
        if (!(state_ == State::number ? endNumber() : endWord())) return false;
        // p has not moved: in [12] the bracket first ends the number and then, in state
        // afterValue, closes the array.
        continue;
      default: break;
    }
    ++p;
    // Texts, numbers and words have left the loop body by continue, so whitespace is dropped only
    // between tokens.
    if (isSpace(c)) continue;
    bool ok = true;
    switch (state_) {
      case State::value: ok = valueStart(c); break;
      case State::firstItem: ok = c == ']' ? containerEnd(c) : valueStart(c); break;
      case State::firstKey:
      case State::key:
        // The closing brace is taken only directly after the opening one; after a comma the state
        // is key, which refuses {"a":1,}.
        if (c == '}' && state_ == State::firstKey) ok = containerEnd(c);
        else if (c == '"') {
          inKey_ = true;
          state_ = State::text;
        } else ok = fail(Error::syntax);
        break;
      case State::colon:
        if (c == ':') state_ = State::value;
        else ok = fail(Error::syntax);
        break;
      case State::afterValue:
        // stack_ is not empty in this state, as afterValue() chooses done otherwise. After a comma
        // in an array the state is value, not firstItem, so [1,] is refused.
        if (c == ',') state_ = stack_.back() == '{' ? State::key : State::value;
        else ok = containerEnd(c);
        break;
      default: ok = fail(Error::syntax); break;  // done: only whitespace may follow
    }
    if (!ok) return false;
  }
  // Counted after the loop: an error inside it leaves offset_ at the start of the failing piece.
  offset_ += qint64(bytes.size());
  // What arrived of a text goes on now.
  if (state_ == State::text && !inKey_ && !flushPiece()) return false;
  return true;
}

bool Parser::finish() {
  if (error_ != Error::none) return false;
  // The text 42 is still in state number here; endNumber() hands it over and moves on to done.
  // Empty input stays in state value and is a syntax error.
  if (state_ == State::number && !endNumber()) return false;
  if (state_ == State::word && !endWord()) return false;
  return state_ == State::done || fail(Error::syntax);
}

bool Parser::valueStart(char c) {
  switch (c) {
    case '{':
    case '[':
      // Tested before the push, so exactly maxDepth_ containers may be open: with 2, [[ passes and
      // a third bracket fails.
      if (int(stack_.size()) >= maxDepth_) return fail(Error::tooDeep);
      stack_.push_back(c);
      state_ = c == '{' ? State::firstKey : State::firstItem;
      return (c == '{' ? handler_.beginObject() : handler_.beginArray()) || fail(Error::stopped);
    case '"':
      inKey_ = false;
      state_ = State::text;
      return true;
    case 't':
    case 'f':
    case 'n':
      literal_.assign(1, c);
      state_ = State::word;
      return true;
    default:
      if (c != '-' && !isDigit(c)) return fail(Error::syntax);
      literal_.assign(1, c);
      state_ = State::number;
      return true;
  }
}

bool Parser::containerEnd(char c) {
  // A character that closes nothing gives 0, which matches no bracket on the stack, so [1 2] fails
  // at the 2.
  const char open = c == '}' ? '{' : c == ']' ? '[' : 0;
  if (stack_.empty() || stack_.back() != open) return fail(Error::syntax);
  // Popped before afterValue() looks at the stack, so that the state is that of the enclosing
  // container.
  stack_.pop_back();
  if (!(c == '}' ? handler_.endObject() : handler_.endArray())) return fail(Error::stopped);
  return afterValue();
}

bool Parser::afterValue() {
  state_ = stack_.empty() ? State::done : State::afterValue;
  return true;
}

bool Parser::textByte(unsigned char c) {
  if (utf8Need_ > 0) {
    // The range is narrowed for the first continuation byte only and set back below, so it is 0x80
    // to 0xBF again whenever a new character starts.
    if (c < utf8Low_ || c > utf8High_) return fail(Error::syntax);
    piece_ += char(c);
    utf8Low_ = 0x80;
    utf8High_ = 0xBF;
    if (--utf8Need_ == 0) charStart_ = piece_.size();
    return true;
  }
  // A high surrogate must be followed by the escape of its low half.
  if (highSurrogate_ != 0 && c != '\\') return fail(Error::syntax);
  if (c == '"') return endText();
  if (c == '\\') {
    state_ = State::escape;
    return true;
  }
  if (c < 0x20) return fail(Error::syntax);
  if (c < 0x80) {
    piece_ += char(c);
    charStart_ = piece_.size();
    return true;
  }
  // The first byte of a UTF-8 character: how many follow and the range of the next.
  if (c >= 0xC2 && c <= 0xDF) utf8Need_ = 1;
  else if (c >= 0xE0 && c <= 0xEF) {
    utf8Need_ = 2;
    // The narrowed ranges refuse what UTF-8 forbids: after 0xE0 and 0xF0 encodings longer than
    // needed, after 0xED surrogates, after 0xF4 code points over 0x10FFFF.
    if (c == 0xE0) utf8Low_ = 0xA0;
    if (c == 0xED) utf8High_ = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    utf8Need_ = 3;
    if (c == 0xF0) utf8Low_ = 0x90;
    if (c == 0xF4) utf8High_ = 0x8F;
  } else return fail(Error::syntax);
  // Taken before the byte is added, so flushPiece() can hold the unfinished character back.
  charStart_ = piece_.size();
  piece_ += char(c);
  return true;
}

bool Parser::appendCodePoint(char32_t cp) {
  if (highSurrogate_ != 0) {
    if (cp < 0xDC00 || cp > 0xDFFF) return fail(Error::syntax);
    // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600, written
    // below as F0 9F 98 80.
    cp = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (cp - 0xDC00);
    highSurrogate_ = 0;
  } else if (cp >= 0xD800 && cp <= 0xDBFF) {
    // Nothing is written yet; textByte() now accepts a backslash only, and the next escape
    // completes the pair.
    highSurrogate_ = cp;
    return true;
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    return fail(Error::syntax);
  }
  if (cp < 0x80) {
    piece_ += char(cp);
  } else if (cp < 0x800) {
    piece_ += char(0xC0 | (cp >> 6));
    piece_ += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    piece_ += char(0xE0 | (cp >> 12));
    piece_ += char(0x80 | ((cp >> 6) & 0x3F));
    piece_ += char(0x80 | (cp & 0x3F));
  } else {
    piece_ += char(0xF0 | (cp >> 18));
    piece_ += char(0x80 | ((cp >> 12) & 0x3F));
    piece_ += char(0x80 | ((cp >> 6) & 0x3F));
    piece_ += char(0x80 | (cp & 0x3F));
  }
  charStart_ = piece_.size();
  return true;
}

bool Parser::flushPiece() {
  // Only whole characters: the start of one still arriving stays.
  const size_t whole = utf8Need_ > 0 ? charStart_ : piece_.size();
  if (whole == 0) return true;
  // The view points into piece_, which is erased next, so the handler must copy what it wants to
  // keep. With "abc" and two bytes of a three-byte character, abc goes out and the two bytes move
  // to the front.
  if (!handler_.textPiece(std::string_view(piece_.data(), whole))) return fail(Error::stopped);
  piece_.erase(0, whole);
  charStart_ = 0;
  return true;
}

bool Parser::endText() {
  if (utf8Need_ > 0) return fail(Error::syntax);
  if (inKey_) {
    std::string name = std::move(piece_);
    // A moved-from string has no promised content, so it is cleared for the next text.
    piece_.clear();
    charStart_ = 0;
    state_ = State::colon;
    return handler_.key(std::move(name)) || fail(Error::stopped);
  }
  // The rest goes out before the end is told. An empty text sends no piece, just textEnd().
  if (!flushPiece()) return false;
  if (!handler_.textEnd()) return fail(Error::stopped);
  return afterValue();
}

bool Parser::endNumber() {
  bool integral = false;
  // The grammar comes first, because from_chars would accept a valid beginning and ignore what
  // follows it.
  if (!numberGrammar(literal_, &integral)) return fail(Error::syntax);
  const char *first = literal_.data(), *last = first + literal_.size();
  OJson value;
  bool done = false;
  if (integral) {
    // As nlohmann reads it: a value without a sign is unsigned; one too large is a real.
    if (literal_[0] == '-') {
      std::int64_t v = 0;
      // On overflow done stays false and the digits are read as a double: 18446744073709551616,
      // one over the largest unsigned value, becomes about 1.8e19.
      if (auto r = std::from_chars(first, last, v); r.ec == std::errc()) value = v, done = true;
    } else {
      std::uint64_t v = 0;
      if (auto r = std::from_chars(first, last, v); r.ec == std::errc()) value = v, done = true;
    }
  }
  if (!done) {
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec == std::errc::result_out_of_range) {
      // Too small becomes zero; too large is refused, as nlohmann does.
      const size_t e = literal_.find_first_of("eE");
      // The sign of the exponent decides: 1e-400 becomes 0.0, -1e-400 becomes -0.0 and 1e400 is
      // refused.
      if (e == std::string::npos || e + 1 >= literal_.size() || literal_[e + 1] != '-') return fail(Error::syntax);
      v = literal_[0] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc()) {
      return fail(Error::syntax);
    }
    value = v;
  }
  literal_.clear();
  if (!handler_.scalar(std::move(value))) return fail(Error::stopped);
  return afterValue();
}

bool Parser::endWord() {
  // A new OJson is null, so the word null needs no assignment.
  OJson value;
  if (literal_ == "true") value = true;
  else if (literal_ == "false") value = false;
  else if (literal_ != "null") return fail(Error::syntax);
  literal_.clear();
  if (!handler_.scalar(std::move(value))) return fail(Error::stopped);
  return afterValue();
}

// ---- TreeBuilder ------------------------------------------------------------------

TreeBuilder::TreeBuilder(qint64 maxText) : maxText_(maxText) {}

// Holds one path; a second call replaces the first. An empty path means an array at the root.
void TreeBuilder::detach(Path path, ItemDone done) {
  detachPath_ = std::move(path);
  detachDone_ = std::move(done);
}

void TreeBuilder::cut(Path path, qint64 bytes) { cuts_.emplace_back(std::move(path), bytes); }

bool TreeBuilder::pathIs(const Path &pattern) const { return pattern == path_; }

// Puts a value where the parse stands and returns its address. levels_ keeps such addresses; they
// hold because a container does not grow while a child of it is open. They may point into root_
// and item_, so the builder must not be moved during a parse.
OJson *TreeBuilder::place(OJson &&value) {
  if (levels_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Level &top = levels_.back();
  // The detached array itself stays in the tree, empty; its items pass through item_ one after
  // another.
  if (top.detached) {
    item_ = std::move(value);
    return &item_;
  }
  if (top.value->is_array()) {
    top.value->push_back(std::move(value));
    return &top.value->back();
  }
  // A key named twice keeps the last value, as nlohmann's parser does.
  OJson &slot = (*top.value)[key_];
  slot = std::move(value);
  return &slot;
}

bool TreeBuilder::itemEnded() {
  // Only a direct child of the detached array counts as an item; values deeper inside have another
  // level on top.
  if (levels_.empty() || !levels_.back().detached) return true;
  OJson item = std::move(item_);
  item_ = OJson();
  return detachDone_(std::move(item));
}

bool TreeBuilder::beginObject() {
  // place() must see the parent as the top level, so the push comes after it. path_ grows with
  // levels_; its empty entry is filled by key().
  OJson *v = place(OJson::object());
  levels_.push_back({v});
  path_.emplace_back();
  return true;
}

bool TreeBuilder::beginArray() {
  // Compared before "*" is added: for {"data":[...]} the path is "data" here, and "data", "*" for
  // its items.
  const bool detached = detachDone_ && pathIs(detachPath_);
  OJson *v = place(OJson::array());
  levels_.push_back({v, detached});
  path_.emplace_back("*");
  return true;
}

bool TreeBuilder::endContainer() {
  // Popped first, so that itemEnded() looks at the level that holds the container just closed.
  levels_.pop_back();
  path_.pop_back();
  if (!levels_.empty() && levels_.back().value->is_object()) key_ = path_.back();
  return itemEnded();
}

bool TreeBuilder::endObject() { return endContainer(); }
bool TreeBuilder::endArray() { return endContainer(); }

bool TreeBuilder::key(std::string &&name) {
  key_ = std::move(name);
  path_.back() = key_;
  return true;
}

bool TreeBuilder::textPiece(std::string_view piece) {
  // A null text_ marks the first piece. The limit is chosen then, while path_ names this text; of
  // several cuts for one path the last added wins.
  if (!text_) {
    textLimit_ = maxText_;
    textCutting_ = false;
    textFull_ = false;
    for (const auto &[path, bytes] : cuts_)
      if (pathIs(path)) {
        textLimit_ = bytes;
        textCutting_ = true;
      }
    // Later pieces are appended right in the tree; the pointer holds until textEnd(), since no
    // other value is placed in between.
    text_ = &place(std::string())->get_ref<std::string &>();
  }
  if (textFull_) return true;
  const qint64 room = textLimit_ - qint64(text_->size());
  if (qint64(piece.size()) > room) {
    if (!textCutting_) {
      // The parser reports this as stopped; tooLarge() tells the reason.
      tooLarge_ = true;
      return false;
    }
    // Cut between characters; the rest of the text is dropped.
    size_t keep = size_t(std::max<qint64>(room, 0));
    while (keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80) --keep;
    // piece[keep] is the first byte dropped; while it is a continuation byte the cut moves back.
    // With room for 2 bytes, "aé" (61 C3 A9) is cut to "a".
    piece = piece.substr(0, keep);
    // Later pieces of this text are then swallowed with true, so the parse goes on behind it.
    wasCut_ = textFull_ = true;
  }
  text_->append(piece);
  return true;
}

bool TreeBuilder::textEnd() {
  // An empty text had no piece, so its string is placed here.
  if (!text_) place(std::string());
  text_ = nullptr;
  return itemEnded();
}

bool TreeBuilder::scalar(OJson &&value) {
  place(std::move(value));
  return itemEnded();
}

}  // namespace json_stream
