// Parse, read, write and round-trip throughput on two generated 5 MB notes, beside cmark on
// the same file in the same run: a prose-like note (paragraphs of mixed Chinese and Latin text
// with a few styles and links, some headers, items and tasks) and a markup-dense note that
// holds every block and inline form. Also the reading time of 100 KB notes of unusual shapes.
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "markdown/document.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "note_generator.h"

namespace {

enum NoteKind { prose = 0, dense = 1 };

const QString &note(int kind) {
  static const QString proseText = generateProseNote(5 * 1024 * 1024);
  static const QString denseText = generateNote(5 * 1024 * 1024);
  return kind == prose ? proseText : denseText;
}

qint64 noteBytes(int kind) {
  static const qint64 sizes[2] = {note(prose).toUtf8().size(), note(dense).toUtf8().size()};
  return sizes[kind];
}

// The note as a file for cmark; the path is ours, not outside input.
QString noteFile(int kind) {
  static QTemporaryDir dir;
  const QString p = dir.filePath(kind == prose ? QStringLiteral("prose.md") : QStringLiteral("dense.md"));
  if (!QFile::exists(p)) {
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(note(kind).toUtf8());
  }
  return p;
}

void label(benchmark::State &state) {
  state.SetLabel(state.range(0) == prose ? "prose" : "dense");
  state.SetBytesProcessed(state.iterations() * noteBytes(int(state.range(0))));
}

// The whole note as lines, as any markdown parser reads a file.
void BM_KorvaneParseLines(benchmark::State &state) {
  const QStringList lines = note(int(state.range(0))).split(u'\n');
  for (auto _ : state) {
    markdown::Document document;
    markdown::NodeList nodes = document.parseLines(lines);
    markdown::parseInlineContent(nodes);
    benchmark::DoNotOptimize(nodes.data());
  }
  label(state);
}

// Blank-line chunks, each one line, as the note reader drives the parser.
void BM_KorvaneParseChunks(benchmark::State &state) {
  const QStringList chunks = note(int(state.range(0))).split(QStringLiteral("\n\n"));
  for (auto _ : state) {
    markdown::Document document;
    for (const QString &chunk : chunks) {
      markdown::NodeList nodes = document.parseLines({chunk});
      markdown::parseInlineContent(nodes);
      benchmark::DoNotOptimize(nodes.data());
    }
  }
  label(state);
}

// Reading the note into a document, as opening a note does.
void BM_KorvaneRead(benchmark::State &state) {
  for (auto _ : state) {
    const auto doc = markdown::deserializeMarkdownToDocument(note(int(state.range(0))));
    benchmark::DoNotOptimize(doc.get());
  }
  label(state);
}

// Writing the document of the note, as saving does.
void BM_KorvaneWrite(benchmark::State &state) {
  const auto doc = markdown::deserializeMarkdownToDocument(note(int(state.range(0))));
  for (auto _ : state) {
    const QString text = markdown::serializeDocumentToMarkdown(*doc);
    benchmark::DoNotOptimize(text.size());
  }
  label(state);
}

// Reading the note into a document and writing it back, as opening and saving a note do.
void BM_KorvaneRoundTrip(benchmark::State &state) {
  for (auto _ : state) {
    const auto doc = markdown::deserializeMarkdownToDocument(note(int(state.range(0))));
    const QString text = markdown::serializeDocumentToMarkdown(*doc);
    benchmark::DoNotOptimize(text.size());
  }
  label(state);
}

void BM_Cmark(benchmark::State &state) {
  const QByteArray command = "/usr/bin/cmark < '" + noteFile(int(state.range(0))).toLocal8Bit() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.constData()) != 0) state.SkipWithError("cmark failed");
  }
  label(state);
}

// 100 KB notes of shapes that once cost far more than their size.
QString shapedNote(int shape) {
  const qsizetype size = 100 * 1024;
  QString out;
  for (int i = 0; out.size() < size; ++i) {
    switch (shape) {
      case 0: out += QStringLiteral("* [item %1](http://example.com/%1) is **important**\n").arg(i); break;
      case 1: out += QStringLiteral("a*"); break;
      case 2: out += QStringLiteral("<http://example.com/%1> ").arg(i); break;
      case 3: out += QStringLiteral("*a "); break;
      case 4: out += QStringLiteral("**a** [b](c) "); break;
      default: out += QStringLiteral("word **b** _t_ [l](x)\n\n"); break;
    }
  }
  return out;
}

void BM_Read100KB(benchmark::State &state) {
  static const char *names[] = {"linked lines", "a*", "autolinks", "open stars", "styles and links",
                                "paragraphs"};
  const QString text = shapedNote(int(state.range(0)));
  for (auto _ : state) {
    const auto doc = markdown::deserializeMarkdownToDocument(text);
    benchmark::DoNotOptimize(doc.get());
  }
  state.SetLabel(names[state.range(0)]);
}

}  // namespace

BENCHMARK(BM_Cmark)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneParseLines)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneParseChunks)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneRead)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneWrite)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneRoundTrip)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Read100KB)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
