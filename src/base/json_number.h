// Numbers in stored JSON. Reals are written in the shortest digits that read
// back to the same double, always as reals: plain with a fraction part for
// 1e-6 <= |x| < 1e21 ("363.0", "0.00001", "26.666666666666668"), otherwise
// with an unpadded exponent ("1e+21", "1.5e-7"); "-0.0" keeps its sign.
// dumpJson writes an ordered_json compactly, like nlohmann's dump, except that
// every real takes this form (nlohmann writes "1e-05" and "1e+16").
#pragma once
#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace jsonnumber {

// The text form of a real; "NaN", "Infinity" and "-Infinity" for non-finite values.
std::string formatRealStd(double value);
void appendReal(std::string &out, double value);

// Compact JSON text (no whitespace, keys in stored order); reals as above,
// non-finite reals as null, invalid UTF-8 in strings replaced.
std::string dumpJson(const nlohmann::ordered_json &value);
void appendJson(std::string &out, const nlohmann::ordered_json &value);

}  // namespace jsonnumber

// The same text form as a QString.
inline QString formatReal(double value) {
  return QString::fromLatin1(jsonnumber::formatRealStd(value));
}
