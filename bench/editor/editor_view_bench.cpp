// The editor view over large notes: opening a note (parse, layout of what is
// visible, the first frame), one keystroke (the node's text changes, the caret
// moves, the layout is brought up to date and the rows it asked to repaint are
// painted), a typed key at the end and in the middle of a 10,000-character
// paragraph, a jump to the end of the note and a page of scrolling.
#include "../markdown/note_generator.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "rich_editor/view/editor_board.h"
#include "rich_editor/view/editor_view.h"
#include "rich_editor/view/rich_editor.h"
#include "../widgets_bench_main.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {
// A note of `paragraphs` paragraphs of mixed Chinese and Latin text with bold
// and italics, about 240 bytes each, in the store format.
QString proseNote(int paragraphs) {
  const QStringList pieces = {
      QStringLiteral("今天整理了项目的笔记，"), QStringLiteral("with **some bold words** in between, "),
      QStringLiteral("还有*斜体的说明*和一些普通的文字。"), QStringLiteral("The meeting moved to *Thursday* afternoon; "),
      QStringLiteral("记得带上**上周的报告**。"), QStringLiteral("Plain latin text follows to wrap the line once more. "),
  };
  QString out;
  for (int i = 0; i < paragraphs; ++i) {
    QString p = QStringLiteral("第%1段：").arg(i);
    for (int k = 0; k < 6; ++k) p += pieces[(i + k) % pieces.size()];
    out += p + QStringLiteral("\n\n");
  }
  return out;
}

MutableDocumentPtr makeDocument(int paragraphs) {
  QList<DocumentNodePtr> nodes;
  nodes.reserve(paragraphs);
  for (int i = 0; i < paragraphs; ++i)
    nodes.append(ParagraphNode::create(
        QStringLiteral("node-%1").arg(i),
        AttributedText::create(QStringLiteral("第%1段：一段普通长度的文字 with some latin words, long enough to wrap "
                                              "once in a column of nine hundred pixels of width.")
                                   .arg(i))));
  return std::make_shared<MutableDocument>(nodes);
}

// What the window system would paint after a change: the rectangles the view
// asked to repaint, within the window on screen.
struct Repaints {
  QRectF pending;
  void hook(EditorView &view) {
    view.documentLayout().setRepaintCallback([this](const QRectF &r) { pending = pending.isNull() ? r : pending.united(r); });
  }
  void paint(EditorView &view, QImage &image, const QRectF &window) {
    const QRectF r = pending.intersected(window);
    pending = QRectF();
    if (r.isEmpty()) return;
    QPainter painter(&image);
    painter.translate(-window.topLeft() + view.documentLayout().origin());
    painter.setClipRect(r.translated(-view.documentLayout().origin()));
    view.documentLayout().paint(painter, r.translated(-view.documentLayout().origin()));
  }
};

// Parse, editor, board and the first frame of a note, as `korvane-editor --shot` does.
void openNote(const QString &markdown) {
  auto document = markdown::deserializeMarkdownToDocument(markdown);
  DocumentEditor editor(document);
  auto *view = new RichEditor(&editor);
  EditorBoard board(view);
  board.resize(1000, 720);
  QImage frame(1000, 720, QImage::Format_ARGB32_Premultiplied);
  board.render(&frame);
  benchmark::DoNotOptimize(frame.bits());
}

void BM_OpenProseNote(benchmark::State &state) {
  const QString note = proseNote(int(state.range(0)));
  for (auto _ : state) openNote(note);
  state.counters["bytes"] = double(note.toUtf8().size());
}
BENCHMARK(BM_OpenProseNote)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenEveryBlockKind(benchmark::State &state) {
  const QString note = generateNote(state.range(0));
  for (auto _ : state) openNote(note);
  state.counters["bytes"] = double(note.toUtf8().size());
}
BENCHMARK(BM_OpenEveryBlockKind)->Arg(5 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening without the parse: the document is shown and its first window painted.
void BM_FirstFrame(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = makeDocument(int(state.range(0)));
    EditorView view;
    view.resize(900, 720);
    QImage image(900, 720, QImage::Format_ARGB32_Premultiplied);
    state.ResumeTiming();
    view.setDocument(doc);
    view.render(&image);
    state.counters["laid_out_rows"] = view.documentLayout().laidOutRowCount();
  }
}
BENCHMARK(BM_FirstFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Keystroke(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  EditorView view;
  view.resize(900, 720);
  view.setDocument(doc);
  view.setShowCaret(true);
  const QString id = QStringLiteral("node-%1").arg(state.range(0) / 2);
  auto node = std::static_pointer_cast<TextNode>(doc->getNodeById(id));
  view.setSelection(DocumentSelection::collapsed({id, TextNodePosition(5)}));
  const QRectF row = *view.documentLayout().rowRect(id);
  const QRectF window(0, row.top() - 200, 900, 720);
  QImage image(900, 720, QImage::Format_ARGB32_Premultiplied);
  Repaints repaints;
  repaints.hook(view);
  repaints.pending = window;
  repaints.paint(view, image, window);
  int offset = 5;
  for (auto _ : state) {
    node->setText(node->text()->insertString(QStringLiteral("字"), offset));
    ++offset;
    view.setSelection(DocumentSelection::collapsed({id, TextNodePosition(offset)}));
    view.documentLayout().ensureLayout();
    repaints.paint(view, image, window);
    if (offset > 60) {
      state.PauseTiming();
      node->setText(node->text()->removeRegion(5, offset));
      offset = 5;
      view.documentLayout().ensureLayout();
      repaints.paint(view, image, window);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Keystroke)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Types "a" at offset `at` of node `id` once per iteration, from the key
// event to the painted window; what was typed goes again, untimed, every 50 keys.
void typeKeys(benchmark::State &state, RichEditor &view, TextNode &node, const QString &id, int at,
              Repaints &repaints, QImage &image, const QRectF &window) {
  int typed = 0;
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&view, &key);
    view.documentLayout().ensureLayout();
    repaints.paint(view, image, window);
    if (++typed >= 50) {
      state.PauseTiming();
      node.setText(node.text()->removeRegion(at, at + typed));
      view.composer().setSelection(DocumentSelection::collapsed({id, TextNodePosition(at)}));
      view.documentLayout().ensureLayout();
      repaints.paint(view, image, window);
      typed = 0;
      state.ResumeTiming();
    }
  }
}

// A typed key through the whole editor: key handler, input rules, editing
// operation, document change, layout and the painting of the changed rows.
void BM_TypedKey(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  DocumentEditor editor(doc);
  RichEditor view(&editor);
  view.resize(900, 720);
  const QString id = QStringLiteral("node-%1").arg(state.range(0) / 2);
  auto node = std::static_pointer_cast<TextNode>(doc->getNodeById(id));
  view.composer().setSelection(DocumentSelection::collapsed({id, TextNodePosition(5)}));
  const QRectF row = *view.documentLayout().rowRect(id);
  const QRectF window(0, row.top() - 200, 900, 720);
  QImage image(900, 720, QImage::Format_ARGB32_Premultiplied);
  Repaints repaints;
  repaints.hook(view);
  repaints.pending = window;
  repaints.paint(view, image, window);
  typeKeys(state, view, *node, id, 5, repaints, image, window);
}
BENCHMARK(BM_TypedKey)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A key typed into a paragraph of 10,000 characters of mixed Chinese and
// Latin prose, the third of five: at its end (arg 0) or in its middle (arg 1),
// from the key event to the painted window around the caret. What was typed
// goes again outside the measured time every 50 keys.
void BM_TypedKeyInLongParagraph(benchmark::State &state) {
  QString prose;
  for (int i = 0; prose.size() < 10000; ++i)
    prose += i % 2 ? QStringLiteral("今天整理了项目的笔记，还有一些普通的文字。") : QStringLiteral("Plain latin words wrap the line once more. ");
  prose.truncate(10000);
  QList<DocumentNodePtr> nodes;
  for (int i = 0; i < 5; ++i)
    nodes.append(ParagraphNode::create(QStringLiteral("node-%1").arg(i),
                                       AttributedText::create(i == 2 ? prose : QStringLiteral("第%1段。").arg(i))));
  auto doc = std::make_shared<MutableDocument>(nodes);
  DocumentEditor editor(doc);
  RichEditor view(&editor);
  view.resize(900, 720);
  const QString id = QStringLiteral("node-2");
  auto node = std::static_pointer_cast<TextNode>(doc->getNodeById(id));
  const int at = state.range(0) ? 5000 : 10000;
  view.composer().setSelection(DocumentSelection::collapsed({id, TextNodePosition(at)}));
  view.documentLayout().ensureLayout();
  const QRectF row = *view.documentLayout().rowRect(id);
  const qreal caretY = row.top() + row.height() * at / 10000;
  const QRectF window(0, std::max<qreal>(0, caretY - 360), 900, 720);
  QImage image(900, 720, QImage::Format_ARGB32_Premultiplied);
  Repaints repaints;
  repaints.hook(view);
  repaints.pending = window;
  repaints.paint(view, image, window);
  typeKeys(state, view, *node, id, at, repaints, image, window);
  state.counters["characters"] = double(node->text()->text().size());
}
BENCHMARK(BM_TypedKeyInLongParagraph)->Arg(0)->Arg(1)->ArgName("middle")->Unit(benchmark::kMicrosecond);

// The caret jumps to the end of the note: the board follows it and the last
// page is painted. Then back to the start, untimed.
void BM_JumpToEnd(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  DocumentEditor editor(doc);
  auto *view = new RichEditor(&editor);
  EditorBoard board(view);
  board.resize(1000, 720);
  QImage image(1000, 720, QImage::Format_ARGB32_Premultiplied);
  board.render(&image);
  const auto last = doc->nodes().last();
  const auto first = doc->nodes().first();
  for (auto _ : state) {
    view->composer().setSelection(DocumentSelection::collapsed({last->id(), last->endPosition()}));
    view->revealCaret();
    board.render(&image);
    state.PauseTiming();
    view->composer().setSelection(DocumentSelection::collapsed({first->id(), first->beginningPosition()}));
    view->revealCaret();
    board.render(&image);
    state.ResumeTiming();
  }
  state.counters["laid_out_rows"] = view->documentLayout().laidOutRowCount();
}
BENCHMARK(BM_JumpToEnd)->Arg(10000)->Unit(benchmark::kMillisecond);

// One page of scrolling into rows not laid out yet, and its frame.
void BM_PageDown(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  DocumentEditor editor(doc);
  auto *view = new RichEditor(&editor);
  EditorBoard board(view);
  board.resize(1000, 720);
  QImage image(1000, 720, QImage::Format_ARGB32_Premultiplied);
  board.render(&image);
  QScrollBar *bar = board.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep());
    board.render(&image);
    if (bar->value() >= bar->maximum()) {
      state.PauseTiming();
      bar->setValue(0);
      state.ResumeTiming();
    }
  }
  state.counters["laid_out_rows"] = view->documentLayout().laidOutRowCount();
}
BENCHMARK(BM_PageDown)->Arg(10000)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
