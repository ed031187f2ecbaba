// Stored JSON uses nlohmann::ordered_json (fixed key order, reals stay reals).
// Small bridges between it and Qt strings.
#pragma once
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

using OJson = nlohmann::ordered_json;

namespace jsonutil {
inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }
// Compact text of a JSON value; invalid UTF-8 is replaced, never thrown on.
inline QString dump(const OJson &j) {
  return fromStd(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
// Parses text; throws nlohmann::json::parse_error on malformed input.
inline OJson parse(const QString &text) { return OJson::parse(toStd(text)); }
// Parses text; std::nullopt-like: returns a discarded value on malformed input.
inline OJson tryParse(const QString &text) { return OJson::parse(toStd(text), nullptr, false); }
inline OJson fromStringList(const QStringList &l) {
  OJson a = OJson::array();
  for (const auto &s : l) a.push_back(toStd(s));
  return a;
}
}
