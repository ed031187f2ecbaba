// A generated note of a given size in the store dialect, holding every block and inline form.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// Builds markdown text by appending blocks, each followed by a blank line, until the string holds
// at least the requested number of UTF-16 units; its UTF-8 form is larger, as a Chinese character
// takes three bytes. One generator repeats a fixed list, the other draws words, styles and block
// kinds from a locally seeded sequence. Neither keeps state between calls, so the same size gives
// the same text on each call.
inline QString generateNote(qsizetype targetSize) {
  // Order matters: the opening fence, the code and the closing fence are separate entries, and an
  // unpaired fence would turn the blocks after it into code.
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
  // The size is checked only between passes, so the last pass always finishes and its fence is
  // closed.
  while (out.size() < targetSize)
    for (const QString &b : blocks) out += b + QStringLiteral("\n\n");
  return out;
}

// A generated note as people write them: mostly paragraphs of mixed Chinese and Latin prose
// with bold, italics, strikethrough and links, some headers, list items and tasks.
inline QString generateProseNote(qsizetype targetSize) {
  const QStringList words = {"今天", "我们", "讨论了", "项目", "的", "进度", "会议", "记录", "需要",
                             "完成", "notes", "meeting", "project", "the", "plan", "for", "next",
                             "week", "design", "review", "数据", "文件夹", "and", "a", "draft"};
  quint32 seed = 12345;
  auto next = [&seed](quint32 n) {
    // Unsigned arithmetic wraps, which the sequence relies on. The high bits are used because the
    // low ones repeat after few steps; n must not be zero.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  auto sentence = [&] {
    QString s;
    const quint32 count = 6 + next(12);
    for (quint32 i = 0; i < count; ++i) {
      QString w = words.at(int(next(quint32(words.size()))));
      switch (next(14)) {
        case 0: w = QStringLiteral("**") + w + QStringLiteral("**"); break;
        case 1: w = QStringLiteral("*") + w + QStringLiteral("*"); break;
        case 2: w = QStringLiteral("~~") + w + QStringLiteral("~~"); break;
        case 3: w = QStringLiteral("[") + w + QStringLiteral("](https://example.com/") + QString::number(next(500)) + u')'; break;
        default: break;
      }
      // No space goes between two non-ASCII neighbours: 今天 then 项目 gives 今天项目, but a styled word
      // starts with an ASCII mark and gets one.
      if (!s.isEmpty() && !(w.at(0).unicode() > 127 && s.back().unicode() > 127)) s += u' ';
      s += w;
    }
    return s + (next(2) ? QStringLiteral("。") : QStringLiteral("."));
  };
  QString out;
  out.reserve(targetSize + 1024);
  while (out.size() < targetSize) {
    // Of 20 values, 0 gives a header, 1 and 2 an item, 3 a task and the other 16 a paragraph.
    const quint32 kind = next(20);
    QString block;
    if (kind == 0)
      block = QStringLiteral("## ") + sentence();
    else if (kind < 3)
      block = QStringLiteral("* ") + sentence();
    else if (kind < 4)
      block = (next(2) ? QStringLiteral("- [x] ") : QStringLiteral("- [] ")) + sentence();
    else {
      const quint32 sentences = 1 + next(4);
      for (quint32 i = 0; i < sentences; ++i) block += sentence();
    }
    out += block + QStringLiteral("\n\n");
  }
  return out;
}
