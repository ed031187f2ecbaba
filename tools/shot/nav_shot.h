// korvane-shot's steps and dump of the left column: --expand ID presses the
// arrow of a note's row; --drag ID:TARGET[:child] long-presses a row, moves
// the pointer onto the target row (a note id, or "all" for the header) and
// releases, then confirms the dialog (marking "移动为目标的子笔记" with :child).
#pragma once
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class HomePage;

namespace navshot {

struct Step {
  enum Kind { expand, drag } kind;
  QString id, target;
  bool child = false;
};

// Parses one option; none when the key is not ours, else an error text or "".
std::optional<QString> parse(const QString &key, const QString &value, QList<Step> &steps);

// Runs the steps in order. `wait(ms)` runs the event loop that long. Answers
// an error text (a row that is not shown) or "".
QString run(HomePage *home, const QList<Step> &steps, const std::function<void(int)> &wait, QJsonArray &drops);

// The "nav" object of the dump.
QJsonValue dump(HomePage *home, const QJsonArray &drops);

}  // namespace navshot
