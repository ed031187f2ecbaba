/*
 * Keeps the selection and the typing styles as observable state. A change in either reaches the
 * composer's own listeners, the styles' by a listener held for the composer's lifetime.
 */
#include "rich_editor/core/document_composer.h"

void ComposerPreferences::addStyles(const AttributionSet &attributions) {
  for (const auto &a : attributions) styles_.insert(a);
  notifyListeners();
}

void ComposerPreferences::clearStyles() {
  styles_.clear();
  notifyListeners();
}

void ComposerPreferences::toggleStyles(const AttributionSet &attributions) {
  // Each attribution flips by itself: with only bold active, toggling bold and italics leaves
  // italics.
  for (const auto &a : attributions)
    if (!styles_.remove(a)) styles_.insert(a);
  notifyListeners();
}

DocumentComposer::DocumentComposer() {
  preferencesListener_ = preferences_.addListener([this] { notifyListeners(); });
}

DocumentComposer::~DocumentComposer() { preferences_.removeListener(preferencesListener_); }

void DocumentComposer::setSelection(const std::optional<DocumentSelection> &selection) {
  if (selection == selection_) return;
  selection_ = selection;
  selectionValue_.setValue(selection);
  notifyListeners();
}
