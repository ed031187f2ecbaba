// The note page of the 10,000-paragraph note over a background PDF of 200
// pages (A4, generated) in a 1200 x 800 window offscreen: the time from the
// page being shown to page 1 painted; wheel steps down the canvas, each timed
// on the UI thread from the event to the painted page, with the time until a
// page that came into view without an image shows one (uiCpuMs: the UI
// thread's own processor time per step, which the machine's load does not
// inflate); and the resident
// memory after scrolling from the first page to the last, beside the same
// note without the PDF.
#include "../large_note.h"
#include "../../tests/editor/pdf_files.h"
#include "editor/pdf_background.h"
#include "editor/pdf_pages.h"
#include "page_window.h"
#include "../widgets_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>

namespace {

constexpr int kPages = 200;

EntityPtr noteOver(const QString &folder, bool withPdf) {
  QString content;
  for (int i = 0; i < 10000; ++i) content += QStringLiteral("段落 %1：a paragraph of words over the PDF page.\n\n").arg(i);
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = QStringLiteral("pdfnote"),
                                                                              .title = QStringLiteral("PDF")});
  e->update({.content = content});
  if (withPdf) {
    QDir(folder).mkpath(QStringLiteral("file"));
    pdf_files::write(folder + QStringLiteral("/file/bg.pdf"), kPages);
    e->update({.bgFilePath = QStringLiteral("{FILE}/bg.pdf")});
  }
  return e;
}

struct PdfPage : PageWindow {
  explicit PdfPage(bool withPdf = true) : PageWindow([withPdf](const QString &f) { return noteOver(f, withPdf); }) {}
  PdfBackground *pdf() const { return window->page()->pdfBackground(); }
  PdfPages *pages() const { return em->exported().pdfImages.get(); }
  void paint() {
    QCoreApplication::processEvents();
    window->page()->view()->viewport()->repaint();
  }
  // The canvas as high as the PDF's pages, with the PDF or without.
  void growToAllPages() {
    NoteMachineTesting::inMemory(note).update({.height = int(kPages * 1286)});
    em->updatePaintSize();
    paint();
  }
  // The lowest page row in view.
  int bottomPage() const { return int((em->geometry().position + em->geometry().contentHeight) / em->pageTileHeight()) + 1; }
  bool shows(int page) const { return pages() && !pages()->image(page).isNull(); }
  // Runs the loop until the page has an image, painted; ms taken (-1: not within 10 s).
  double waitShown(int page) {
    QElapsedTimer t;
    t.start();
    while (!shows(page) && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!shows(page)) return -1;
    paint();
    return double(t.nsecsElapsed()) / 1e6;
  }
};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double residentMb() {
  malloc_trim(0);
  return large_note::statusKb("VmRSS:") / 1024.0;
}

void BM_PdfShownToPageOnePainted(benchmark::State &state) {
  double worst = 0;
  for (auto _ : state) {
    PdfPage p;
    p.open();
    QElapsedTimer t;
    t.start();
    while (!p.pdf()->firstPageMs() && t.elapsed() < 10000) p.paint();
    if (!p.pdf()->firstPageMs()) {
      state.SkipWithError("page 1 was not painted within 10 s");
      return;
    }
    const double ms = double(*p.pdf()->firstPageMs());
    worst = std::max(worst, ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["worstMs"] = worst;
}
BENCHMARK(BM_PdfShownToPageOnePainted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Arg 1: over the PDF; 0: the same note without it, for comparison.
void BM_PdfWheelStepToPaint(benchmark::State &state) {
  const bool withPdf = state.range(0) == 1;
  PdfPage p(withPdf);
  p.open();
  if (withPdf) p.waitShown(1);
  p.growToAllPages();
  QWidget *vp = p.window->page()->view()->viewport();
  double worstBlock = 0, worstShow = 0, uiCpu = 0;
  int unrendered = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const double cpuBefore = threadCpuMs();
    QWheelEvent e(QPointF(600, 400), vp->mapToGlobal(QPointF(600, 400)), QPoint(), QPoint(0, -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    p.paint();
    const double block = double(t.nsecsElapsed()) / 1e6;
    uiCpu += threadCpuMs() - cpuBefore;
    worstBlock = std::max(worstBlock, block);
    state.SetIterationTime(block / 1000);
    // A page in view without its image: how long until it shows.
    const int page = std::min(p.bottomPage(), kPages);
    if (withPdf && !p.shows(page)) {
      ++unrendered;
      worstShow = std::max(worstShow, p.waitShown(page));
    }
  }
  state.counters["worstBlockMs"] = worstBlock;
  state.counters["uiCpuMs"] = uiCpu / double(state.iterations());
  state.counters["worstShowMs"] = worstShow;
  state.counters["unrenderedInView"] = unrendered;
  state.counters["lastPage"] = p.bottomPage();
}
BENCHMARK(BM_PdfWheelStepToPaint)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);

// Scrolls to the last page, 20 pages at a time, each stop waiting for the page in view.
double scrolledThroughMb(bool withPdf, int *held) {
  PdfPage p(withPdf);
  p.open();
  if (withPdf) p.waitShown(1);
  p.growToAllPages();
  const double tile = p.em->pageTileHeight();
  for (int page = 1; page <= kPages; page = std::min(kPages, page + 20)) {
    p.em->setPositionY((page - 1) * tile, true);
    p.paint();
    if (withPdf) p.waitShown(page);
    if (page == kPages) break;
  }
  if (held) *held = p.pages() ? int(p.pages()->rendered().size()) : 0;
  return residentMb();
}

void BM_PdfMemoryAfterScrollingThrough(benchmark::State &state) {
  double plain = 0, withPdf = 0;
  int held = 0;
  for (auto _ : state) {
    plain = scrolledThroughMb(false, nullptr);
    withPdf = scrolledThroughMb(true, &held);
  }
  state.counters["plainMB"] = plain;
  state.counters["withPdfMB"] = withPdf;
  state.counters["moreMB"] = withPdf - plain;
  state.counters["pagesHeld"] = held;
}
BENCHMARK(BM_PdfMemoryAfterScrollingThrough)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
