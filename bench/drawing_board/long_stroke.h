// One simple-pen record of n points in the stored form: a wandering curve
// over about 3000 x 3200 units that crosses the page's first screens many
// times (longStroke), or one that stays inside the first screen of a
// 1200 x 800 page, about 1000 x 640 units (denseStroke). Shared by the
// benchmarks of long strokes.
#pragma once
#include <QPointF>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>

inline QString strokeRecord(int n, const std::function<QPointF(int)> &point) {
  std::string path = "[";
  path.reserve(size_t(n) * 32);
  char buf[32];
  auto num = [&](std::string &out, double v) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    out.append(buf, r.ptr);
  };
  const QPointF start = point(0);
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (int i = 0; i < n; ++i) {
    const QPointF at = point(i);
    const double x = std::round(at.x() * 100) / 100, y = std::round(at.y() * 100) / 100;
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    if (i) path += ',';
    path += "{\\\"x\\\":";
    num(path, x);
    path += ",\\\"y\\\":";
    num(path, y);
    path += '}';
  }
  path += ']';
  // Starts and ends at its first point.
  std::string ends = "{\"x\":";
  num(ends, start.x());
  ends += ",\"y\":";
  num(ends, start.y());
  ends += '}';
  std::string r = "{\"paintType\":\"simpleLine\",\"startPoint\":" + ends + ",\"endPoint\":" + ends + ",\"path\":\"";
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

inline QString longStroke(int n) {
  return strokeRecord(n, [](int i) {
    return QPointF(1800 + 1500 * std::sin(i * 0.0007) + 40 * std::sin(i * 0.05),
                   1900 + 1600 * std::cos(i * 0.0003) + 40 * std::cos(i * 0.04));
  });
}

inline QString denseStroke(int n) {
  return strokeRecord(n, [](int i) {
    return QPointF(600 + 440 * std::sin(i * 0.0007) + 50 * std::sin(i * 0.05),
                   400 + 270 * std::cos(i * 0.0003) + 40 * std::cos(i * 0.04));
  });
}
