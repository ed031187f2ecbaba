// The word and the line around a document position (double and triple
// clicks), the expansion of a text position to its line, and the writing
// direction of a paragraph's text.
#pragma once
#include "rich_editor/core/document_layout.h"
#include "rich_editor/core/document_selection.h"

#include <optional>

// None when the node's component is not a text component or the position is
// not a text position.
std::optional<DocumentSelection> getWordSelection(const DocumentLayout &layout, const DocumentPosition &position);
std::optional<DocumentSelection> getParagraphSelection(const DocumentLayout &layout, const DocumentPosition &position);
// The line (between line feeds) around the position; the line feed before
// the line belongs to it. An empty text gives the collapsed selection at -1.
TextNodeSelection expandPositionToParagraph(const QString &text, const NodePosition &position);
// Right-to-left when the first non-space character is Hebrew, Arabic,
// Syriac, Thaana or N'Ko.
Qt::LayoutDirection getParagraphDirection(const QString &text);
