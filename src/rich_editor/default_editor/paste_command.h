// Pasting plain text as lines: the first line goes into the node at the paste
// position (or becomes a new node when that is a block), every further line
// becomes a new node after it, and the caret ends after the pasted text.
// Lines break at real paragraph breaks only (CR LF, or two line feeds); a
// single line feed stays inside its line, and backslash sequences in the text
// are ordinary characters.
#pragma once
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"

#include <QStringList>

class PasteEditorCommand : public EditorCommand {
public:
  PasteEditorCommand(QString content, DocumentPosition pasteAt, DocumentComposer *composer)
      : content(std::move(content)), pasteAt(std::move(pasteAt)), composer(composer) {}
  void execute(MutableDocument &document, DocumentEditorTransaction &transaction) const override;

  // The raw pasted text, split into lines as described above.
  static QStringList splitLines(const QString &content);

  const QString content;
  const DocumentPosition pasteAt;
  DocumentComposer *const composer;
};
