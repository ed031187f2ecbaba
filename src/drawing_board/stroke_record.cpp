#include "drawing_board/stroke_record.h"

#include "base/json_number.h"
#include "utils/color_convert.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace stroke_record {
namespace {
using Json = nlohmann::json;

bool number(const Json &obj, const char *key, double &out) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool point(const Json &obj, const char *key, QPointF &out) {
  const auto it = obj.find(key);
  double x = 0, y = 0;
  if (it == obj.end() || !it->is_object() || !number(*it, "x", x) || !number(*it, "y", y)) return false;
  out = QPointF(x, y);
  return true;
}

bool sane(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

bool inRange(const StrokeRecord &r) {
  if (!std::isfinite(r.thickness) || r.thickness < 0 || r.thickness > kMaxThickness) return false;
  for (double v : {r.startPoint.x(), r.startPoint.y(), r.endPoint.x(), r.endPoint.y(), r.xLeft, r.xRight,
                   r.yTop, r.yBottom})
    if (!sane(v)) return false;
  for (const RecordPoint &p : r.path)
    if (!sane(p.x) || !sane(p.y) || !sane(p.x2) || !sane(p.y2) || !std::isfinite(p.w)) return false;
  return true;
}

bool readPath(const std::string &text, bool segments, std::vector<RecordPoint> &out) {
  const Json a = Json::parse(text, nullptr, false);
  if (a.is_discarded() || !a.is_array()) return false;
  out.reserve(a.size());
  for (const Json &e : a) {
    RecordPoint p;
    if (!e.is_object() || !number(e, "x", p.x) || !number(e, "y", p.y)) return false;
    if (segments) {
      if (!number(e, "x2", p.x2) || !number(e, "y2", p.y2)) return false;
      if (e.contains("w") && !number(e, "w", p.w)) return false;
    }
    out.push_back(p);
  }
  return true;
}

StrokeRecord readObject(const Json &j) {
  StrokeRecord r;
  const auto type = j.find("paintType");
  if (type == j.end() || !type->is_string()) return r;
  r.paintType = QString::fromStdString(type->get<std::string>());

  if (r.paintType == QLatin1String("picture")) {
    const auto pic = j.find("picture");
    if (pic == j.end() || !pic->is_string() || !number(j, "width", r.width) || !number(j, "height", r.height))
      return r;
    r.picture = QString::fromStdString(pic->get<std::string>());
    r.valid = std::isfinite(r.width) && std::isfinite(r.height);
    return r;
  }

  const auto path = j.find("path");
  const auto color = j.find("color");
  if (!point(j, "startPoint", r.startPoint) || !point(j, "endPoint", r.endPoint) || path == j.end() ||
      !path->is_string() || color == j.end() || !color->is_string() || !number(j, "thickness", r.thickness))
    return r;
  if (!readPath(path->get_ref<const std::string &>(), r.paintType == QLatin1String("smoothLine"), r.path))
    return r;
  r.color = color_convert::stringToColor(QString::fromStdString(color->get<std::string>()));

  if (!j.contains("xLeft")) {
    if (r.paintType == QLatin1String("circle")) {
      const double rad = std::hypot(r.endPoint.x() - r.startPoint.x(), r.endPoint.y() - r.startPoint.y());
      r.xLeft = r.startPoint.x() - rad;
      r.xRight = r.startPoint.x() + rad;
      r.yTop = r.startPoint.y() - rad;
      r.yBottom = r.startPoint.y() + rad;
    } else {
      widenBox(r.xLeft, r.xRight, r.yTop, r.yBottom, r.startPoint);
      widenBox(r.xLeft, r.xRight, r.yTop, r.yBottom, r.endPoint);
      for (const RecordPoint &p : r.path) widenBox(r.xLeft, r.xRight, r.yTop, r.yBottom, QPointF(p.x, p.y));
    }
  } else if (!number(j, "xLeft", r.xLeft) || !number(j, "xRight", r.xRight) || !number(j, "yTop", r.yTop) ||
             !number(j, "yBottom", r.yBottom)) {
    return r;
  }
  r.valid = inRange(r);
  return r;
}

nlohmann::ordered_json pointJson(QPointF p) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["x"] = p.x();
  o["y"] = p.y();
  return o;
}
}  // namespace

void widenBox(double &left, double &right, double &top, double &bottom, QPointF p) {
  if (left == 0 && right == 0 && top == 0 && bottom == 0) {
    left = right = p.x();
    top = bottom = p.y();
  }
  left = std::min(left, p.x());
  right = std::max(right, p.x());
  top = std::min(top, p.y());
  bottom = std::max(bottom, p.y());
}

StrokeRecord read(const QString &text) {
  const Json j = Json::parse(text.toStdString(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  try {
    return readObject(j);
  } catch (const std::exception &) {  // a value of an unexpected type
    return {};
  }
}

std::string pathText(const StrokeRecord &r) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  const bool segments = r.paintType == QLatin1String("smoothLine");
  for (const RecordPoint &p : r.path) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["x"] = p.x;
    o["y"] = p.y;
    if (segments) {
      o["x2"] = p.x2;
      o["y2"] = p.y2;
      o["w"] = p.w;
    }
    a.push_back(std::move(o));
  }
  return jsonnumber::dumpJson(a);
}

QString write(const StrokeRecord &r) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["paintType"] = r.paintType.toStdString();
  o["startPoint"] = pointJson(r.startPoint);
  o["endPoint"] = pointJson(r.endPoint);
  o["path"] = pathText(r);
  o["color"] = color_convert::colorToString(r.color).toStdString();
  o["thickness"] = r.thickness;
  o["xLeft"] = r.xLeft;
  o["xRight"] = r.xRight;
  o["yTop"] = r.yTop;
  o["yBottom"] = r.yBottom;
  return QString::fromStdString(jsonnumber::dumpJson(o));
}

}  // namespace stroke_record
