/*
 * Answers file dialogs from command-line values instead of showing them. Parsing must come before
 * the first request, and installing registers this very object for both kinds of dialog. The save
 * answer is reused for each request, whereas the open answers form a queue that requests use up.
 */
#include "dialog_answers.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// The queued call lets the asking code return before its callback runs. If the context is
// destroyed in between, the callback is dropped; a null context drops it too.
template <typename Done> void answerLater(const QObject *context, Done done, std::optional<QString> answer) {
  QPointer<const QObject> alive(context);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [alive, done = std::move(done), answer] {
        if (alive && done) done(answer);
      },
      Qt::QueuedConnection);
}
}  // namespace

// The result tells whether the flag belongs here, not whether its value is good: a bad value also
// returns true, so the caller must check the error text.
bool DialogAnswers::parse(const QString &flag, const QString &value, QString &error) {
  if (flag == QLatin1String("--save-to")) {
    if (value.isEmpty()) error = QStringLiteral("--save-to takes PATH or cancel");
    saveTo_ = value == QLatin1String("cancel") ? std::nullopt : std::optional<QString>(value);
    return true;
  }
  if (flag == QLatin1String("--open-file")) {
    const QStringList paths = value.split(u',');
    if (value.isEmpty() || paths.contains(QString())) error = QStringLiteral("--open-file takes PATH[,PATH...] or cancel");
    // Repeated flags add to the queue. "a.txt,cancel,b.txt" answers the first dialog with a.txt,
    // cancels the second and gives the third b.txt.
    openFiles_ += paths;
    return true;
  }
  return false;
}

void DialogAnswers::install() {
  file::setSaveDialog(this);
  file::setOpenDialog(this);
}

void DialogAnswers::askSaveFileName(const QString &, const QString &, const QStringList &, const QObject *context,
                                    file::SaveDialog::Done done) {
  answerLater(context, std::move(done), saveTo_);
}

void DialogAnswers::askOpenFileName(const QString &, const QStringList &, const QObject *context,
                                    file::OpenDialog::Done done) {
  std::optional<QString> answer;
  if (!openFiles_.isEmpty()) {
    const QString next = openFiles_.takeFirst();
    if (next != QLatin1String("cancel")) answer = next;
  }
  answerLater(context, std::move(done), answer);
}
