// korvane-diagram: looks at a diagram layer text the way the program reads it.
//   korvane-diagram roundtrip [--layer flow|mind] < LAYER.json
//       the layer as a model holds it (sorted by id, a later duplicate id
//       replacing the earlier), written back exactly, no newline added
//   korvane-diagram dump [--layer flow|mind] < LAYER.json
//       one line per component and per link, then the counts
// A rejected text: exit 1, the error on stderr, nothing on stdout.
#include "diagram_editor/canvas_context/diagram_dump.h"
#include "flow_editor/data/custom_component_data.h"
#include "mind_editor/data/mind_component_data.h"

#include <QFile>
#include <QStringDecoder>
#include <cstdio>
#include <optional>

namespace {

int usage() {
  std::fputs("usage: korvane-diagram roundtrip|dump [--layer flow|mind] < LAYER.json\n", stderr);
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

// stdin as text; none (and an error) when it is not UTF-8.
std::optional<QString> readStdin() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) {
    fail(QStringLiteral("cannot read standard input"));
    return std::nullopt;
  }
  const QByteArray bytes = in.readAll();
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError()) {
    fail(QStringLiteral("layer: the text is not UTF-8"));
    return std::nullopt;
  }
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  const QByteArray command = argv[1];
  StyleDecoder decoder = MyComponentData::decode;
  for (int i = 2; i < argc; ++i) {
    const QByteArray a = argv[i];
    if (a == "--layer" && i + 1 < argc) {
      const QByteArray layer = argv[++i];
      if (layer == "flow") decoder = MyComponentData::decode;
      else if (layer == "mind") decoder = MindComponentData::decode;
      else return usage();
    } else {
      return usage();
    }
  }
  if (command != "roundtrip" && command != "dump") return usage();
  const auto text = readStdin();
  if (!text) return 1;
  try {
    DiagramData data = diagram_text::read(*text, decoder);
    if (command == "roundtrip") {
      diagram_text::canonicalize(data);
      writeOut(diagram_text::write(data));
    } else {
      writeOut(diagram_dump::dump(data));
    }
  } catch (const DiagramFormatError &e) {
    fail(e.message());
    return 1;
  }
  return 0;
}
