// A generated note of a given size in the store dialect, holding every block and inline form.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

inline QString generateNote(qsizetype targetSize) {
  const QStringList blocks = {
      "# 标题 Heading one",
      "## Second heading with **bold** text",
      "A paragraph with **bold**, *italics*, ~underline~, ~~strikethrough~~, `code`, "
      "__label__ and _tt_ marks, a [note link](korvane://3f2a-11) and plain 中文文字，"
      "还有一些标点。Escaped \\* stars and <b>html</b> &amp; entities, <http://a.b/c>.",
      "* an unordered item with *style*",
      "  * a nested item",
      "1. an ordered item",
      "2. another ordered item with [a link](http://example.com \"title\")",
      "- [] an open task",
      "- [x] a done task",
      "> a quote with ***both***",
      "```",
      "int main() { return a < b && c; }",
      "```",
      "---",
      "![picture](assets/img/p.png)",
      "![report.pdf](files/report.pdf)",
      "| h1 | h2 |",
      "| :---- | ----: |",
      "| a | b |",
      "Another plain paragraph that is somewhat longer than the others so that the text "
      "dominates the markup, as it does in real notes written by people.",
  };
  QString out;
  out.reserve(targetSize + 1024);
  while (out.size() < targetSize)
    for (const QString &b : blocks) out += b + QStringLiteral("\n\n");
  return out;
}
