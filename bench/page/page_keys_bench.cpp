// A typed key through the note page's key handling (naming, the text layer's
// dispatch, the edit, the change handling) and one autosave after a
// one-character change (markdown, note file, index), in a note of 10,000
// paragraphs held by the store; a markdown Space after a 10,000-character
// run of markers, without a view.
#include "../temp_home.h"
#include "dataMachine/note_services.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/key_dispatch.h"
#include "editor/text_autosave.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/core/key_names.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/paragraph.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
struct Page {
  NoteServices::Owned storeOwned = NoteServices::make(NoteMachineOptions{.startInit = false});
  NoteMachine &store = *storeOwned;
  EditorMachine editor;
  TextAutosave autosave{&store, &editor};
  KeyDispatch keys{&editor, &store, &autosave};
  ConstEntityPtr note;

  Page() {
    store.init();
    editor.setStore(&store);
    note = store.addEntity(-1, {.title = QStringLiteral("big")});
    QString content;
    for (int i = 0; i < 10000; ++i)
      content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
    store.updateEntity(note->id, {.content = content});
    editor.setIsInit(true);
    editor.reInit(note);
    const DocumentNodePtr middle = editor.note().documentEditor->document().getNodeAt(5000);
    editor.note().composer->setSelection(DocumentSelection::collapsed({middle->id(), TextNodePosition(3)}));
  }
};

// Made once and left to the process end (it outlives the benchmarks' runs).
Page &page() {
  static Page *p = new Page;
  return *p;
}

void BM_TypedKey(benchmark::State &state) {
  Page &p = page();
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  for (auto _ : state) {
    if (p.keys.keyHandler(*p.editor.note().editContext, event) == ExecutionInstruction::continueExecution)
      p.editor.note().editContext->operations().insertCharacter(event.text());  // the platform text input
    // The change reaches the autosave through the controller (textChanged).
  }
  p.autosave.flush();
}
BENCHMARK(BM_TypedKey)->Unit(benchmark::kMillisecond);

// A space after a 10,000-character paragraph of marker characters ending in
// "x**": the key's command (the bold conversion) and the change handling,
// without a view.
void BM_SpaceAfterMarkers(benchmark::State &state) {
  Page &p = page();
  MutableDocument &doc = p.editor.note().documentEditor->document();
  const QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  const QString markers = QStringLiteral("*_~`");
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QString text;
    for (int i = 0; i < 9997; ++i) text += markers[(i * 7 + i / 3 + run) % 4];
    text += QStringLiteral("x**");
    ++run;
    const auto node = ParagraphNode::create(DocumentEditor::createNodeId(), AttributedText::create(text));
    doc.replaceNode(*doc.getNodeAt(5001), node);
    p.editor.note().composer->setSelection(DocumentSelection::collapsed({node->id(), TextNodePosition(int(text.size()))}));
    state.ResumeTiming();
    p.keys.keyHandler(*p.editor.note().editContext, event);
  }
  p.autosave.flush();
}
BENCHMARK(BM_SpaceAfterMarkers)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_AutosaveAfterOneCharacter(benchmark::State &state) {
  Page &p = page();
  for (auto _ : state) {
    state.PauseTiming();
    p.editor.note().editContext->operations().insertCharacter(QStringLiteral("b"));  // schedules the save
    state.ResumeTiming();
    p.autosave.flush();
  }
}
BENCHMARK(BM_AutosaveAfterOneCharacter)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto home = useTemporaryHome();
  QGuiApplication app(argc, argv);
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/entity");
  file::useDataFolder(dir.path());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
