#include "utils/is_markdown.h"

#include "utils/ecma_regex.h"

namespace isMarkdown {

const QList<QRegularExpression> &regLineList() {
  static const QList<QRegularExpression> list = [] {
    const char *patterns[] = {
        // ECMAScript: ^\|.+\|$   (a table row)
        R"(^\|)" ECMA_DOT R"(+\|\z)",
        // ECMAScript: ^(\-|\*|\+)   (a list item or a rule)
        R"(^(-|\*|\+))",
        // ECMAScript: ^\#{1,6}   (a header)
        R"(^#{1,6})",
        // ECMAScript: ^\d(\.|\u3002)   (an ordered item)
        R"(^\d(\.|\x{3002}))",
        // ECMAScript: ^\-?\s?\[x?\]   (a checkbox)
        R"(^-?)" ECMA_S R"(?\[x?\])",
        // ECMAScript: ^(\>|\u300b)   (a quote)
        R"(^(>|\x{300B}))",
        // ECMAScript: ^(`{3,})   (a code fence)
        R"(^(`{3,}))",
        // ECMAScript: ^\-{3,}$   (a rule)
        R"(^-{3,}\z)",
        // ECMAScript: ^\!\[.*\]\(.*\)   (an image)
        R"(^!\[)" ECMA_DOT R"(*\]\()" ECMA_DOT R"(*\))",
    };
    QList<QRegularExpression> out;
    for (const char *p : patterns) out.append(QRegularExpression(QString::fromUtf8(p)));
    return out;
  }();
  return list;
}

bool isLineMarkdown(const QString &text) {
  for (const auto &re : regLineList())
    if (re.match(text).hasMatch()) return true;
  return false;
}

bool isLinesMarkdown(const QString &text) {
  // The separator is the two characters backslash and "n", not a line feed.
  const QString separator = QStringLiteral("\\n");
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), separator)
      .replace(QStringLiteral("\n\n"), separator)
      .replace(QStringLiteral("\\r\\n"), separator)
      .replace(QStringLiteral("\\n\\n"), separator);
  const QStringList parts = normalized.split(separator);
  if (parts.size() == 1) return isLineMarkdown(normalized);
  for (const QString &part : parts)
    if (isLineMarkdown(part)) return true;
  return false;
}

}  // namespace isMarkdown
