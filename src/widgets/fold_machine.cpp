/*
 * Sets a section's flag to the value given, or flips it when none is, then notifies.
 */
#include "widgets/fold_machine.h"

void FoldMachine::onToggleOpen(std::optional<bool> flag) {
  sections_.notesOpen = flag ? *flag : !sections_.notesOpen;
  emit changed();
}

void FoldMachine::onToggleTagOpen(std::optional<bool> flag) {
  sections_.tagsOpen = flag ? *flag : !sections_.tagsOpen;
  emit changed();
}
