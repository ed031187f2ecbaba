// The user-level editing intents between input handlers and the document:
// moving the caret, typing, Enter, deleting, styling. Each reads the
// composer's selection, changes the document only through commands run by the
// editor, and finally sets the composer's selection. Operations answer true
// when they acted and false when they did not apply here.
#pragma once
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/infrastructure/attributed_text.h"

#include <QStringList>
#include <optional>

class CommonEditorOperations {
public:
  CommonEditorOperations(DocumentEditor *editor, DocumentComposer *composer, DocumentLayoutResolver layoutResolver);

  DocumentEditor &editor() const { return *editor_; }
  DocumentComposer &composer() const { return *composer_; }
  const DocumentLayoutResolver &layoutResolver() const { return layoutResolver_; }

  // Caret movement and selection.
  bool moveCaretUpstream(bool expand = false, const MovementModifiers &modifiers = {});
  bool moveCaretDownstream(bool expand = false, const MovementModifiers &modifiers = {});
  bool moveCaretUp(bool expand = false);
  bool moveCaretDown(bool expand = false);
  bool selectAll();
  bool selectStart();
  bool selectRegion(const DocumentPosition &base, const DocumentPosition &extent);
  bool addSelection(const QString &nodeId, int baseOffset, int extentOffset);
  void selectNext(int startOffset, int endOffset);

  // Typing, newlines and block changes.
  bool insertCharacter(const QString &character, bool ignoreComposerAttributions = false);
  bool insertPlainText(const QString &text, std::optional<int> position = std::nullopt);
  bool insertBlockLevelNewline();
  QString insertNewline(const DocumentNode &existingNode, const QString &text);
  QString insertNewlineAtFirst(int index = 0);
  bool insertHorizontalRule();
  bool insertTable(const QList<QStringList> &rows, const std::optional<QStringList> &colAlign);
  bool insertImage(const QString &imageUrl, const QString &altText);
  bool copyNode();
  bool convertToListItem(ListItemType type, AttributedTextPtr text, int indent, int index = 0, bool isCheck = false);
  bool convertToParagraph();
  bool indentListItem();
  bool unindentListItem();
  bool deletePlainTextAt();

  // Deleting.
  bool deleteSelection();
  bool deleteUpstream();
  bool deleteDownstream();
  bool deleteNode(const QString &nodeId);

  // Attributions and selected text.
  bool toggleAttributionsOnSelection(const AttributionSet &attributions);
  bool clearAttributionsFromSelection();
  bool toggleComposerAttributions(const AttributionSet &attributions);
  bool clearComposerAttributions();
  AttributionSet getAttributions(bool isNext = false, bool isPre = false) const;
  QList<SpanMarker> getSpanMarkers(const Attribution &attribution) const;
  static QString textInSelection(const MutableDocument &document, const DocumentSelection &selection);

  // Where the caret lands after an expanded selection is deleted: the earlier
  // end (offset 0 when that end is a block, which becomes an empty paragraph).
  static DocumentPosition getDocumentPositionAfterDeletion(const MutableDocument &document,
                                                           const DocumentSelection &selection);

private:
  static bool isParagraphOrListItem(const DocumentNodePtr &node);
  MutableDocument &document() const { return editor_->document(); }
  // The current layout; throws while no editor view is laid out.
  DocumentLayout &layout() const;
  void setCaret(const DocumentPosition &position) { composer_->setSelection(DocumentSelection::collapsed(position)); }
  struct MoveStart {
    DocumentSelection selection;
    DocumentNodePtr node;
    const DocumentComponent *component;
  };
  std::optional<MoveStart> moveStart() const;
  bool moveTo(const DocumentSelection &selection, bool expand, const DocumentPosition &newExtent);

  // Replaces the caret's paragraph by a block with its id and adds an empty
  // paragraph after it with the caret.
  bool replaceParagraphWithBlock(const std::function<DocumentNodePtr(const QString &id)> &makeBlock);
  bool deleteSelectedBlock();
  bool deleteCharacterBeforeCaret(const DocumentSelection &selection);
  bool deleteCharacterAfterCaret(const DocumentSelection &selection);
  bool mergeWithNodeBefore(const DocumentNodePtr &node);
  bool mergeNodeAfter(const DocumentNodePtr &node);

  DocumentEditor *editor_;
  DocumentComposer *composer_;
  DocumentLayoutResolver layoutResolver_;
};
