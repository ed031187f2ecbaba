// Assistant: the AI assistant's requests. A question goes to the
// text-generation service with the note's conversation; the month's word
// counts come from "/gpt/ask". One per store (NoteServices::assistant()); the
// views reach it through the application context.
#pragma once
#include "base/json_util.h"
#include "dataMachine/entity_map.h"

#include <QObject>
#include <QVariantMap>
#include <functional>

class NoteMachine;
class NoteServices;
class TextGenClient;

class Assistant : public QObject {
  Q_OBJECT
public:
  using ResultDone = std::function<void(const QVariantMap &)>;
  explicit Assistant(NoteServices &services);

  // Asks the text-generation service with the note's conversation + question.
  // {"status": "OK", "ans", "newUse"} after the answer joined the conversation
  // and the note was saved; else {"status": "ERROR", "msg"} and nothing
  // changed. A stored conversation that is not a list of {"role", "content"}
  // texts is neither sent nor overwritten: the question goes with the system
  // message alone.
  void askTextGeneration(const ConstEntityPtr &note, const QString &question, ResultDone done);
  // The messages askTextGeneration sends for this conversation and question.
  static OJson askMessages(const OJson &conversation, const QString &question);
  // POST "/gpt/ask": {"status": "OK", "wordBytes", "totalWordBytes"}.
  void askAi(qint64 newUse, ResultDone done);
  // The month's word counts; notifies (wordBytesChanged) on a real change.
  void setWordBytes(qint64 used, qint64 total);
  // Each count / 2 / 10000 with two decimals.
  QString wordBytes() const;
  QString totalWordBytes() const;

signals:
  // The month's word counts changed.
  void wordBytesChanged();

private:
  NoteMachine &store() const;
  NoteServices &services_;
  TextGenClient *textGen_ = nullptr;
  qint64 wordBytes_ = 0, totalWordBytes_ = 0;
};
