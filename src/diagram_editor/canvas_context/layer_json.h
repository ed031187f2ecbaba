// The JSON text of a diagram layer, read and written by our own code because
// stored texts must come back byte for byte: integer and real literals are
// told apart (an integer beyond 64 bits stays an integer), strings are UTF-16
// so an escaped lone surrogate survives, objects keep their key order, and
// reals are written in the shared stored form (base/json_number.h).
#pragma once
#include "diagram_editor/canvas_context/diagram_format_error.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace layer_json {

struct Member;

class Value {
public:
  enum class Kind : std::uint8_t { Null, Bool, Integer, BigInteger, Real, String, Array, Object };

  Value() = default;  // null
  static Value boolean(bool b);
  static Value integer(qint64 i);
  static Value real(double d);
  static Value string(QString s);
  static Value array();
  static Value object();
  static Value bigInteger();  // an integer literal that does not fit 64 bits

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isString() const { return kind_ == Kind::String; }

  bool asBool() const { return b_; }
  qint64 asInteger() const { return i_; }
  double asReal() const { return d_; }
  const QString &asString() const { return s_; }
  const std::vector<Value> &items() const { return items_; }
  const std::vector<Member> &members() const { return members_; }

  // Object building: members keep the order of insertion.
  Value &add(QString key, Value v);
  // Array building.
  Value &push(Value v);
  void reserve(std::size_t n);

  // The last member of that key (JSON readers take the last of duplicates);
  // nullptr when absent or when this is not an object.
  const Value *find(QStringView key) const;

  bool operator==(const Value &o) const;

private:
  Kind kind_ = Kind::Null;
  bool b_ = false;
  qint64 i_ = 0;
  double d_ = 0;
  QString s_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

struct Member {
  QString key;
  Value value;
  bool operator==(const Member &o) const { return key == o.key && value == o.value; }
};

// A kind's name for messages: "a text", "an integer", ...
QString kindName(Value::Kind k);

// Decodes one JSON text. Throws DiagramFormatError naming the place (the key
// path reached so far) for malformed text, nesting deeper than kMaxDepth,
// raw control characters in strings and numbers that are not finite.
constexpr int kMaxDepth = 200;
Value parse(QStringView text);

// Takes the items of some arrays of the top-level object one at a time, as
// they are read, so that a large layer is never held as one decoded tree.
class ItemSink {
public:
  virtual ~ItemSink() = default;
  // Whether the items of an array under this top-level key come here.
  virtual bool takes(QStringView key) const = 0;
  // Such an array begins (a repeated key begins again).
  virtual void begin(QStringView key) = 0;
  virtual void item(QStringView key, std::size_t index, Value value) = 0;
};
// parse() that hands the items of the arrays the sink takes to it; in the
// answer those arrays stand empty. Throws exactly as parse() does for the same
// text (and whatever the sink throws).
Value parse(QStringView text, ItemSink &sink);

// Appends the compact text of v (no white space, raw non-ASCII, "/" unescaped,
// control characters and lone surrogates as lower-case \u escapes). Throws
// DiagramFormatError naming the place for a non-finite real or a big integer;
// out is then left as it was.
void write(const Value &v, QString &out);
QString write(const Value &v);
// A JSON string literal of s, escaped as write() does.
void writeString(QStringView s, QString &out);

// A place in the layer ("components[2].position[0]"), put into words only
// when an error names it. A place refers to its parent: keep it on the stack.
class Place {
public:
  Place() = default;                      // the whole text
  explicit Place(QString root) : root_(std::move(root)) {}
  Place(const Place &parent, QStringView key) : parent_(&parent), key_(key) {}
  Place(const Place &parent, std::size_t index) : parent_(&parent), index_(qsizetype(index)) {}
  QString toString() const;

private:
  const Place *parent_ = nullptr;
  QString root_;
  QStringView key_;
  qsizetype index_ = -1;
};

// Field readers over an object at `place`. Every reader throws
// DiagramFormatError naming the field ("components[2].z_order").
class Fields {
public:
  Fields(const Value &object, const Place &place);
  const Place &place() const { return place_; }
  Place at(QStringView key) const { return Place(place_, key); }
  QString pathOf(QStringView key) const { return at(key).toString(); }
  const Value *get(QStringView key) const { return obj_.find(key); }
  const Value &required(QStringView key) const;
  // Present and not null.
  bool has(QStringView key) const;

  QString text(QStringView key) const;                         // required text
  std::optional<QString> optText(QStringView key) const;       // absent/null: none
  double real(QStringView key) const;                          // required real
  std::optional<double> optReal(QStringView key) const;
  qint64 integer(QStringView key) const;                       // required integer
  std::optional<qint64> optInteger(QStringView key) const;
  std::optional<bool> optBoolean(QStringView key) const;
  const Value &array(QStringView key) const;                   // required array
  const Value &object(QStringView key) const;                  // required object

private:
  const Value &obj_;
  const Place &place_;
};

// Checks a value found at a place; these throw naming it.
double realAt(const Value &v, const Place &place);
qint64 integerAt(const Value &v, const Place &place);
const QString &textAt(const Value &v, const Place &place);
const Value &arrayAt(const Value &v, const Place &place);
// Elements 0 and 1 of an array at `place`, both reals; more are ignored.
std::pair<double, double> realPairAt(const Value &v, const Place &place);

// A text written as a text, none as null.
inline Value textOrNull(const std::optional<QString> &t) { return t ? Value::string(*t) : Value(); }

}  // namespace layer_json
