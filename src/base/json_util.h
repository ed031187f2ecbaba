// Stored JSON uses nlohmann::ordered_json (fixed key order, reals stay reals).
// Small bridges between it and Qt strings.
//
// nlohmann's dump, copy and conversion recurse once per nesting level, so a
// document nested thousands deep overflows the stack. Stored files are
// therefore checked with tooDeep() before they are decoded, and values about
// to be written with depthOf(); both work without recursion.
#pragma once
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

using OJson = nlohmann::ordered_json;

namespace jsonutil {
// Deepest nesting of arrays and objects a stored file may hold.
inline constexpr int kMaxDepth = 256;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

// Whether JSON text nests arrays and objects deeper than limit. Brackets inside
// strings do not count; the text need not be valid JSON.
inline bool tooDeep(std::string_view text, int limit = kMaxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

// Nesting depth of a value (a scalar is 0, [] is 1, [[1]] is 2).
template <typename Json>
int depthOf(const Json &root) {
  int deepest = 0;
  std::vector<std::pair<const Json *, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, d + 1);
    for (const auto &child : *v) stack.emplace_back(&child, d + 1);
  }
  return deepest;
}

// Compact text of a JSON value; invalid UTF-8 is replaced, never thrown on.
inline QString dump(const OJson &j) {
  return fromStd(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
// Parses text; throws nlohmann::json::parse_error on malformed input, and
// std::runtime_error on input nested deeper than kMaxDepth.
inline OJson parse(const QString &text) {
  const std::string s = toStd(text);
  if (tooDeep(s)) throw std::runtime_error("JSON nested too deep");
  return OJson::parse(s);
}
// Parses text; returns a discarded value on malformed or too deeply nested input.
inline OJson tryParse(const QString &text) {
  const std::string s = toStd(text);
  if (tooDeep(s)) return OJson(OJson::value_t::discarded);
  return OJson::parse(s, nullptr, false);
}
inline OJson fromStringList(const QStringList &l) {
  OJson a = OJson::array();
  for (const auto &s : l) a.push_back(toStd(s));
  return a;
}
}  // namespace jsonutil
