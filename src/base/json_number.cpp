/*
 * Turns doubles and whole JSON trees into text, appended to a string the caller owns. dumpJson
 * enters the recursion in appendJson, which writes brackets and commas itself, hands finite reals
 * to appendReal and leaves keys and the other scalars to nlohmann's dump. It recurses once per
 * nesting level, so the depth of the value decides how much stack it needs.
 */
#include "base/json_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace jsonnumber {

void appendReal(std::string &out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // -0.0 equals 0 in the comparison, so only the sign bit tells them apart.
  if (value == 0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e[+-]x.
  char buf[64];
  // The longest double, such as -1.7976931348623157e+308, takes 24 characters, so the buffer
  // cannot run out.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, size_t(res.ptr - buf));
  size_t pos = 0;
  if (sci[0] == '-') {
    out += '-';
    pos = 1;
  }
  const size_t ePos = sci.find('e');
  char digitBuf[32];
  size_t digitCount = 0;
  for (size_t i = pos; i < ePos; ++i)
    if (sci[i] != '.') digitBuf[digitCount++] = sci[i];
  const std::string_view digits(digitBuf, digitCount);
  int exp10 = 0;
  const char *expFrom = sci.data() + ePos + 1;
  // std::from_chars accepts a minus sign but fails on a plus.
  if (*expFrom == '+') ++expFrom;
  std::from_chars(expFrom, sci.data() + sci.size(), exp10);
  const double mag = std::fabs(value);
  if (mag >= 1e-6 && mag < 1e21) {
    if (exp10 >= 0) {
      // 363 arrives as 3.63e+02: digits "363" and intLen 3 give "363.0". 26.5 has digits "265" and
      // intLen 2, so the point falls inside them.
      const size_t intLen = size_t(exp10) + 1;
      if (digits.size() <= intLen) {
        out += digits;
        out.append(intLen - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits.substr(0, intLen));
        out += '.';
        out.append(digits.substr(intLen));
      }
    } else {
      out += "0.";
      // 0.00001 has exp10 -5, so four zeros go before its digit.
      out.append(size_t(-exp10 - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits.substr(1));
  }
  out += 'e';
  out += exp10 < 0 ? '-' : '+';
  // Going through an int drops the padding: e-07 becomes e-7.
  out += std::to_string(std::abs(exp10));
}

std::string formatRealStd(double value) {
  std::string s;
  appendReal(s, value);
  return s;
}

void appendJson(std::string &out, const nlohmann::ordered_json &value) {
  using nlohmann::json;
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        out += nlohmann::ordered_json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace);
        out += ':';
        appendJson(out, it.value());
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto &e : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, e);
      }
      out += ']';
      return;
    }
    case json::value_t::number_float: {
      const double d = value.get<double>();
      if (std::isfinite(d))
        appendReal(out, d);
      else
        out += "null";
      return;
    }
    default:
      out += value.dump(-1, ' ', false, json::error_handler_t::replace);
      return;
  }
}

std::string dumpJson(const nlohmann::ordered_json &value) {
  std::string s;
  appendJson(s, value);
  return s;
}

}  // namespace jsonnumber
