// The change loop writes the top diagram layer every two seconds on the UI
// thread; opening a note reads it. A flowchart of 500 shapes and 600 links;
// then a note whose flowchart has 200,000 shapes: its file read and the layer
// decoded (the worker's part of opening it), and the layer taken by the page.
#include "../large_note.h"
#include "generated_flowchart.h"
#include "dataMachine/machine.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_history.h"
#include "editor/diagram_layers.h"
#include "editor/note_read.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"

#include <benchmark/benchmark.h>

namespace {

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

// One moved shape of a 200,000-shape flowchart: the records that differ
// found between the two texts, and the text patched back from them (what an
// undo history of record steps does on a push and on an undo).
void BM_LargeLayerStep(benchmark::State &state) {
  DiagramData d = makeFlowchart(200000, 0);
  const QByteArray a = diagram_text::write(d);
  d.components[1234]->position += QPointF(3, 0);
  const QByteArray b = diagram_text::write(d);
  const bool patching = state.range(0) == 1;
  const auto changes = layer_steps::diff(a, b);
  if (!changes) return state.SkipWithError("no records");
  for (auto _ : state) {
    if (patching) {
      const std::optional<QByteArray> back = layer_steps::patch(b, *changes, false);
      if (!back || back->size() != a.size()) state.SkipWithError("not patched back");
    } else {
      benchmark::DoNotOptimize(layer_steps::diff(a, b));
    }
  }
  state.counters["textMB"] = double(a.size()) / 1e6;
}
BENCHMARK(BM_LargeLayerStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The 200,000-shape flowchart written to UTF-8 from its records.
void BM_WriteLargeLayerUtf8(benchmark::State &state) {
  DiagramData d = makeFlowchart(200000, 0);
  for (auto _ : state) benchmark::DoNotOptimize(diagram_text::writeUtf8(d).size());
}
BENCHMARK(BM_WriteLargeLayerUtf8)->Unit(benchmark::kMillisecond)->Iterations(3);

large_note::Folder &flowchartNote() {
  static large_note::Folder folder([](Entity &e) { e.flowChartContent = diagram_text::write(makeFlowchart(200000, 0)); });
  return folder;
}

void BM_ReadLargeFlowchartNote(benchmark::State &state) {
  large_note::Folder &note = flowchartNote();
  const FolderSnapshot files{.folder = file::localPath()};
  large_note::readBenchmark(
      state, note, [&] { return note_read::read(files, note.id); },
      [](const NoteRead &read) { return read.layers.flow.data && read.layers.flow.data->components.size() == 200000; });
}
BENCHMARK(BM_ReadLargeFlowchartNote)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page's part on the UI thread: the decoded layer taken.
void BM_TakeLargeFlowchart(benchmark::State &state) {
  large_note::Folder &note = flowchartNote();
  const FolderSnapshot files{.folder = file::localPath()};
  for (auto _ : state) {
    state.PauseTiming();
    NoteRead read = note_read::read(files, note.id);
    state.ResumeTiming();
    DiagramLayerObjects layer(std::make_unique<FlowPolicySet>());
    layer.policySet().canvasWriter().model->deserializeDiagram(std::move(*read.layers.flow.data));
    benchmark::DoNotOptimize(layer.context().canvasModel().components().size());
  }
}
BENCHMARK(BM_TakeLargeFlowchart)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
