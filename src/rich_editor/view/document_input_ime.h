// The bridge between the document and the platform input method. Towards the
// platform, DocumentImeSerializer turns the text blocks of the selection into
// one plain editing value (a text with a selection). From the platform, a new
// editing value is compared with the old one (DocumentImeInput::diff), sorted
// into a kind of change and applied through the editing operations; a
// replacement keeps the attributions of text that comes back unchanged.
#pragma once
#include "rich_editor/core/edit_context.h"

#include <QString>
#include <QVariantMap>
#include <optional>

struct TextEditingValue {
  QString text;
  int selectionBase = -1;
  int selectionExtent = -1;
  static TextEditingValue placeholder() { return {QStringLiteral("*"), 1, 1}; }
  friend bool operator==(const TextEditingValue &a, const TextEditingValue &b) {
    return a.text == b.text && a.selectionBase == b.selectionBase && a.selectionExtent == b.selectionExtent;
  }
};

class DocumentImeSerializer {
public:
  DocumentImeSerializer(const MutableDocument &document, std::optional<DocumentSelection> selection);
  TextEditingValue toTextEditingValue() const;
  const QString &imeText() const { return imeText_; }
  // Throws when the position is not a text position of a serialized node.
  int documentToImePosition(const DocumentPosition &position) const;

private:
  std::optional<DocumentSelection> constrictToTextSelectionEndCaps() const;
  const MutableDocument &document_;
  std::optional<DocumentSelection> selection_;
  QString imeText_;
  QHash<QString, int> nodeStarts_;
};

// The kinds of change `diff` finds between two editing values.
struct ImeDiff {
  QString type;  // "Null", "EndInsert", "FrondInsert", "MidInsert", "Replace", "Delete", "UnKnow"
  bool hasSelection = false;
  QString text;
  int start = -1;
  int end = -1;
  int newS = -1;
};

class DocumentImeInput {
public:
  explicit DocumentImeInput(EditContext &editContext) : context_(editContext) {}

  const TextEditingValue &currentTextEditingValue() const { return current_; }
  void setCurrentTextEditingValue(const TextEditingValue &value) { current_ = value; }
  // The value of the current document and selection; kept until the
  // document's revision or the selection changes.
  TextEditingValue syncImeWithDocumentAndComposer() const;

  // Applies a new value from the platform against the stored one.
  void updateEditingValue(const TextEditingValue &value);
  static ImeDiff diff(const TextEditingValue &oldValue, const TextEditingValue &newValue, bool hasSelection);

  struct AttributionRecord {
    QString txt;
    int start;
    int end;  // included
    Attribution attr;
  };
  void insertText(const QString &text, const QList<AttributionRecord> &attr = {}, bool ignoreComposerAttributions = false,
                  int minus = 0, const QString &nodeId = QString());
  void checkAttrAndInsert(const ImeDiff &record);
  DocumentPosition getPositionAt(int offset) const;

private:
  struct Cached {
    const MutableDocument *document = nullptr;
    quint64 revision = 0;
    std::optional<DocumentSelection> selection;
    TextEditingValue value;
  };
  EditContext &context_;
  TextEditingValue current_;
  mutable std::optional<Cached> cache_;
};
