// One simple-pen record of n points in the stored form: a wandering curve
// over about 3000 x 3200 units that crosses the page's first screens many
// times. Shared by the benchmarks of long strokes.
#pragma once
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

inline QString longStroke(int n) {
  std::string path = "[";
  path.reserve(size_t(n) * 32);
  char buf[32];
  auto num = [&](std::string &out, double v) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    out.append(buf, r.ptr);
  };
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (int i = 0; i < n; ++i) {
    const double x = std::round((1800 + 1500 * std::sin(i * 0.0007) + 40 * std::sin(i * 0.05)) * 100) / 100;
    const double y = std::round((1900 + 1600 * std::cos(i * 0.0003) + 40 * std::cos(i * 0.04)) * 100) / 100;
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    if (i) path += ',';
    path += "{\\\"x\\\":";
    num(path, x);
    path += ",\\\"y\\\":";
    num(path, y);
    path += '}';
  }
  path += ']';
  std::string r = "{\"paintType\":\"simpleLine\",\"startPoint\":{\"x\":1800.00,\"y\":3500.00},";
  r += "\"endPoint\":{\"x\":1800.00,\"y\":3500.00},\"path\":\"";
  r += path;
  r += "\",\"color\":\"4278190080\",\"thickness\":1.6,\"xLeft\":";
  num(r, left);
  r += ",\"xRight\":";
  num(r, right);
  r += ",\"yTop\":";
  num(r, top);
  r += ",\"yBottom\":";
  num(r, bottom);
  r += '}';
  return QString::fromStdString(r);
}
