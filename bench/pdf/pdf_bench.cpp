// The PDF export of a generated note of about 200 pages: 10,000 paragraphs
// with styled runs and emoji, 40 pictures (2400 x 1800 JPEGs) and 20 tables in
// 200 page groups. Measures the mapping and layout of every group, the PDF
// written on a worker thread while the UI thread keeps ticking (the longest
// stall is a counter), the peak memory of the write, and one preview page painted.
#include "../bench_main.h"
#include "../large_note.h"
#include "pdf_export/pdf_pages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

namespace {

using large_note::statusKb;

// Its constructor does all the slow preparation: the JPEGs written to disk, the styles loaded and
// the 200 groups built. The benchmarks then share that one input, and the temporary folder lives
// as long as the object.
struct Fixture {
  QTemporaryDir dir;
  PdfMappingContext context;
  PdfSource source;

  Fixture() {
    QDir().mkpath(dir.path() + "/file");
    QImage picture(2400, 1800, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); x += 8) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    // p0.jpg to p39.jpg, the names that the image nodes below refer to.
    for (int i = 0; i < 40; ++i) picture.save(dir.path() + QStringLiteral("/file/p%1.jpg").arg(i), "JPG", 80);
    context.styles = PdfStyleSheet(10, QStringLiteral("msyh"), PdfFonts::load(dir.path()));
    context.dataPath = dir.path();
    context.maxPictureHeight = pdf_pages::kBodyHeight;
    source.title = QStringLiteral("生成的长笔记");
    const QString words = QStringLiteral("这是一段用于测试导出的正文，包含 English words 和数字 12345，");
    int pictures = 0, tables = 0;
    for (int g = 0; g < 200; ++g) {
      QList<PdfNode> group;
      for (int k = 0; k < 50; ++k) {
        PdfNode n;
        n.kind = PdfNode::Kind::paragraph;
        n.text = words + QString::fromUtf8("\U0001F600");
        const Attribution bold = NamedAttribution(QStringLiteral("bold"));
        const Attribution italics = NamedAttribution(QStringLiteral("italics"));
        // Offsets into the paragraph's text, which is 43 UTF-16 units long with the emoji's two.
        // Shortening `words` must leave offset 30 inside the text.
        n.markers = {{bold, 2, SpanMarkerType::start}, {bold, 9, SpanMarkerType::end},
                     {italics, 20, SpanMarkerType::start}, {italics, 30, SpanMarkerType::end}};
        group.append(n);
      }
      // Groups 0, 5, ... 195 make exactly 40, so each saved picture is used once and the limit
      // cuts nothing.
      if (g % 5 == 0 && pictures < 40) {
        PdfNode img;
        img.kind = PdfNode::Kind::image;
        img.imageUrl = QStringLiteral("{FILE}/p%1.jpg").arg(pictures++);
        img.altText = QStringLiteral("pic::800x600");
        group.insert(10, img);
      }
      // Groups 0, 10, ... 190 make the 20 tables. Each of these groups already has its picture at
      // index 10, so index 20 puts the table after nine further paragraphs.
      if (g % 10 == 0 && tables < 20) {
        PdfNode t;
        t.kind = PdfNode::Kind::table;
        for (int r = 0; r < 20; ++r) t.rows.append({QString::number(r), QStringLiteral("单元格"), QStringLiteral("cell")});
        group.insert(20, t);
        ++tables;
      }
      source.groups.append(group);
    }
  }
};

// Built on the first call, which each benchmark makes ahead of its timing loop, so the preparation
// stays out of the measured time.
Fixture &fixture() {
  static Fixture f;
  return f;
}

// `flow` runs inside the loop, so the time covers spreading the columns over pages as well as
// building them.
void BM_MapAndLayOutAllGroups(benchmark::State &state) {
  Fixture &f = fixture();
  qsizetype pages = 0;
  for (auto _ : state) {
    const QList<pdf_pages::Column> columns = pdf_pages::buildColumns(f.context, f.source);
    pages = pdf_pages::flow(columns).size();
    benchmark::DoNotOptimize(columns);
  }
  state.counters["pdfPages"] = double(pages);
}
BENCHMARK(BM_MapAndLayOutAllGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The save's worker: mapping afresh and writing; the UI thread ticks every 5 ms meanwhile.
void BM_WritePdfOffTheUiThread(benchmark::State &state) {
  Fixture &f = fixture();
  const QString path = f.dir.path() + "/out.pdf";
  double longestStall = 0, peakMb = 0, fileMb = 0, workerCpuMs = 0;
  for (auto _ : state) {
    // The order matters: free heap goes back to the system, then writing 5 to clear_refs resets
    // the kernel's peak (VmHWM) to the present resident size, and only then is the base read.
    // Without the reset, the peak could come from an earlier benchmark. `close` flushes the
    // buffered write.
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly)) reset.write("5");
    reset.close();
    const double base = statusKb("VmRSS:");
    QString error;
    // The lambda writes `error` and `workerCpuMs` by reference from the worker; the UI thread
    // reads them only after `wait`.
    QThread *worker = QThread::create([&] {
      timespec start{}, end{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
      const QList<pdf_pages::Column> columns = pdf_pages::buildColumns(f.context, f.source);
      error = pdf_pages::writePdf(path, f.source.title, columns, {}, f.context.styles);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
      workerCpuMs = double(end.tv_sec - start.tv_sec) * 1e3 + double(end.tv_nsec - start.tv_nsec) / 1e6;
    });
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(5);
    // A stall is the gap between two ticks, the 5 ms interval included: ticks at 5, 10 and 42 ms
    // give 32. The maximum is kept over all iterations.
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      longestStall = std::max(longestStall, double(now - last));
      last = now;
    });
    clock.start();
    tick.start();
    QEventLoop loop;
    // Connected before the start, so that a quick worker cannot finish unnoticed and leave `exec`
    // running for good.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // `finished` is emitted from the thread while it is still ending, so it is joined before being
    // deleted.
    worker->wait();
    delete worker;
    if (!error.isEmpty()) state.SkipWithError(qPrintable(error));
    peakMb = std::max(peakMb, (statusKb("VmHWM:") - base) / 1024.0);
    fileMb = double(QFile(path).size()) / (1 << 20);
  }
  state.counters["uiLongestStallMs"] = longestStall;
  state.counters["peakExtraMB"] = peakMb;
  state.counters["fileMB"] = fileMb;
  // The worker's own CPU time: what the write costs without the machine's other load.
  state.counters["workerCpuMs"] = workerCpuMs;
}
BENCHMARK(BM_WritePdfOffTheUiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PaintOnePreviewPage(benchmark::State &state) {
  Fixture &f = fixture();
  // Static because the library may call this function several times while it searches for an
  // iteration count; the columns are laid out once.
  static const QList<pdf_pages::Column> columns = pdf_pages::buildColumns(f.context, f.source);
  // The cast to int drops any fraction of the height; the extra row makes room for it.
  QImage page(int(pdf_pages::kPreviewWidth), int(pdf_pages::kPreviewHeight) + 1, QImage::Format_ARGB32_Premultiplied);
  const QRectF all(0, 0, pdf_pages::kPreviewWidth, pdf_pages::kPreviewHeight);
  int group = 1;
  for (auto _ : state) {
    QPainter p(&page);
    pdf_pages::paintPreviewPage(p, columns[group], group, {}, f.context.styles, all);
    // Cycles through 1 to 199 and back to 1 (199 % 199 + 1), so successive iterations paint
    // different groups and group 0 is left out.
    group = group % 199 + 1;
  }
}
BENCHMARK(BM_PaintOnePreviewPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  // Set before the application object is made, since Qt chooses its platform plugin then. A value
  // already in the environment wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return runBenchmarks<QGuiApplication>(argc, argv);
}
