// 100 pictures (1600 x 1200 JPEGs written by the bench) dropped from the
// desktop onto a note of 200 paragraphs in a 1200 x 800 window offscreen, as
// the platform sends the drop to the window, the text autosave running: the time from the drop until the
// last image block is in the note, and the longest stretch in which the window
// handled no event (a 1 ms timer's longest gap) and how many gaps passed
// 50 ms over all runs, with the blocks' order.
#include "editor/text_autosave.h"
#include "note_page/file_drag_target.h"
#include "note_page/file_drop.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/image_node.h"
#include "page_window.h"
#include "photo_like.h"
#include "../widgets_bench_main.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPictures = 100;

// One photo-like JPEG under 100 names, the i-th with i bytes more at its end
// (readers stop at the picture's end), so a stored copy tells its place by
// its size; their paths in order.
QStringList writePictures(const QString &folder) {
  const QImage photo = photoLike(QSize(1600, 1200), 1500);
  QDir().mkpath(folder);
  QStringList paths;
  for (int i = 0; i < kPictures; ++i) {
    paths << folder + QStringLiteral("/photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
    if (i == 0) {
      photo.save(paths[0], "JPEG", 85);
      continue;
    }
    QFile::copy(paths[0], paths[i]);
    QFile f(paths[i]);
    if (f.open(QIODevice::Append)) f.write(QByteArray(i, '\0'));
  }
  return paths;
}

EntityPtr textNote() {
  QString content;
  for (int i = 0; i < 200; ++i)
    content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = QStringLiteral("drop"), .title = QStringLiteral("拖放")});
  e->update({.content = content, .width = 1200});
  return e;
}

// The image blocks' sources in document order.
QStringList imageSources(const PageWindow &p) {
  QStringList out;
  for (const DocumentNodePtr &node : p.em->note().documentEditor->document().nodes())
    if (const auto *image = dynamic_cast<const ImageNode *>(node.get())) out << image->imageUrl();
  return out;
}

void BM_HundredPicturesDropped(benchmark::State &state) {
  QTemporaryDir desk;
  const QStringList paths = writePictures(desk.path());
  QList<QUrl> urls;
  for (const QString &path : paths) urls << QUrl::fromLocalFile(path);
  double worstStallMs = 0, blocks = 0, longStalls = 0;
  bool inOrder = true;
  for (auto _ : state) {
    state.PauseTiming();
    PageWindow p([](const QString &) { return textNote(); });
    // The text is saved 100 ms after each change, as in the program.
    TextAutosave autosave(p.machine.get(), p.em.get());
    p.open();
    NotePage *page = p.window->page();
    QWindow *handle = p.window->windowHandle();
    const QPoint at = page->mapTo(p.window.get(), page->rect().center());
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    waitFor([&] { return page->fileDragTarget()->isVisible(); });
    QCoreApplication::processEvents();  // the hover box painted
    // The event loop's gaps, from the drop to the last block.
    QElapsedTimer sinceTick;
    double stall = 0;
    QTimer ticks;
    ticks.setInterval(1);
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const double gap = double(sinceTick.nsecsElapsed()) / 1e6;
      stall = std::max(stall, gap);
      if (gap > 50) ++longStalls;
      sinceTick.restart();
    });
    state.ResumeTiming();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    ticks.start();
    sinceTick.start();
    QCoreApplication::sendEvent(handle, &drop);
    waitFor([&] { return page->fileDragTarget()->queue().pending() == 0; });
    state.PauseTiming();
    ticks.stop();
    worstStallMs = std::max(worstStallMs, stall);
    const QStringList sources = imageSources(p);
    blocks = sources.size();
    // The stored copies grow by a byte from one dropped picture to the next.
    qint64 last = -1;
    for (const QString &source : sources) {
      const qint64 size = QFileInfo(p.dir.path() + QStringLiteral("/file/") + source.mid(7).section(QStringLiteral("||"), 0, 0)).size();
      inOrder = inOrder && size == last + 1 + (last < 0 ? QFileInfo(paths[0]).size() : 0);
      last = size;
    }
    inOrder = inOrder && sources.size() == kPictures;
    state.ResumeTiming();
  }
  state.counters["blocks"] = blocks;
  state.counters["inOrder"] = inOrder ? 1 : 0;
  state.counters["worstStallMs"] = worstStallMs;
  state.counters["stallsOver50ms"] = longStalls;
}
BENCHMARK(BM_HundredPicturesDropped)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
