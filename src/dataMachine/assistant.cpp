// The AI assistant's requests: the question to the text-generation service
// with the note's conversation, and the month's word counts of "/gpt/ask".
#include "dataMachine/assistant.h"

#include "dataMachine/answer_later.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "web/text_gen_client.h"
#include "web/web_client.h"

namespace {
// errorMap below gives failures the same "status" key as the successes, so a caller tests that one
// field before it reads the others.
const QString kStatus = QStringLiteral("status");
const QString kMsg = QStringLiteral("msg");
QVariantMap errorMap(const QString &msg) { return {{kStatus, QStringLiteral("ERROR")}, {kMsg, msg}}; }

// Whether a stored conversation is a list of {"role", "content"} texts.
bool isConversation(const OJson &messages) {
  if (!messages.is_array()) return false;
  // An empty list passes, so a note that stores [] begins a conversation that is kept. Null or any
  // other value that is not a list has already failed above.
  for (const OJson &m : messages) {
    if (!m.is_object()) return false;
    const auto role = m.find("role"), content = m.find("content");
    if (role == m.end() || content == m.end() || !role->is_string() || !content->is_string()) return false;
  }
  return true;
}

// Divides as double, since integer division would lose the decimals: 12345 / 2 / 10000 = 0.61725,
// shown as "0.62".
QString countText(qint64 n) { return QString::number(double(n) / 2 / 10000, 'f', 2); }
}  // namespace

Assistant::Assistant(NoteServices &services) : QObject(&services), services_(services) {}

OJson Assistant::askMessages(const OJson &conversation, const QString &question) {
  OJson messages = isConversation(conversation) ? conversation : OJson::array();
  // Only an empty list gets the system message. It is saved with the first answer, so the next
  // question finds it in the stored conversation and does not add it twice.
  if (messages.empty()) messages.push_back({{"role", "system"}, {"content", "你是一个AI助理"}});
  messages.push_back({{"role", "user"}, {"content", question.toStdString()}});
  return messages;
}

void Assistant::askTextGeneration(const ConstEntityPtr &note, const QString &question, ResultDone done) {
  if (!note) return answerLater(this, std::move(done), errorMap(QStringLiteral("笔记不存在")));
  if (!textGen_) textGen_ = new TextGenClient(this);
  textGen_->setSettings({.serviceUrl = services_.deployment().aiUrl(), .apiKey = services_.deployment().aiApiKey()});
  // Decided from the stored value, not from the list to send: askMessages puts a fresh list in
  // place of an unreadable conversation, and saving that list would overwrite the stored one.
  const bool keep = isConversation(note->messages);
  OJson messages = askMessages(note->messages, question);
  textGen_->ask(messages, this,
                [this, note, keep, messages, done = std::move(done)](const TextGenClient::Answer &a) mutable {
                  // Until an answer comes the question is only in the local list, so returning
                  // here leaves the note as it was.
                  if (!a.ok) return done ? done(errorMap(a.error)) : void();
                  if (keep) {
                    messages.push_back({{"role", a.role.toStdString()}, {"content", a.content.toStdString()}});
                    store().saveEditedEntity(note, {.messages = std::move(messages)}, NoteWrite::layer);
                  }
                  if (done)
                    done({{kStatus, QStringLiteral("OK")}, {QStringLiteral("ans"), a.content},
                          {QStringLiteral("newUse"), a.used}});
                });
}

void Assistant::askAi(qint64 newUse, ResultDone done) {
  // askAi(0) only queries the counts; askAi(500) sends onlyQueryUse false and newUse 500.
  const OJson body{{"onlyQueryUse", newUse == 0}, {"newUse", newUse}};
  services_.web().post(QStringLiteral("/gpt/ask"), body, this, [done = std::move(done)](const WebResult &r) {
    if (!done) return;
    if (!r.ok()) return done(errorMap(r.failure->message));
    // Data that is not an object gives end() here, so the test below covers it together with a
    // missing field.
    const auto used = r.data.is_object() ? r.data.find("wordBytes") : r.data.end();
    const auto total = r.data.is_object() ? r.data.find("totalWordBytes") : r.data.end();
    if (used == r.data.end() || total == r.data.end() || !used->is_number_integer() || !total->is_number_integer())
      return done(errorMap(WebClient::requestError()));
    done({{kStatus, QStringLiteral("OK")},
          {QStringLiteral("wordBytes"), used->get<qint64>()},
          {QStringLiteral("totalWordBytes"), total->get<qint64>()}});
  });
}

void Assistant::setWordBytes(qint64 used, qint64 total) {
  // Equal counts return before the signal, so views are not refreshed for nothing.
  if (used == wordBytes_ && total == totalWordBytes_) return;
  wordBytes_ = used;
  totalWordBytes_ = total;
  emit wordBytesChanged();
}

QString Assistant::wordBytes() const { return countText(wordBytes_); }
QString Assistant::totalWordBytes() const { return countText(totalWordBytes_); }

NoteMachine &Assistant::store() const { return services_.store(); }
