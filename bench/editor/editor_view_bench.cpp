// The editor view over a large note: the first layout of the whole document,
// and one keystroke (the node's text changes, the caret moves, the layout is
// brought up to date and the visible window is painted).
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/view/editor_view.h"
#include "rich_editor/view/rich_editor.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {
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

void BM_FirstLayout(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = makeDocument(int(state.range(0)));
    EditorView view;
    view.resize(900, 720);
    state.ResumeTiming();
    view.setDocument(doc);
    benchmark::DoNotOptimize(view.documentLayout().contentHeight());
  }
}
BENCHMARK(BM_FirstLayout)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Keystroke(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  EditorView view;
  view.resize(900, 720);
  view.setDocument(doc);
  view.setShowCaret(true);
  const QString id = QStringLiteral("node-%1").arg(state.range(0) / 2);
  auto node = std::static_pointer_cast<TextNode>(doc->getNodeById(id));
  view.setSelection(DocumentSelection::collapsed({id, TextNodePosition(5)}));
  view.documentLayout().ensureLayout();
  const QRectF row = *view.documentLayout().rowRect(id);
  QImage image(900, 720, QImage::Format_ARGB32_Premultiplied);
  int offset = 5;
  for (auto _ : state) {
    node->setText(node->text()->insertString(QStringLiteral("字"), offset));
    ++offset;
    view.setSelection(DocumentSelection::collapsed({id, TextNodePosition(offset)}));
    QPainter painter(&image);
    painter.translate(0, -row.top() + 200);
    view.documentLayout().paint(painter, QRectF(0, row.top() - 200, 900, 720));
    if (offset > 60) {
      state.PauseTiming();
      node->setText(node->text()->removeRegion(5, offset));
      offset = 5;
      view.documentLayout().ensureLayout();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_Keystroke)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A typed key through the whole editor: key handler, input rules, editing
// operation, document change, layout and the painting of the visible window.
void BM_TypedKey(benchmark::State &state) {
  auto doc = makeDocument(int(state.range(0)));
  DocumentEditor editor(doc);
  RichEditor view(&editor);
  view.resize(900, 720);
  const QString id = QStringLiteral("node-%1").arg(state.range(0) / 2);
  auto node = std::static_pointer_cast<TextNode>(doc->getNodeById(id));
  view.composer().setSelection(DocumentSelection::collapsed({id, TextNodePosition(5)}));
  view.documentLayout().ensureLayout();
  const QRectF row = *view.documentLayout().rowRect(id);
  QImage image(900, 720, QImage::Format_ARGB32_Premultiplied);
  int typed = 0;
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&view, &key);
    QPainter painter(&image);
    painter.translate(0, -row.top() + 200);
    view.documentLayout().paint(painter, QRectF(0, row.top() - 200, 900, 720));
    if (++typed > 50) {
      state.PauseTiming();
      node->setText(node->text()->removeRegion(5, 5 + typed));
      view.composer().setSelection(DocumentSelection::collapsed({id, TextNodePosition(5)}));
      view.documentLayout().ensureLayout();
      typed = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_TypedKey)->Arg(10000)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
