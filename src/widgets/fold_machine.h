#pragma once
#include "widgets/nav_model.h"

#include <QObject>
#include <optional>

// The panel's state object: whether the notes and the tags are listed.
class FoldMachine : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  bool notesOpen() const { return sections_.notesOpen; }
  bool tagsOpen() const { return sections_.tagsOpen; }
  nav::Sections sections() const { return sections_; }
  void onToggleOpen(std::optional<bool> flag = std::nullopt);
  void onToggleTagOpen(std::optional<bool> flag = std::nullopt);
  // Only notifies (drag start and end).
  void notify() { emit changed(); }

signals:
  void changed();

private:
  nav::Sections sections_;
};
