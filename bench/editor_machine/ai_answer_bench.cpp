// The AI assistant's model steps: a 200-line answer inserted into a
// 10,000-paragraph note, and the request body for a 500-message conversation.
#include "dataMachine/machine.h"
#include "editor/ai_assistant.h"
#include "editor/editor_machine.h"
#include "rich_editor/core/document_editor.h"
#include "web/text_gen_client.h"

#include <benchmark/benchmark.h>

namespace {

EntityPtr paragraphsNote(int count) {
  QString content;
  for (int i = 0; i < count; ++i) content += QStringLiteral("第 %1 段：some words of a paragraph.\n\n").arg(i);
  auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                    Entity::NewArgs{.id = QStringLiteral("ai"), .title = QStringLiteral("ai")});
  e->update({.content = content});
  return e;
}

QStringList answerOf(int lines) {
  QStringList out;
  for (int i = 0; i < lines; ++i) out << QStringLiteral("回答的第 %1 行，带一些文字。").arg(i);
  return out;
}

// From the call to the document changed (the open note's change callback and
// its listeners included); the lines are taken out again between runs.
void BM_AiAnswerInsert200Lines(benchmark::State &state) {
  EditorMachine em;
  em.setIsInit(true);
  em.reInit(paragraphsNote(10000));
  DocumentEditor &editor = *em.note().documentEditor;
  const QStringList lines = answerOf(200);
  const QString after = editor.document().getNodeAt(4999)->id();
  for (auto _ : state) {
    benchmark::DoNotOptimize(AiAssistant::insertAnswer(editor, after, lines));
    state.PauseTiming();
    editor.document().replaceNodesAt(5000, 200, {});
    state.ResumeTiming();
  }
  state.counters["paragraphs"] = 10000;
}
BENCHMARK(BM_AiAnswerInsert200Lines)->Unit(benchmark::kMillisecond);

// The messages of a note holding 500 of them plus the question, and the body
// as sent.
void BM_AiRequest500Messages(benchmark::State &state) {
  OJson conversation = OJson::array();
  conversation.push_back({{"role", "system"}, {"content", "你是一个AI助理"}});
  for (int i = 1; i < 500; ++i)
    conversation.push_back({{"role", i % 2 ? "user" : "assistant"},
                            {"content", QStringLiteral("第 %1 条消息，有一些中文和 some words。").arg(i).toStdString()}});
  for (auto _ : state) {
    const OJson messages = Assistant::askMessages(conversation, QStringLiteral("新的问题"));
    const std::string body = TextGenClient::body(messages, 42).dump();
    benchmark::DoNotOptimize(body.data());
  }
  state.counters["messages"] = 501;
}
BENCHMARK(BM_AiRequest500Messages)->Unit(benchmark::kMillisecond);

}  // namespace
