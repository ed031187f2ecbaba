// Text form of a markdown tree for tools and tests: one node per line, two spaces of indent
// per depth; elements as "tag attr=value …", texts in double quotes, unparsed content as
// "unparsed" followed by its quoted text.
#pragma once

#include <QtCore/QString>

#include "markdown/ast.h"

namespace markdown {

QString dumpTree(const NodeList &nodes);
// A text as a double-quoted literal with \n, \t, \" and \\ escaped.
QString quoted(const QString &text);

}  // namespace markdown
