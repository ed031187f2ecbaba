// Parse and round-trip throughput on a generated 5 MB note, beside cmark on the same file in
// the same run.
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "markdown/document.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "note_generator.h"

namespace {

const QString &note() {
  static const QString text = generateNote(5 * 1024 * 1024);
  return text;
}

// The note as a file for cmark; the path is ours, not outside input.
const QString &noteFile() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("note.md"));
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(note().toUtf8());
    return p;
  }();
  return path;
}

// The whole note as lines, as any markdown parser reads a file.
void BM_KorvaneParseLines(benchmark::State &state) {
  const QStringList lines = note().split(u'\n');
  for (auto _ : state) {
    markdown::Document document;
    markdown::NodeList nodes = document.parseLines(lines);
    markdown::parseInlineContent(nodes);
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetBytesProcessed(state.iterations() * note().toUtf8().size());
}

// Blank-line chunks, each one line, as the note reader drives the parser.
void BM_KorvaneParseChunks(benchmark::State &state) {
  const QStringList chunks = note().split(QStringLiteral("\n\n"));
  for (auto _ : state) {
    markdown::Document document;
    for (const QString &chunk : chunks) {
      markdown::NodeList nodes = document.parseLines({chunk});
      markdown::parseInlineContent(nodes);
      benchmark::DoNotOptimize(nodes.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * note().toUtf8().size());
}

// Reading the note into a document and writing it back, as opening and saving a note do.
void BM_KorvaneRoundTrip(benchmark::State &state) {
  for (auto _ : state) {
    const auto doc = markdown::deserializeMarkdownToDocument(note());
    const QString text = markdown::serializeDocumentToMarkdown(*doc);
    benchmark::DoNotOptimize(text.size());
  }
  state.SetBytesProcessed(state.iterations() * note().toUtf8().size());
}

void BM_Cmark(benchmark::State &state) {
  const QByteArray command = "/usr/bin/cmark < '" + noteFile().toLocal8Bit() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.constData()) != 0) state.SkipWithError("cmark failed");
  }
  state.SetBytesProcessed(state.iterations() * note().toUtf8().size());
}

}  // namespace

BENCHMARK(BM_KorvaneParseLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneParseChunks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Cmark)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
