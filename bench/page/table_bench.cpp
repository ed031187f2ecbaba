// The table block in an editor view 960 x 800 offscreen: one key typed into a
// cell's field (the node, the change callback, the cell's repaint), and what a
// 200-row x 50-column table adds to the first layout and paint of a document
// and to the process's memory, against the same document without it.
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/table/table_block.h"
#include "rich_editor/view/table/table_component.h"
#include "../widgets_bench_main.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTest>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

QList<QStringList> grid(int rows, int columns) {
  QList<QStringList> out;
  for (int r = 0; r < rows; ++r) {
    QStringList row;
    for (int c = 0; c < columns; ++c) row << QStringLiteral("单元 %1-%2").arg(r).arg(c);
    out << row;
  }
  return out;
}

// Paragraphs, with the table second when there is one.
MutableDocumentPtr document(int rows, int columns) {
  QList<DocumentNodePtr> nodes;
  nodes << ParagraphNode::create("p0", AttributedText::create(QStringLiteral("开头的一段。")));
  if (rows > 0) nodes << TableNode::create("t", grid(rows, columns));
  for (int i = 1; i < 200; ++i)
    nodes << ParagraphNode::create(QStringLiteral("p%1").arg(i),
                                   AttributedText::create(QStringLiteral("第 %1 段：some words of a paragraph.").arg(i)));
  return std::make_shared<MutableDocument>(nodes);
}

struct TableView {
  TableView(int rows, int columns) : doc(document(rows, columns)), editor(doc), view(&editor) {
    doc->setChangeCallback([this] { ++changes; });
    QList<NodeComponentBuilder> builders = defaultComponentBuilders();
    builders.insert(1, blocks.builder());
    view.setComponentBuilders(builders);
    view.resize(960, 800);
  }
  // The first layout and paint of the part on screen.
  void show() {
    view.show();
    view.documentLayout().ensureLaidOut(0, 800);
    view.repaint();
    for (QWidget *w : view.findChildren<QWidget *>()) w->repaint();
  }
  MutableDocumentPtr doc;
  DocumentEditor editor;
  TableBlocks blocks;
  RichEditor view;
  int changes = 0;
};

double residentMb() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = f.readAll().split(' ');
  return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_KeyInCell(benchmark::State &state) {
  TableView v(50, 8);
  v.show();
  TableComponent *table = v.view.findChild<TableComponent *>();
  Editable *cells = table->editor();
  QTest::mouseClick(cells, Qt::LeftButton, {}, cells->cellRect(3, 2).center().toPoint());
  QTextEdit *field = cells->field();
  field->setFocus();
  QCoreApplication::processEvents();
  int typed = 0;
  for (auto _ : state) {
    if (++typed % 200 == 0) {  // a cell of bounded length
      state.PauseTiming();
      field->clear();
      QCoreApplication::processEvents();
      state.ResumeTiming();
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field, &press);
    QCoreApplication::processEvents();  // the layout's queued rebuild of the block
    cells->repaint(cells->cellRect(3, 2).toAlignedRect());
  }
  state.counters["changes"] = v.changes;
}

// The growth of the resident memory when the document without the table and
// then the one with it are shown (both kept), after a warm-up view.
void BM_TableMemory(benchmark::State &state) {
  for (auto _ : state) {
    { TableView(0, 0).show(); }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double start = residentMb();
    TableView plain(0, 0);
    plain.show();
    const double withoutTable = residentMb();
    TableView table(200, 50);
    table.show();
    const double withTable = residentMb();
    state.counters["plainMB"] = withoutTable - start;
    state.counters["tableMB"] = withTable - withoutTable;
  }
}
BENCHMARK(BM_TableMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Arg: 0 without the table, 1 with the 200 x 50 table.
void BM_FirstLayoutAndPaint(benchmark::State &state) {
  const bool withTable = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto v = std::make_unique<TableView>(withTable ? 200 : 0, 50);
    state.ResumeTiming();
    v->show();
    state.PauseTiming();
    v.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstLayoutAndPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_KeyInCell)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
