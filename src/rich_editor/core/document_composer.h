// The user's editing state in one note: the current selection (the caret is
// its extent) and the attributions that newly typed text receives.
#pragma once
#include "base/notifier.h"
#include "rich_editor/core/document_selection.h"
#include "rich_editor/core/value_notifier.h"
#include "rich_editor/infrastructure/attribution.h"

#include <optional>

class ComposerPreferences : public Notifier {
public:
  const AttributionSet &styles() const { return styles_; }
  // Each of these notifies, also when nothing changed.
  void addStyles(const AttributionSet &attributions);
  void clearStyles();
  void toggleStyles(const AttributionSet &attributions);

private:
  AttributionSet styles_;
};

class DocumentComposer : public Notifier {
public:
  DocumentComposer();
  ~DocumentComposer() override;

  const std::optional<DocumentSelection> &selection() const { return selection_; }
  // An equal selection changes nothing; otherwise selectionValue and then the
  // composer's listeners are notified.
  void setSelection(const std::optional<DocumentSelection> &selection);
  void clearSelection() { setSelection(std::nullopt); }

  ValueNotifier<std::optional<DocumentSelection>> &selectionValue() { return selectionValue_; }
  ComposerPreferences &composerPreferences() { return preferences_; }
  const ComposerPreferences &composerPreferences() const { return preferences_; }

private:
  std::optional<DocumentSelection> selection_;
  ValueNotifier<std::optional<DocumentSelection>> selectionValue_;
  ComposerPreferences preferences_;
  Notifier::Handle preferencesListener_ = 0;
};
