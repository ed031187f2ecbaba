// EditorMachine: the controller of the open note page. The shell makes exactly
// one at start-up and hands it to the pages that show or export the note; it
// lives as long as the process. Views connect to changed() and refresh.
#pragma once
#include <QObject>

class EditorMachine : public QObject {
  Q_OBJECT
public:
  // Only sets its own defaults; cannot fail.
  explicit EditorMachine(QObject *parent = nullptr);

  // Tells the listeners that something visible changed.
  void notify();

signals:
  void changed();
};
