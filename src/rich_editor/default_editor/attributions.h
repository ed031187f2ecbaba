// The named attributions of the editor: inline styles and paragraph block types.
#pragma once
#include "rich_editor/infrastructure/attribution.h"

// Inline variables give the whole program one object per name, however many sources include this
// header.
inline const NamedAttribution boldAttribution{QStringLiteral("bold")};
inline const NamedAttribution italicsAttribution{QStringLiteral("italics")};
inline const NamedAttribution underlineAttribution{QStringLiteral("underline")};
inline const NamedAttribution strikethroughAttribution{QStringLiteral("strikethrough")};
inline const NamedAttribution codeAttribution{QStringLiteral("code")};
inline const NamedAttribution labelAttribution{QStringLiteral("label")};
inline const NamedAttribution ttAttribution{QStringLiteral("tt")};
// One constant per heading level, the digit in the id being the level. These and the blockquote
// describe a whole paragraph and live in its metadata, so the commands that toggle or clear
// character ranges do not reach them.
inline const NamedAttribution header1Attribution{QStringLiteral("header1")};
inline const NamedAttribution header2Attribution{QStringLiteral("header2")};
inline const NamedAttribution header3Attribution{QStringLiteral("header3")};
inline const NamedAttribution header4Attribution{QStringLiteral("header4")};
inline const NamedAttribution header5Attribution{QStringLiteral("header5")};
inline const NamedAttribution header6Attribution{QStringLiteral("header6")};
inline const NamedAttribution blockquoteAttribution{QStringLiteral("blockquote")};
