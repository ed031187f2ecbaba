// One typed key in the open note of 10,000 paragraphs, with the shell and the
// home window built and shown (offscreen): from the key event on the text
// view until the autosave it schedules has written the note and what the
// key queued has run. The counters are the wake-ups of each view per key: a
// queued call (a scheduled refresh) delivered to the view. Only views that
// show the note's text may wake. Arg 0: the caret on screen; arg 1: before
// each key (not timed, not counted) the canvas is scrolled 1500 px past the
// caret, so that the key brings the caret back into view (a geometry change).
// Also keys typed at the end of another note whose text is one paragraph of
// 3,500,000 characters, opened from the note list in the same window.
#include "../sync/loop_watch.h"
#include "../temp_home.h"
#include "dataMachine/note_services.h"
#include "app/app_shell.h"
#include "app/app_root.h"
#include "base/allocator.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "editor/change_loop.h"
#include "editor/editor_machine.h"
#include "editor/text_autosave.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "pages/home_page.h"
#include "widgets/home_actions.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/app_context.h"
#include "widgets/note_list.h"
#include "widgets/top_bar.h"
#include "../store/generated_store.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <vector>

namespace {
AppRoot *app = nullptr;

// Counts the queued calls delivered to the watched views.
class WakeCounter : public QObject {
public:
  void watch(const char *name, QObject *view) {
    if (view) views_[view] = name;
    counts_[name] = 0;
  }
  void reset() {
    for (auto &[name, count] : counts_) count = 0;
  }
  const std::map<std::string, int> &counts() const { return counts_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MetaCall)
      if (auto it = views_.find(watched); it != views_.end()) ++counts_[it->second];
    return false;
  }

private:
  std::map<QObject *, std::string> views_;
  std::map<std::string, int> counts_;
};

// The first note of the generated store with 10,000 paragraphs.
void makeLargeFirstNote() {
  bench_store::generate(100);
  const QString id = [] {
    NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
    NoteMachine &store = *storeOwned;
    store.init();
    return store.state().curEntityId;
  }();
  NoteFileRead read = FolderSnapshot{.folder = file::localPath()}.read(id);
  QString content;
  for (int i = 0; i < 10000; ++i)
    content += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  read.entity->update({.content = content});
  store_testing::writeNoteFile(*read.entity);
}

// Another note of the store made one paragraph of 3,500,000 characters; its id.
QString longParagraphNoteId;
void makeLongParagraphNote() {
  const QString id = [] {
    NoteServices::Owned storeOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
    storeOwned->init();
    const auto &s = storeOwned->state();
    for (const QString &other : s.allNoteList)
      if (other != s.curEntityId) return other;
    return QString();
  }();
  if (id.isEmpty()) return;
  NoteFileRead read = FolderSnapshot{.folder = file::localPath()}.read(id);
  if (!read.entity) return;
  QString paragraph;
  paragraph.reserve(3500000 + 64);
  while (paragraph.size() < 3500000) paragraph += QStringLiteral("一段很长的同步文字，with a few words 和标点。");
  read.entity->update({.content = paragraph});
  store_testing::writeNoteFile(*read.entity);
  longParagraphNoteId = id;
}

void settle(TextAutosave *autosave) {
  QDeadlineTimer deadline(10000);
  // The key's queued work, the save, the height check and what they queue;
  // while the save's markdown is written on its job the thread sleeps, as
  // the program's would.
  for (int quiet = 0; quiet < 5 && !deadline.hasExpired();) {
    const bool pending = autosave && autosave->pendingCount() > 0;
    if (pending) {
      QTimer wake;
      wake.start(20);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
      QCoreApplication::processEvents();
    }
    quiet = autosave && autosave->pendingCount() > 0 ? 0 : quiet + 1;
  }
}

void BM_TypedKeyViewWakes(benchmark::State &state) {
  EditorMachine *em = app->shell()->context().editorMachine;
  auto *page = qobject_cast<NotePage *>(em->note().pageObject.data());
  auto *autosave = em->findChild<TextAutosave *>();
  if (!page || !autosave || !em->note().documentEditor) return state.SkipWithError("the note page is not open");
  WakeCounter counter;
  counter.watch("deditor", app->findChild<NoteArea *>());
  counter.watch("notePage", page);
  counter.watch("topBar", app->findChild<TopBar *>());
  counter.watch("noteList", app->findChild<ListDrawer *>());
  counter.watch("flowView", page->layerWidget(note_page::PageLayer::flow));
  counter.watch("mindView", page->layerWidget(note_page::PageLayer::mind));
  // A caret in the 21st paragraph, on screen.
  const DocumentNodePtr node = em->note().documentEditor->document().getNodeAt(20);
  em->note().composer->setSelection(DocumentSelection::collapsed({node->id(), TextNodePosition(3)}));
  settle(autosave);
  qApp->installEventFilter(&counter);
  counter.reset();
  const bool scrolledAway = state.range(0) == 1;
  QWidget *editor = page->textEditor();
  for (auto _ : state) {
    if (scrolledAway) {
      state.PauseTiming();
      qApp->removeEventFilter(&counter);
      em->setPositionY(em->geometry().position + 1500, true);
      settle(autosave);
      qApp->installEventFilter(&counter);
      state.ResumeTiming();
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(editor, &press);
    QApplication::sendEvent(editor, &release);
    settle(autosave);
  }
  qApp->removeEventFilter(&counter);
  for (const auto &[name, count] : counter.counts())
    state.counters[name] = benchmark::Counter(count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TypedKeyViewWakes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Keys typed at the end of the 3,500,000-character paragraph, opened from
// the note list and laid out to its end, with the whole window shown: per
// key the window thread's processor time from the key event until its
// autosave has written the note, what the key and the save queued has run
// and the change loop has ticked once (as its timer does every two seconds
// while keys are typed). `keyCpuMs` is the median of the keys, `worstKeyCpuMs`
// the worst. Arg 1: input method events instead, in turn a composition of
// one letter, of two, and its commit of one character.
void BM_TypedKeyInLongParagraph(benchmark::State &state) {
  EditorMachine *em = app->shell()->context().editorMachine;
  auto *autosave = em->findChild<TextAutosave *>();
  auto *home = app->findChild<HomePage *>();
  ChangeLoop *loop = app->shell()->changeLoop();
  if (longParagraphNoteId.isEmpty() || !autosave || !home || !loop) return state.SkipWithError("no long paragraph note");
  home->actions()->openFromList(longParagraphNoteId);
  auto page = [&] { return qobject_cast<NotePage *>(em->note().pageObject.data()); };
  QDeadlineTimer opened(180000);
  auto laidOut = [&] {
    return em->note().entity && em->note().entity->id == longParagraphNoteId && page() && page()->textEditor() &&
           em->note().documentEditor && !page()->textEditor()->documentLayout().isLayingOut();
  };
  while (!laidOut() && !opened.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if (!laidOut()) return state.SkipWithError("the paragraph was not laid out to its end");
  RichEditor *text = page()->textEditor();
  const auto node = em->note().documentEditor->document().nodes().first();
  text->setFocus();
  em->note().composer->setSelection(DocumentSelection::collapsed({node->id(), node->endPosition()}));
  // The change loop takes the opened note at its first tick, as its timer
  // does within two seconds of the open.
  loop->tick();
  settle(autosave);
  std::vector<double> keys;
  for (auto _ : state) {
    const double before = CpuStretch::threadMs();
    if (state.range(0) == 1) {
      static const QStringList steps = {QStringLiteral("n"), QStringLiteral("ni"), QString()};
      const QString &preedit = steps[qsizetype(keys.size() % 3)];
      QInputMethodEvent event(preedit, {});
      if (preedit.isEmpty()) event.setCommitString(QStringLiteral("你"));
      QApplication::sendEvent(text, &event);
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QApplication::sendEvent(text, &press);
      QApplication::sendEvent(text, &release);
    }
    settle(autosave);
    loop->tick();
    settle(autosave);
    keys.push_back(CpuStretch::threadMs() - before);
  }
  std::sort(keys.begin(), keys.end());
  state.counters["keyCpuMs"] = keys.empty() ? 0 : keys[keys.size() / 2];
  state.counters["worstKeyCpuMs"] = keys.empty() ? 0 : keys.back();
  state.counters["characters"] = double(std::static_pointer_cast<TextNode>(node)->text()->text().size());
}
BENCHMARK(BM_TypedKeyInLongParagraph)->Arg(0)->Arg(1)->ArgName("composing")->Unit(benchmark::kMillisecond)->Iterations(21);
}  // namespace

int main(int argc, char **argv) {
  // As the program's main() does.
  allocator::keepFreedMemory();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const auto home = useTemporaryHome();
  QApplication qapp(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  file::useDataFolder(dir.path());
  makeLargeFirstNote();
  makeLongParagraphNote();
  // Every delay of the autosave runs on the next turn of the loop.
  TextAutosave::delays() = {.save = 0, .heightCheck = 0};
  AppRoot shellApp(AppRoot::Options{false});
  app = &shellApp;
  shellApp.resize(1160, 720);
  shellApp.show();
  shellApp.noteMachine()->init();
  EditorMachine *em = shellApp.shell()->context().editorMachine;
  QDeadlineTimer opened(30000);
  while (!(qobject_cast<NotePage *>(em->note().pageObject.data()) && em->note().documentEditor &&
           em->note().documentEditor->document().nodeCount() >= 10000) &&
         !opened.hasExpired())
    QCoreApplication::processEvents();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  app = nullptr;
  return 0;
}
