// korvane-diagram: looks at a diagram layer text the way the program reads it.
//   korvane-diagram roundtrip [--layer flow|mind] < LAYER.json
//       the layer as a model holds it (sorted by id, a later duplicate id
//       replacing the earlier), written back exactly, no newline added
//   korvane-diagram dump [--layer flow|mind] < LAYER.json
//       one line per component and per link, then the counts
//   korvane-diagram apply [--layer flow|mind] LAYER.json < SCRIPT
//       loads the layer into a fresh context, runs one writer operation per
//       script line and prints the layer; a failing line prints
//       "line N: <error>" on stderr, changes nothing, and the run goes on;
//       the mind map's: layout (from the root, then back into view),
//       layout-node ID [right|left|down|leftRight], auto-move,
//       connect-mind A B, mind-links ID, emoji ID TEXT (the node's emoji
//       panel picks TEXT: in front of the text, then the width)
//   korvane-diagram render --layer flow|mind LAYER.json --out OUT.png
//                          [--size WxH] [--grid] [--dark]
//       the layer's view offscreen over white, diagram point (x, y) at pixel
//       (x, y); without --size, big enough for the content (at most 4096)
//   korvane-diagram show --layer flow|mind LAYER.json [--size WxH] [--grid]
//                        [--dark] [--trace]
//       the layer's view in a window; --trace prints each policy call
//   korvane-diagram shapes [--dark]
//       a flowchart layer text with one component per catalogue type (the
//       palette's two lists, then "junction" and "body"), id = the type,
//       size, minimum size and record from the catalogue (light colours;
//       --dark: dark), placed in rows 20 apart
// --layer picks the style records (default flow). A rejected text: exit 1,
// the error on stderr, nothing on stdout (and no picture).
#include "diagram_editor/canvas_context/diagram_dump.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "flow_editor/widget/simple_diagram_editor.h"
#include "flow_editor/shapes/menu.h"
#include "mind_editor/widget/simple_mind_editor.h"
#include "ui_kit/emoji_table.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

int usage() {
  std::fputs("usage: korvane-diagram roundtrip|dump [--layer flow|mind] < LAYER.json\n"
             "       korvane-diagram apply [--layer flow|mind] LAYER.json < SCRIPT\n"
             "       korvane-diagram render --layer flow|mind LAYER.json --out OUT.png [--size WxH] [--grid] [--dark]\n"
             "       korvane-diagram show --layer flow|mind LAYER.json [--size WxH] [--grid] [--dark] [--trace]\n"
             "       korvane-diagram shapes [--dark]\n",
             stderr);
  return 2;
}

void writeOut(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void fail(const QString &message) {
  std::fputs(message.toUtf8().constData(), stderr);
  std::fputc('\n', stderr);
}

// Bytes as text; none when they are not UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QString> readStdin() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return std::nullopt;
  return decodeUtf8(in.readAll());
}

// A layer file as text, or an error message.
std::optional<QString> readFile(const QString &path, QString &error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
    return std::nullopt;
  }
  auto text = decodeUtf8(f.readAll());
  if (!text) error = QStringLiteral("layer: the text of %1 is not UTF-8").arg(path);
  return text;
}

struct Layer {
  bool mind = false;
  StyleDecoder decoder() const { return mind ? StyleDecoder(MindComponentData::decode) : StyleDecoder(FlowComponentData::decode); }
};

// A fresh layer as the note page controller makes it.
struct Session {
  explicit Session(const Layer &layer) : layer(layer) {
    if (layer.mind) policy = std::make_unique<MindPolicySet>();
    else policy = std::make_unique<FlowPolicySet>();
    context = std::make_unique<DiagramEditorContext>(*policy);
    writer().state->setEditorType(layer.mind ? QStringLiteral("MindMap") : QStringLiteral("FlowChart"));
  }
  CanvasWriter &writer() { return policy->canvasWriter(); }
  CanvasReader &reader() { return policy->canvasReader(); }
  Layer layer;
  std::unique_ptr<PolicySet> policy;
  std::unique_ptr<DiagramEditorContext> context;
};

class ScriptError : public std::runtime_error {
public:
  explicit ScriptError(const QString &m) : std::runtime_error(m.toStdString()) {}
};

double number(const QString &s) {
  bool ok = false;
  const double d = s.toDouble(&ok);
  if (!ok || !std::isfinite(d)) throw ScriptError(QStringLiteral("not a number: %1").arg(s));
  return d;
}

QPointF point(const QString &s) {
  const auto parts = s.split(u',');
  if (parts.size() != 2) throw ScriptError(QStringLiteral("not a point X,Y: %1").arg(s));
  return {number(parts[0]), number(parts[1])};
}

std::optional<QString> side(const QString &s) {
  if (s == QLatin1StringView("-")) return std::nullopt;
  return s;
}

LinkStyle newLinkStyle() {
  LinkStyle s;
  s.lineType = LineType::solid;
  s.arrowType = ArrowType::none;
  s.backArrowType = ArrowType::none;
  s.arrowSize = 5.0;
  s.backArrowSize = 5.0;
  s.lineWidth = 1.5;
  s.color = 0xFF000000;
  return s;
}

void runLine(Session &session, const QStringList &w) {
  CanvasModelWriter &m = *session.writer().model;
  const QString op = w[0];
  const bool mind = session.layer.mind;
  auto need = [&](qsizetype min, qsizetype max) {
    if (w.size() < min || w.size() > max) throw ScriptError(QStringLiteral("wrong number of arguments for %1").arg(op));
  };
  if (op == QLatin1StringView("connect")) {
    need(3, 5);
    m.connectTwoComponents(w[1], w[2], newLinkStyle(), w.size() > 3 ? side(w[3]) : std::nullopt,
                           w.size() > 4 ? side(w[4]) : std::nullopt);
  } else if (op == QLatin1StringView("free")) {
    need(2, 100000);
    QList<QPointF> points;
    for (qsizetype i = 1; i < w.size(); ++i) points << point(w[i]);
    m.addFreeLink(std::move(points), newLinkStyle());
  } else if (op == QLatin1StringView("move")) {
    need(4, 4);
    const QPointF d(number(w[2]), number(w[3]));
    m.moveComponent(w[1], d, mind, false);
  } else if (op == QLatin1StringView("snap")) {
    need(2, 2);
    m.moveComponent(w[1], {}, mind, true);
  } else if (op == QLatin1StringView("front")) {
    need(2, 2);
    m.moveComponentToTheFront(w[1]);
  } else if (op == QLatin1StringView("back")) {
    need(2, 2);
    m.moveComponentToTheBack(w[1]);
  } else if (op == QLatin1StringView("front-tree")) {
    need(2, 2);
    m.moveComponentToTheFrontWithChildren(w[1]);
  } else if (op == QLatin1StringView("remove")) {
    need(2, 2);
    m.removeComponent(w[1]);
  } else if (op == QLatin1StringView("remove-tree")) {
    need(2, 2);
    m.removeComponentAndChildren(w[1]);
  } else if (op == QLatin1StringView("remove-link")) {
    need(2, 2);
    m.removeLink(w[1]);
  } else if (op == QLatin1StringView("update-link")) {
    need(2, 2);
    m.updateLink(w[1]);
  } else if (op == QLatin1StringView("move-link")) {
    need(4, 4);
    const QPointF d(number(w[2]), number(w[3]));
    m.moveLink(w[1], d);
  } else if (op == QLatin1StringView("resize-link")) {
    need(4, 5);
    const QPointF d(number(w[2]), number(w[3]));
    bool four = false, vertical = false;
    if (w.size() == 5) {
      if (w[4] == QLatin1StringView("four")) four = true;
      else if (w[4] == QLatin1StringView("vertical")) vertical = true;
      else throw ScriptError(QStringLiteral("resize-link takes four or vertical, not %1").arg(w[4]));
    }
    m.resizeLink(w[1], d, four, vertical);
  } else if (op == QLatin1StringView("load")) {
    need(2, 2);
    QString error;
    const auto text = readFile(w[1], error);
    if (!text) throw ScriptError(error);
    m.deserializeDiagram(*text, session.layer.decoder());
  } else if (op == QLatin1StringView("clear")) {
    need(1, 1);
    m.removeAllComponents();
  } else if (op == QLatin1StringView("layout")) {
    need(1, 1);
    m.layOutMindMap();
  } else if (op == QLatin1StringView("layout-node")) {
    need(2, 3);
    static const QStringList modes{"right", "left", "down", "leftRight"};
    if (w.size() == 3 && !modes.contains(w[2]))
      throw ScriptError(QStringLiteral("layout-node takes right, left, down or leftRight, not %1").arg(w[2]));
    m.updateChildCompsPosition(w[1], w.size() == 3 ? std::optional<QString>(w[2]) : std::nullopt);
  } else if (op == QLatin1StringView("auto-move")) {
    need(1, 1);
    m.autoMoveCompsPosition();
  } else if (op == QLatin1StringView("connect-mind")) {
    need(3, 3);
    m.connectMindComponents(newLinkStyle(), w[1], w[2]);
  } else if (op == QLatin1StringView("mind-links")) {
    need(2, 2);
    m.updateComponentLinks(w[1], true);
  } else if (op == QLatin1StringView("emoji")) {
    need(3, 3);
    auto *policy = dynamic_cast<MindPolicySet *>(session.policy.get());
    if (!policy) throw ScriptError(QStringLiteral("emoji needs --layer mind"));
    if (!session.reader().model->getAllComponents().contains(w[1])) throw ScriptError(QStringLiteral("no node %1").arg(w[1]));
    if (!emoji::isKnown(w[2])) throw ScriptError(QStringLiteral("not an emoji of the picker: %1").arg(w[2]));
    policy->putSymbol(w[1], w[2]);
  } else {
    throw ScriptError(QStringLiteral("unknown operation %1").arg(op));
  }
}

int apply(const Layer &layer, const QString &path) {
  QString error;
  const auto text = readFile(path, error);
  if (!text) {
    fail(error);
    return 1;
  }
  const auto script = readStdin();
  if (!script) {
    fail(QStringLiteral("the script is not UTF-8"));
    return 1;
  }
  // The emoji line measures texts with the application's fonts.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "korvane-diagram";
  char *argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  Session session(layer);
  try {
    session.writer().model->deserializeDiagram(*text, layer.decoder());
  } catch (const DiagramFormatError &e) {
    fail(e.message());
    return 1;
  }
  bool anyFailed = false;
  const QStringList lines = script->split(u'\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    const QStringList words = lines[n].split(QRegularExpression(QStringLiteral("[ \t\r]+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    try {
      runLine(session, words);
    } catch (const std::exception &e) {
      anyFailed = true;
      fail(QStringLiteral("line %1: %2").arg(n + 1).arg(QString::fromUtf8(e.what())));
    }
  }
  try {
    writeOut(session.reader().model->serializeDiagram());
  } catch (const DiagramFormatError &e) {
    fail(e.message());
    return 1;
  }
  return anyFailed ? 1 : 0;
}

struct ViewOptions {
  QString out;
  std::optional<QSize> size;
  bool grid = false;
  bool dark = false;
  bool trace = false;
};

CanvasTheme themeFor(bool dark) {
  CanvasTheme t;
  t.dark = dark;
  t.surface = dark ? 0xFFFFFFFF : 0xFF000000;
  t.secondary = dark ? 0xFF1E1E1E : 0xFFFFFFFF;
  return t;
}

// Enough room for what the layer holds, from (0, 0).
QSize contentSize(const CanvasModel &model) {
  double right = 0, bottom = 0;
  auto take = [&](double x, double y) {
    if (std::isfinite(x) && std::isfinite(y)) {
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  };
  for (const auto &c : model.components())
    if (c->isShow != 0) take(c->position.x() + c->size.width(), c->position.y() + c->size.height());
  for (const auto &l : model.links())
    for (const auto &p : l->linkPoints) take(p.x(), p.y());
  auto clampPx = [](double v, int low) { return int(std::clamp(std::ceil(v + 40), double(low), 4096.0)); };
  return {clampPx(right, 400), clampPx(bottom, 300)};
}

// The layer loaded as the note page controller loads it, or an error.
std::unique_ptr<Session> loadLayer(const Layer &layer, const QString &path, bool grid) {
  QString error;
  const auto text = readFile(path, error);
  if (!text) {
    fail(error);
    return nullptr;
  }
  auto session = std::make_unique<Session>(layer);
  try {
    session->writer().model->removeAllComponents();
    session->writer().model->deserializeDiagram(*text, layer.decoder());
  } catch (const DiagramFormatError &e) {
    fail(e.message());
    return nullptr;
  }
  if (auto *flow = dynamic_cast<FlowPolicySet *>(session->policy.get())) flow->setGridShown(grid);
  if (auto *mind = dynamic_cast<MindPolicySet *>(session->policy.get())) mind->setGridShown(grid);
  return session;
}

// The layer's editor view inside its holder: the flowchart's SimpleDiagramEditor
// or the mind map's SimpleMindEditor (no editor while the map has no root).
struct View {
  std::unique_ptr<QWidget> holder;
  DiagramEditor *editor = nullptr;
};

View makeView(Session &session, QSize size, const ViewOptions &o, QWidget *parent) {
  DiagramEditorCanvas::Trace trace;
  if (o.trace)
    trace = [](const QString &line) {
      std::fputs((line + u'\n').toUtf8().constData(), stdout);
      std::fflush(stdout);
    };
  View v;
  const QSize outer = size + QSize(10, 10);
  if (session.layer.mind) {
    auto *h = new SimpleMindEditor(*session.context, parent, trace);
    h->setTheme(themeFor(o.dark));
    h->resize(outer);
    v.holder.reset(h);
    v.editor = h->editor();
  } else {
    auto *h = new SimpleDiagramEditor(*session.context, parent, trace);
    h->editor()->canvas()->setTheme(themeFor(o.dark));
    h->resize(outer);
    v.holder.reset(h);
    v.editor = h->editor();
  }
  return v;
}

int render(const Layer &layer, const QString &path, const ViewOptions &o) {
  auto session = loadLayer(layer, path, o.grid);
  if (!session) return 1;
  const QSize size = o.size.value_or(contentSize(session->context->canvasModel()));
  View view = makeView(*session, size, o, nullptr);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  if (view.editor) view.editor->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (!image.save(o.out, "PNG")) {
    fail(QStringLiteral("cannot write %1").arg(o.out));
    return 1;
  }
  return 0;
}

int show(const Layer &layer, const QString &path, const ViewOptions &o) {
  auto session = loadLayer(layer, path, o.grid);
  if (!session) return 1;
  const QSize size = o.size.value_or(contentSize(session->context->canvasModel()).boundedTo(QSize(1600, 1000)));
  QWidget window;
  window.setWindowTitle(QStringLiteral("korvane-diagram: %1").arg(path));
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, o.dark ? QColor(0xFF1E1E1E) : QColor(Qt::white));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.resize(size + QSize(10, 10));
  View view = makeView(*session, size, o, &window);
  view.holder.release();  // the window owns it
  window.show();
  return QApplication::exec();
}

// One component per catalogue type, left to right in rows 20 apart.
int shapes(bool dark) {
  Session session(Layer{});
  QStringList types = FlowPolicySet::basicShapeTypes() + FlowPolicySet::otherShapeTypes();
  types << QStringLiteral("junction") << QStringLiteral("body");
  const menu::Theme theme = dark ? menu::Theme::dark() : menu::Theme::light();
  constexpr double kGap = 20, kRowWidth = 1200;
  double x = kGap, y = kGap, rowHeight = 0;
  for (const QString &type : types) {
    auto c = menu::getComponentData(type, theme);
    if (x > kGap && x + c->size.width() > kRowWidth) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    c->id = type;
    c->position = QPointF(x, y);
    x += c->size.width() + kGap;
    rowHeight = std::max(rowHeight, c->size.height());
    session.writer().model->addComponent(c);
  }
  writeOut(session.reader().model->serializeDiagram());
  return 0;
}

std::optional<QSize> parseSize(const QByteArray &text) {
  const QList<QByteArray> parts = text.split('x');
  if (parts.size() != 2) return std::nullopt;
  bool okW = false, okH = false;
  const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
  if (!okW || !okH || w <= 0 || h <= 0 || w > 16384 || h > 16384) return std::nullopt;
  return QSize(w, h);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  const QByteArray command = argv[1];
  if (command == "shapes") {
    if (argc > 3 || (argc == 3 && QByteArray(argv[2]) != "--dark")) return usage();
    return shapes(argc == 3);
  }
  const bool viewCommand = command == "render" || command == "show";
  Layer layer;
  ViewOptions options;
  QStringList positional;
  for (int i = 2; i < argc; ++i) {
    const QByteArray a = argv[i];
    if (a == "--layer" && i + 1 < argc) {
      const QByteArray name = argv[++i];
      if (name == "flow") layer.mind = false;
      else if (name == "mind") layer.mind = true;
      else return usage();
    } else if (viewCommand && a == "--out" && i + 1 < argc && command == "render") {
      options.out = QString::fromLocal8Bit(argv[++i]);
    } else if (viewCommand && a == "--size" && i + 1 < argc) {
      options.size = parseSize(argv[++i]);
      if (!options.size) return usage();
    } else if (viewCommand && a == "--grid") {
      options.grid = true;
    } else if (viewCommand && a == "--dark") {
      options.dark = true;
    } else if (command == "show" && a == "--trace") {
      options.trace = true;
    } else if (a.startsWith("--")) {
      return usage();
    } else {
      positional << QString::fromLocal8Bit(a);
    }
  }
  if (viewCommand) {
    if (positional.size() != 1 || (command == "render" && options.out.isEmpty())) return usage();
    if (command == "render" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return command == "render" ? render(layer, positional[0], options) : show(layer, positional[0], options);
  }
  if (command == "apply") {
    if (positional.size() != 1) return usage();
    return apply(layer, positional[0]);
  }
  if ((command != "roundtrip" && command != "dump") || !positional.isEmpty()) return usage();
  const auto text = readStdin();
  if (!text) {
    fail(QStringLiteral("layer: the text is not UTF-8"));
    return 1;
  }
  try {
    if (command == "roundtrip") {
      Session session(layer);
      session.writer().model->deserializeDiagram(*text, layer.decoder());
      writeOut(session.reader().model->serializeDiagram());
    } else {
      writeOut(diagram_dump::dump(diagram_text::read(*text, layer.decoder())));
    }
  } catch (const DiagramFormatError &e) {
    fail(e.message());
    return 1;
  }
  return 0;
}
