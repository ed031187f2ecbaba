// The change loop writes the top diagram layer every two seconds on the UI
// thread; opening a note reads it. A flowchart of 500 shapes and 600 links;
// then a note whose flowchart has 200,000 shapes: its file read and the layer
// decoded (the worker's part of opening it), and the layer taken by the page.
#include "../large_note.h"
#include "dataMachine/machine.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "editor/diagram_layers.h"
#include "editor/note_read.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"

#include <QUuid>
#include <benchmark/benchmark.h>

#include <random>

namespace {

DiagramData makeFlowchart(int componentCount, int linkCount) {
  std::mt19937 rng(7);
  DiagramData d;
  for (int i = 0; i < componentCount; ++i) {
    auto style = std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121,
                                                   QStringLiteral("步骤 %1：检查输入").arg(i), Alignment::center);
    auto c = std::make_shared<ComponentData>(std::move(style), QSizeF(60, 30), QSizeF(120, 60), QStringLiteral("rect"));
    c->position = QPointF((i % 25) * 160.5, (i / 25) * 95.25);
    c->zOrder = i;
    d.components.push_back(c);
  }
  for (int i = 0; i < linkCount; ++i) {
    auto &s = d.components[rng() % componentCount];
    auto &t = d.components[rng() % componentCount];
    LinkStyle style;
    style.arrowType = ArrowType::arrow;
    style.arrowSize = 5.0;
    style.backArrowSize = 5.0;
    style.lineWidth = 1.5;
    style.color = 0xFF000000;
    const QPointF p = s->position + QPointF(120, 30), q = t->position + QPointF(0, 30);
    const double mx = (p.x() + q.x()) / 2;
    auto l = std::make_shared<LinkData>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                        QList<QPointF>{p, {mx, p.y()}, {mx, q.y()}, q}, style, std::nullopt, s->id,
                                        std::nullopt, t->id);
    s->connections.push_back(ConnectionOut(l->id, t->id));
    t->connections.push_back(ConnectionIn(l->id, s->id));
    d.links.push_back(l);
  }
  diagram_text::canonicalize(d);
  return d;
}

void BM_WriteLayer(benchmark::State &state) {
  const DiagramData d = makeFlowchart(500, 600);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const QString text = diagram_text::write(d);
    bytes = std::size_t(text.size());
    benchmark::DoNotOptimize(text.constData());
  }
  state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_WriteLayer)->Unit(benchmark::kMillisecond);

void BM_ToJsonOnly(benchmark::State &state) {
  const DiagramData d = makeFlowchart(500, 600);
  for (auto _ : state) {
    const layer_json::Value v = d.toJson();
    benchmark::DoNotOptimize(&v);
  }
}
BENCHMARK(BM_ToJsonOnly)->Unit(benchmark::kMillisecond);

void BM_WriteValueOnly(benchmark::State &state) {
  const DiagramData d = makeFlowchart(500, 600);
  const layer_json::Value v = d.toJson();
  for (auto _ : state) {
    const QString text = layer_json::write(v);
    benchmark::DoNotOptimize(text.constData());
  }
}
BENCHMARK(BM_WriteValueOnly)->Unit(benchmark::kMillisecond);

void BM_ReadLayer(benchmark::State &state) {
  const QString text = diagram_text::write(makeFlowchart(500, 600));
  for (auto _ : state) {
    DiagramData d = diagram_text::read(text, FlowComponentData::decode);
    benchmark::DoNotOptimize(d.components.data());
  }
}
BENCHMARK(BM_ReadLayer)->Unit(benchmark::kMillisecond);

large_note::Folder &flowchartNote() {
  static large_note::Folder folder([](Entity &e) { e.flowChartContent = diagram_text::write(makeFlowchart(200000, 0)); });
  return folder;
}

void BM_ReadLargeFlowchartNote(benchmark::State &state) {
  large_note::Folder &note = flowchartNote();
  const QString location = NoteMachine::noteFileLocation(note.id);
  large_note::readBenchmark(
      state, note, [&] { return note_read::read(note.id, location); },
      [](const NoteRead &read) { return read.layers.flow.data && read.layers.flow.data->components.size() == 200000; });
}
BENCHMARK(BM_ReadLargeFlowchartNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page's part on the UI thread: the decoded layer taken.
void BM_TakeLargeFlowchart(benchmark::State &state) {
  large_note::Folder &note = flowchartNote();
  const QString location = NoteMachine::noteFileLocation(note.id);
  for (auto _ : state) {
    state.PauseTiming();
    NoteRead read = note_read::read(note.id, location);
    state.ResumeTiming();
    DiagramLayerObjects layer(std::make_unique<FlowPolicySet>());
    layer.policySet().canvasWriter().model->deserializeDiagram(std::move(*read.layers.flow.data));
    benchmark::DoNotOptimize(layer.context().canvasModel().components().size());
  }
}
BENCHMARK(BM_TakeLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
