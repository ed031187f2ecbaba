// korvane-paint: the drawing engine from a shell.
//   korvane-paint draw TOOL [--offset X,Y] [--color ARGB] [--thickness T] X,Y X,Y ...
//   korvane-paint check FILE [--save OUT.json]
//   korvane-paint render FILE --out OUT.png [--window X,Y,W,H] [--dark]
// FILE is a note file (its "paint" list) or a JSON array of record texts.
// Exit codes: 0 done, 1 a file could not be read or written, 2 wrong usage.
#include "base/json_number.h"
#include "drawing_board/drawing_controller.h"
#include "drawing_board/layer_painters.h"
#include "utils/color_convert.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <variant>
#include <nlohmann/json.hpp>

namespace {

constexpr QPointF kDefaultOffset(0, 0);
constexpr double kDefaultWidth = 3600;
constexpr double kDefaultHeight = 3858;
// Bounds the image that render allocates: at 4 bytes a pixel, 20000 by 20000 already takes 1.6 GB.
constexpr double kMaxImageSide = 20000;

// Returns the exit code for wrong usage, so that a command can end with `return usage(...)`; fail
// does the same with 1 for files.
int usage(const char *why) {
  std::fprintf(stderr,
               "korvane-paint: %s\n"
               "usage: korvane-paint draw TOOL [--offset X,Y] [--color ARGB] [--thickness T] X,Y X,Y ...\n"
               "       korvane-paint check FILE [--save OUT.json]\n"
               "       korvane-paint render FILE --out OUT.png [--window X,Y,W,H] [--dark]\n",
               why);
  return 2;
}

int fail(const QString &message) {
  std::fprintf(stderr, "korvane-paint: %s\n", qPrintable(message));
  return 1;
}

// Reals separated by commas, exactly n of them.
std::optional<std::vector<double>> numbers(const QString &text, int n) {
  // Empty parts are kept by the split: "1,2," has three parts and is refused for n = 2, and "1,"
  // is refused because its empty second part is no number.
  const QStringList parts = text.split(',');
  if (parts.size() != n) return std::nullopt;
  std::vector<double> out;
  for (const QString &p : parts) {
    bool ok = false;
    const double v = p.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

// The record texts of a note file or of a JSON array; an error text otherwise.
std::variant<QStringList, QString> readList(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString("cannot read %1: %2").arg(path, f.errorString());
  const QByteArray bytes = f.readAll();
  using Json = nlohmann::ordered_json;
  // With exceptions switched off, malformed input gives a discarded value, which is tested next,
  // instead of a throw.
  Json j = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (j.is_discarded()) return QString("%1 is not JSON").arg(path);
  if (j.is_object()) {
    const auto it = j.find("paint");
    if (it == j.end() || it->is_null()) return QStringList();  // a note without strokes
    // "paint" may be a list or a string that itself contains the list as JSON text, as in
    // {"paint": "[...]"}; the string needs this second parse.
    if (it->is_string()) {
      Json inner = Json::parse(it->get<std::string>(), nullptr, false);
      if (inner.is_discarded()) return QString("the \"paint\" of %1 is not a JSON list").arg(path);
      j = std::move(inner);
    } else {
      // The assignment takes its argument by value, so the element is copied out before j, which
      // owns it, is replaced.
      j = *it;
    }
  }
  if (!j.is_array()) return QString("%1 holds neither a note nor a list of records").arg(path);
  QStringList out;
  // An element that is a string is taken as the record text itself; anything else is written back
  // to JSON text, so both forms give the same kind of list.
  for (const Json &e : j)
    out << QString::fromStdString(e.is_string() ? e.get<std::string>() : jsonnumber::dumpJson(e));
  return out;
}

// Simulates one stroke on an empty history and prints the resulting record. Options and points may
// be mixed in any order after the tool, since the stroke starts only when all arguments have been
// read.
int draw(const QStringList &args) {
  if (args.isEmpty()) return usage("draw needs a tool");
  const auto tool = paint_type::fromName(args[0]);
  if (!tool) return usage(qPrintable("unknown tool " + args[0]));
  DrawingController c;
  QPointF offset = kDefaultOffset;
  std::vector<QPointF> points;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString &a = args[i];
    if (a == "--offset" || a == "--color" || a == "--thickness") {
      if (i + 1 >= args.size()) return usage(qPrintable(a + " needs a value"));
      // Consumes the value here, so the loop does not take it for a point.
      const QString v = args[++i];
      if (a == "--offset") {
        const auto n = numbers(v, 2);
        if (!n) return usage("--offset takes X,Y");
        offset = QPointF((*n)[0], (*n)[1]);
      } else if (a == "--color") {
        c.drawConfig()->set({.color = color_convert::stringToColor(v)});
      } else {
        const auto n = numbers(v, 1);
        if (!n || (*n)[0] < 0) return usage("--thickness takes a real of at least 0");
        c.drawConfig()->set({.thickness = (*n)[0]});
      }
      continue;
    }
    const auto n = numbers(a, 2);
    if (!n) return usage(qPrintable("not a point: " + a));
    points.emplace_back((*n)[0], (*n)[1]);
  }
  if (points.empty()) return usage("draw needs at least one point");
  // Tool, colour and thickness are all set before startDraw, so that the stroke begins with them.
  c.drawConfig()->set({.paintType = *tool});
  c.setRenderHistory(offset, kDefaultWidth, kDefaultHeight, QStringList());
  c.startDraw(points.front());
  // The last point is sent twice, as a move and as the end: A B C gives startDraw(A), drawing(B),
  // drawing(C), endDraw(C). A single point is start and end with no move between.
  for (size_t i = 1; i < points.size(); ++i) c.drawing(points[i]);
  c.endDraw(points.back());
  // A stroke that leaves no record prints nothing and still exits with 0.
  if (!c.getHistoryData().isEmpty()) std::printf("%s\n", c.getHistoryData().last().toUtf8().constData());
  return 0;
}

// Loads the records into a controller, prints counts and extents as one JSON line and, with
// --save, writes back the history as the controller holds it.
int check(const QStringList &args) {
  if (args.isEmpty()) return usage("check needs a file");
  QString save;
  for (qsizetype i = 1; i < args.size(); ++i) {
    // A --save without a value falls through to the "unexpected" message.
    if (args[i] == "--save" && i + 1 < args.size())
      save = args[++i];
    else
      return usage(qPrintable("unexpected " + args[i]));
  }
  auto list = readList(args[0]);
  if (auto *err = std::get_if<QString>(&list)) return fail(*err);
  DrawingController c;
  c.setRenderHistory(kDefaultOffset, kDefaultWidth, kDefaultHeight, std::get<QStringList>(list));
  int drawn = 0;
  // Counts only records below the current index that can be turned into paint content, so "drawn"
  // may be smaller than "records".
  for (int i = 0; i < c.currentIndex(); ++i)
    if (c.dataToPaintContent(c.historyData()[size_t(i)])) ++drawn;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["records"] = c.historyData().size();
  out["drawn"] = drawn;
  out["index"] = c.currentIndex();
  out["maxRight"] = c.maxRight();
  out["maxBottom"] = c.maxBottom();
  std::printf("%s\n", out.dump().c_str());
  if (!save.isEmpty()) {
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was. The JSON line has been printed by then, even if this step
    // ends with exit code 1.
    QSaveFile f(save);
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (const QString &s : c.getHistoryData()) texts.push_back(s.toStdString());
    const QByteArray text = QByteArray::fromStdString(texts.dump());
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
      return fail(QString("cannot write %1: %2").arg(save, f.errorString()));
  }
  return 0;
}

// Paints the part of the drawing inside the window into a PNG at one pixel per unit. All arguments
// are checked before the file is read, so wrong usage is reported first.
int render(const QStringList &args) {
  if (args.isEmpty()) return usage("render needs a file");
  QString out;
  QRectF window(kDefaultOffset, QSizeF(kDefaultWidth, kDefaultHeight));
  bool dark = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (args[i] == "--window" && i + 1 < args.size()) {
      const auto n = numbers(args[++i], 4);
      if (!n) return usage("--window takes X,Y,W,H");
      window = QRectF((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
    } else if (args[i] == "--dark") {
      dark = true;
    } else {
      return usage(qPrintable("unexpected " + args[i]));
    }
  }
  if (out.isEmpty()) return usage("render needs --out OUT.png");
  // The sides become the image's integer size, so 100.5 is refused rather than cut off. X and Y
  // are not limited and may be negative or fractional.
  if (window.width() < 1 || window.height() < 1 || window.width() > kMaxImageSide ||
      window.height() > kMaxImageSide || window.width() != std::floor(window.width()) ||
      window.height() != std::floor(window.height()))
    return usage("the window's width and height must be whole numbers from 1 to 20000");
  auto list = readList(args[0]);
  if (auto *err = std::get_if<QString>(&list)) return fail(*err);
  DrawingController c;
  c.setIsDark(dark);
  // The window's corner goes in as the history's offset, which is why the layers are then painted
  // into a rectangle starting at 0,0.
  c.setRenderHistory(window.topLeft(), window.width(), window.height(), std::get<QStringList>(list));
  QImage img(int(window.width()), int(window.height()), QImage::Format_ARGB32_Premultiplied);
  // QImage reports a failed allocation as a null image.
  if (img.isNull()) return fail("not enough memory for the image");
  // A new QImage has undefined content, so without this the places no stroke covers would show
  // garbage.
  img.fill(Qt::transparent);
  DrawingLayers layers(&c);
  {
    // The inner scope destroys the painter, and so finishes the painting, before the image is
    // saved.
    QPainter p(&img);
    layers.paint(p, QRectF(0, 0, window.width(), window.height()), 1.0);
  }
  if (!img.save(out, "PNG")) return fail("cannot write " + out);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Lets the tool run without a display, yet keeps a platform chosen by the caller. It has to come
  // before the QGuiApplication, which reads the variable when constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return usage("no command");
  const QString cmd = args.takeFirst();
  if (cmd == "draw") return draw(args);
  if (cmd == "check") return check(args);
  if (cmd == "render") return render(args);
  return usage(qPrintable("unknown command " + cmd));
}
