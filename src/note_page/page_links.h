// What the empty-note hint's links ask of the main window: a new child note
// of the open note, and a PDF as the note's background (through the file
// chooser of the top bar). The shell implements it; without one these two
// links do nothing.
#pragma once
#include <QString>

class PageLinks {
public:
  virtual ~PageLinks() = default;
  virtual void addChild(const QString &parentId) = 0;
  virtual void insertPdf() = 0;
};
