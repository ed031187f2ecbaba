// The note page of a note with 10,000 paragraphs and 50 picture blocks
// (4000 x 3000 JPEGs written by the bench) in a 1200 x 800 window offscreen:
// from the open request of the note list to the first painted page; the
// pictures' memory once every block was scrolled into view and decoded; one
// step of a resize drag on a picture's handle, from the mouse move to the
// painted page, and the page painted again without a change beside it.
#include "media_blocks/image_component.h"
#include "note_page/note_page.h"
#include "note_page/page_view.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/table/contextual_menu.h"
#include "page_window.h"
#include "photo_like.h"
#include "../widgets_bench_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPictures = 50;
constexpr int kParagraphs = 10000;

// One 4000 x 3000 photo-like JPEG, copied under 50 names.
void writePictures(const QString &folder) {
  const QImage photo = photoLike(QSize(4000, 3000), 3000);
  QDir().mkpath(folder);
  photo.save(folder + QStringLiteral("/photo-0.jpg"), "JPEG", 85);
  for (int i = 1; i < kPictures; ++i)
    QFile::copy(folder + QStringLiteral("/photo-0.jpg"), folder + QStringLiteral("/photo-%1.jpg").arg(i));
}

// A picture block first, then one every 200 paragraphs.
EntityPtr pictureNote(const QString &id) {
  QString content;
  int picture = 0;
  for (int i = 0; i < kParagraphs; ++i) {
    if (i % (kParagraphs / kPictures) == 0 && picture < kPictures)
      content += QStringLiteral("![照片 %1::900x675::l]({FILE}/photo-%1.jpg)\n\n").arg(picture++);
    content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  }
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"), Entity::NewArgs{.id = id, .title = QStringLiteral("图片笔记")});
  // A canvas as tall as the text, so the page scrolls to its end.
  e->update({.content = content, .height = 360000, .width = 1200});
  return e;
}

struct Page : PageWindow {
  Page()
      : PageWindow([](const QString &folder) {
          writePictures(folder + QStringLiteral("/file"));
          return pictureNote(QStringLiteral("pictures"));
        }) {}
  QWidget *viewport() const { return window->page()->view()->viewport(); }
  RichEditor *editor() const { return window->page()->textEditor(); }
  QList<ImageComponent *> pictures() const {
    QList<ImageComponent *> out;
    for (ImageComponent *c : editor()->findChildren<ImageComponent *>())
      if (c->isVisible()) out << c;
    return out;
  }
  static qint64 bytesOf(const QList<ImageComponent *> &blocks) {
    qint64 bytes = 0;
    for (ImageComponent *c : blocks) bytes += c->picture().sizeInBytes();
    return bytes;
  }
};

void BM_OpenWithPicturesToFirstPaint(benchmark::State &state) {
  Page p;
  for (auto _ : state) p.open();
  // What the first screen then holds, once its pictures arrived.
  waitFor([&] {
    const auto shown = p.pictures();
    return !shown.isEmpty() && std::all_of(shown.begin(), shown.end(), [](ImageComponent *c) { return c->hasPicture(); });
  });
  state.counters["picturesDecoded"] = double(p.pictures().size());
  state.counters["firstScreenMB"] = double(Page::bytesOf(p.pictures())) / (1024 * 1024);
}
BENCHMARK(BM_OpenWithPicturesToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every picture block scrolled into view and painted; the memory the 50
// decoded pictures hold, and the time until the last arrived.
void BM_AllPicturesScrolledThrough(benchmark::State &state) {
  Page p;
  p.open();
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    for (const DocumentNodePtr &node : p.editor()->documentEditor().document().nodes()) {
      if (!dynamic_cast<ImageNode *>(node.get())) continue;
      const auto r = p.editor()->documentLayout().componentRectInLayout(node->id());
      if (!r) continue;
      const QRectF visible = p.editor()->visibleRect();
      p.editor()->scrollBy(p.editor()->fromLayout(r->topLeft()).y() - visible.top());
      // Painted until its picture arrived.
      waitFor([&] {
        p.viewport()->repaint();
        for (ImageComponent *c : p.pictures())
          if (c->inputs().node->id() == node->id()) return c->hasPicture();
        return false;
      }, 5000);
    }
    waitFor([&] {
      const auto all = p.pictures();
      return all.size() >= kPictures &&
             std::all_of(all.begin(), all.end(), [](ImageComponent *c) { return c->hasPicture(); });
    });
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  const auto all = p.pictures();
  state.counters["pictures"] = double(all.size());
  state.counters["picturesMB"] = double(Page::bytesOf(all)) / (1024 * 1024);
  state.counters["pictureWidth"] = all.isEmpty() ? 0 : all.first()->picture().width();
}
BENCHMARK(BM_AllPicturesScrolledThrough)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The first picture selected and its handle pressed: one 4 px move of the
// drag, from the mouse event to the painted page.
void BM_ResizeDragStep(benchmark::State &state) {
  Page p;
  p.open();
  waitFor([&] { return !p.pictures().isEmpty() && p.pictures().first()->hasPicture(); });
  ImageComponent *block = p.pictures().first();
  // The frame has measured the block's width (600 ms after it was made).
  waitFor([&] { return block->frame()->shownSize().width() <= block->width(); });
  // Selected by a click on the picture, as a user does.
  QWidget *window = nullptr;
  const QRect picture = ContextualMenu::rectInWindow(block->frame(), block->frame()->contentRect().toRect(), &window);
  QWindow *handleWindow = window->windowHandle();
  QTest::mouseClick(handleWindow, Qt::LeftButton, Qt::NoModifier, picture.topLeft() + QPoint(8, picture.height() / 2));
  waitFor([&] { return block->frame()->toolsShown(); });
  p.viewport()->repaint();
  const QRect handle = ContextualMenu::rectInWindow(block->frame(), block->frame()->handleRect());
  QPoint at = handle.center();
  QTest::mousePress(handleWindow, Qt::LeftButton, Qt::NoModifier, at);
  int step = 0;
  qreal narrowest = block->frame()->shownSize().width();
  for (auto _ : state) {
    // Narrower and wider in turn, so the width stays between its limits.
    at += QPoint((step++ / 20) % 2 ? 4 : -4, 0);
    QTest::mouseMove(handleWindow, at);
    QCoreApplication::processEvents();
    p.viewport()->repaint();
    narrowest = std::min(narrowest, block->frame()->shownSize().width());
  }
  state.counters["dragged"] = block->frame()->isDragging() ? 1 : 0;
  state.counters["narrowest"] = narrowest;
  QTest::mouseRelease(handleWindow, Qt::LeftButton, Qt::NoModifier, at);
}
BENCHMARK(BM_ResizeDragStep)->Unit(benchmark::kMillisecond);

// For comparison: the same page painted again with nothing changed.
void BM_PageRepaint(benchmark::State &state) {
  Page p;
  p.open();
  waitFor([&] { return !p.pictures().isEmpty() && p.pictures().first()->hasPicture(); });
  for (auto _ : state) p.viewport()->repaint();
}
BENCHMARK(BM_PageRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
