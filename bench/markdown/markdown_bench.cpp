// Parse, read, write and round-trip throughput on generated notes, beside cmark on the same
// file in the same run: a prose-like 5 MB note (paragraphs of mixed Chinese and Latin text with
// a few styles and links, some headers, items and tasks), a markup-dense 5 MB note that holds
// every block and inline form, and a note of 10,000 short paragraphs. cmark runs as a command
// when it is installed; its time is the CPU time of the command, and the round trip reports its
// own CPU time per run as a multiple of it ("xCmark"). Also the reading time of 100 KB notes
// of unusual shapes.
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>

#include "markdown/document.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "note_generator.h"

namespace {

enum NoteKind { prose = 0, dense = 1, paragraphs = 2 };
const char *const kindNames[] = {"prose", "dense", "10,000 paragraphs"};

QString tenThousandParagraphs() {
  QString out;
  for (int i = 0; i < 10000; ++i)
    out += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  return out;
}

const QString &note(int kind) {
  static const QString texts[] = {generateProseNote(5 * 1024 * 1024), generateNote(5 * 1024 * 1024),
                                  tenThousandParagraphs()};
  return texts[kind];
}

qint64 noteBytes(int kind) {
  static const qint64 sizes[] = {note(prose).toUtf8().size(), note(dense).toUtf8().size(),
                                 note(paragraphs).toUtf8().size()};
  return sizes[kind];
}

// The note as a file for cmark; the path is ours, not outside input.
QString noteFile(int kind) {
  static QTemporaryDir dir;
  const QString p = dir.filePath(QStringLiteral("note%1.md").arg(kind));
  if (!QFile::exists(p)) {
    QFile f(p);
    if (f.open(QIODevice::WriteOnly)) f.write(note(kind).toUtf8());
  }
  return p;
}

void label(benchmark::State &state) {
  state.SetLabel(kindNames[state.range(0)]);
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

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of one cmark run per note kind, from BM_Cmark earlier in the same run.
double cmarkSeconds[3] = {};

// Reading the note into a document and writing it back, as opening and saving a note do.
void BM_KorvaneRoundTrip(benchmark::State &state) {
  const int kind = int(state.range(0));
  const double before = cpuSeconds(RUSAGE_SELF);
  for (auto _ : state) {
    const auto doc = markdown::deserializeMarkdownToDocument(note(kind));
    const QString text = markdown::serializeDocumentToMarkdown(*doc);
    benchmark::DoNotOptimize(text.size());
  }
  const double perRun = (cpuSeconds(RUSAGE_SELF) - before) / double(state.iterations());
  if (cmarkSeconds[kind] > 0) state.counters["xCmark"] = perRun / cmarkSeconds[kind];
  label(state);
}

// The time of a run is the CPU time of the cmark command (manual time).
void BM_Cmark(benchmark::State &state) {
  const int kind = int(state.range(0));
  if (!QFile::exists(QStringLiteral("/usr/bin/cmark"))) {
    state.SkipWithError("cmark is not installed");
    return;
  }
  const QByteArray command = "/usr/bin/cmark < '" + noteFile(kind).toLocal8Bit() + "' > /dev/null";
  double total = 0;
  for (auto _ : state) {
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    if (std::system(command.constData()) != 0) state.SkipWithError("cmark failed");
    const double seconds = cpuSeconds(RUSAGE_CHILDREN) - before;
    state.SetIterationTime(seconds);
    total += seconds;
  }
  if (state.iterations() > 0) cmarkSeconds[kind] = total / double(state.iterations());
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

BENCHMARK(BM_Cmark)->DenseRange(prose, paragraphs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneParseLines)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneParseChunks)->Arg(prose)->Arg(dense)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneRead)->DenseRange(prose, paragraphs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneWrite)->DenseRange(prose, paragraphs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KorvaneRoundTrip)->DenseRange(prose, paragraphs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Read100KB)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
