#include "serialization_test_util.h"

#include <gtest/gtest.h>

using markdown::deserializeMarkdownToDocument;

namespace {
QString line(const QString &json) { return json + "\n"; }
}  // namespace

TEST(MarkdownReader, ChunksAndEmptyParagraphs) {
  EXPECT_EQ(readDump(""), line(R"({"kind":"ParagraphNode","text":"","spans":[]})"));
  EXPECT_EQ(readDump("\n\n"), line(R"({"kind":"ParagraphNode","text":"","spans":[]})").repeated(2));
  EXPECT_EQ(readDump("a\n\n"), line(R"({"kind":"ParagraphNode","text":"a","spans":[]})") +
                                   line(R"({"kind":"ParagraphNode","text":"","spans":[]})"));
  EXPECT_EQ(readDump("{{SPACE}}"), line(R"({"kind":"ParagraphNode","text":"","spans":[]})"));
  EXPECT_EQ(readDump("a\nb"), line(R"({"kind":"ParagraphNode","text":"a\nb","spans":[]})"));
}

TEST(MarkdownReader, BlockForms) {
  EXPECT_EQ(readDump("# T\n\n> q\n\n- [] x\n\n- [x] [x] y\n\n3. x\n\n---"),
            line(R"({"kind":"ParagraphNode","blockType":"header1","text":"T","spans":[]})") +
                line(R"({"kind":"ListItemNode","type":"blockquote","indent":0,"text":"q","spans":[]})") +
                line(R"({"kind":"ListItemNode","type":"checkbox","indent":0,"isCheck":false,"text":"x","spans":[]})") +
                line(R"({"kind":"ListItemNode","type":"checkbox","indent":0,"isCheck":true,"text":"[x] y","spans":[]})") +
                line(R"({"kind":"ListItemNode","type":"ordered","indent":0,"index":3,"text":"x","spans":[]})") +
                line(R"({"kind":"HorizontalRuleNode"})"));
  EXPECT_EQ(readDump("- [] a [x] b"),
            line(R"({"kind":"ListItemNode","type":"checkbox","indent":0,"isCheck":false,"text":"a [x] b","spans":[]})"));
}

// A chunk opening with "*", "_" or "[" is a paragraph unless it is an item, a rule or a
// definition; the dumps are what the reading gave before paragraphs skipped the block parser.
TEST(MarkdownReader, ChunksOpeningWithAStarAnUnderscoreOrABracket) {
  const QString item = R"({"kind":"ListItemNode","type":"unordered","indent":0,"text":"%1","spans":[]})";
  const QString rule = R"({"kind":"HorizontalRuleNode"})";
  const QString plain = R"({"kind":"ParagraphNode","text":"%1","spans":[]})";
  const QString styled = R"({"kind":"ParagraphNode","text":"%1","spans":[{"start":0,"end":%2,"attributions":["%3"]}]})";
  const struct {
    QString input, dump;
  } cases[] = {
      {"*a* b", styled.arg("a b", "0", "italics")},
      {"*", item.arg("")},
      {"* a", item.arg("a")},
      {"*\ta", item.arg("a")},
      {"***", rule},
      {"*\t*\t*", item.arg("")},
      {"* * *", item.arg("")},
      {"**", plain.arg("**")},
      {"*\nb", plain.arg("*\\nb")},
      {"*a\n* b", plain.arg("*a\\n* b")},
      {"*a*\n***", styled.arg("a\\n***", "0", "italics")},
      {"*a \\* b*", styled.arg("a * b", "4", "italics")},
      {"_a_ b", styled.arg("a b", "0", "tt")},
      {"__a__", styled.arg("a", "0", "label")},
      {"___", rule},
      {"_ _ _", rule},
      {"_\n_", plain.arg("_\\n_")},
      {"[a](https://e.example/1) b", styled.arg("a b", "0", "link:https://e.example/1")},
      {"[x]", plain.arg("[x]")},
      {"[a]: https://e.example/1", plain.arg("[a]: https://e.example/1")},
      {"[a]: https://e.example/1\n[a] b", plain.arg("[a]: https://e.example/1\\n[a] b")},
      {"[a] b ]: c", plain.arg("[a] b ]: c")},
      {"[a]\n[b]: https://e.example/2", plain.arg("[a]\\n[b]: https://e.example/2")},
  };
  for (const auto &c : cases) EXPECT_EQ(readDump(c.input), line(c.dump)) << c.input.toStdString();
}

// Paragraphs an older version stored as typed: a box after "-" with no space, or with other
// white space, is text; "[ ]" and "[X]" make a task only as "- [ ]" and "- [X]" (what exports
// write and older versions escaped), "[]" and "[x]" after any one white space or none.
TEST(MarkdownReader, BoxesOlderVersionsStoredAsTextStayText) {
  const QString paragraphs[] = {
      "-[ ] buy milk", "-[X] 1", QStringLiteral("-\u00A0[ ] buy milk"), QStringLiteral("-\u3000[X] 1"),
      "-\v[ ] a", "-\f[X] a", "  -[ ] buy milk", QStringLiteral("   -\u00A0[X] 1"), "-[ ]", "-[X]"};
  for (const QString &text : paragraphs) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(readDump(text), markdown::dumpDocument(MutableDocument({para(text)})));
    // Saved as the older version stored it, and saved again unchanged after reading that back
    // (less its closing blank line, as a saved text is).
    const QString once = markdown::serializeDocumentToMarkdown(*deserializeMarkdownToDocument(text));
    EXPECT_EQ(once, text + "\n\n");
    EXPECT_EQ(markdown::serializeDocumentToMarkdown(*deserializeMarkdownToDocument(once.chopped(2))), once);
  }
  const QString task = R"({"kind":"ListItemNode","type":"checkbox","indent":%1,"isCheck":%2,"text":"a","spans":[]})";
  const struct {
    QString text;
    int indent;
    bool ticked;
  } tasks[] = {{"- [ ] a", 0, false}, {"- [X] a", 0, true}, {"- [x] a", 0, true}, {"-[] a", 0, false},
               {"-[x] a", 0, true},  {QStringLiteral("-\u00A0[x] a"), 0, true}, {"-\t[] a", 0, false}};
  for (const auto &t : tasks)
    EXPECT_EQ(readDump(t.text), line(task.arg(t.indent).arg(t.ticked ? "true" : "false"))) << t.text.toStdString();
}

TEST(MarkdownReader, IndentsDropWhenEveryItemIsIndented) {
  EXPECT_EQ(readDump("  * a\n\n    * b"),
            line(R"({"kind":"ListItemNode","type":"unordered","indent":0,"text":"a","spans":[]})") +
                line(R"({"kind":"ListItemNode","type":"unordered","indent":1,"text":"b","spans":[]})"));
  EXPECT_EQ(readDump("  * a\n\n    * b\n\n* c"),
            line(R"({"kind":"ListItemNode","type":"unordered","indent":1,"text":"a","spans":[]})") +
                line(R"({"kind":"ListItemNode","type":"unordered","indent":2,"text":"b","spans":[]})") +
                line(R"({"kind":"ListItemNode","type":"unordered","indent":0,"text":"c","spans":[]})"));
}

TEST(MarkdownReader, CodeRuns) {
  const QString code = R"({"kind":"ListItemNode","type":"code","indent":%1,"text":"%2","spans":[]})";
  EXPECT_EQ(readDump("```\n\na\n\nb\n\n```"),
            line(code.arg(-1).arg("")) + line(code.arg(0).arg("a")) + line(code.arg(0).arg("b")) +
                line(code.arg(-2).arg("")));
  EXPECT_EQ(readDump("```x\n\n  y\n\n```z"),
            line(code.arg(-1).arg("x")) + line(code.arg(1).arg("y")) + line(code.arg(-2).arg("z")));
  // An empty line inside a run stays a code line, so the run survives reopening.
  EXPECT_EQ(readDump("```\n\na\n\n\n\nb\n\n```"),
            line(code.arg(-1).arg("")) + line(code.arg(0).arg("a")) + line(code.arg(0).arg("")) +
                line(code.arg(0).arg("b")) + line(code.arg(-2).arg("")));
  // The closing fence on a line of its own reads as the older form with the fence before the
  // last line.
  for (const char *closing : {"```z", "z\n```"})
    EXPECT_EQ(readDump(QStringLiteral("```x\n\n  y\n\n") + closing + QStringLiteral("\n\n| a |")),
              line(code.arg(-1).arg("x")) + line(code.arg(1).arg("y")) + line(code.arg(-2).arg("z")) +
                  line(R"({"kind":"TableNode","rows":[["a"]],"hasHeader":false})"))
        << closing;
  EXPECT_EQ(readDump("```x\n\n&#32;z\n```"), line(code.arg(-1).arg("x")) + line(code.arg(-2).arg(" z")));
  EXPECT_EQ(readDump("```x"), line(code.arg(0).arg("x")));
  EXPECT_EQ(readDump("```\n\na & b < c &lt;\n\n```"),
            line(code.arg(-1).arg("")) + line(code.arg(0).arg("a & b < c &lt;")) +
                line(code.arg(-2).arg("")));
  // A fence whose rest holds a backtick is no fence: a paragraph with inline code.
  EXPECT_EQ(readDump("```a`b"),
            line(R"({"kind":"ParagraphNode","text":"``ab","spans":[{"start":2,"end":2,"attributions":["code"]}]})"));
}

TEST(MarkdownReader, Tables) {
  EXPECT_EQ(readDump("| h1 | h2 |\n\n| :---- | ----: |\n\n| a | b |\n\n| c |"),
            line(R"({"kind":"TableNode","rows":[["h1","h2"],["a","b"]],"colAlign":["left","right"],"hasHeader":true})") +
                line(R"({"kind":"ParagraphNode","text":"| c |","spans":[]})"));
  EXPECT_EQ(readDump("| :----: | ---- |\n\n| a | b |\n\nafter"),
            line(R"({"kind":"TableNode","rows":[["a","b"]],"colAlign":["center","left"],"hasHeader":false})") +
                line(R"({"kind":"ParagraphNode","text":"after","spans":[]})"));
  // Note text that reads like a placeholder stays text.
  EXPECT_EQ(readDump("{{TABLE 7}}"), line(R"({"kind":"ParagraphNode","text":"{{TABLE 7}}","spans":[]})"));
}

TEST(MarkdownReader, ImagesAndFiles) {
  EXPECT_EQ(readDump("![a](x.PNG)\n\n![a]({Link}/x)\n\n![a](clip.mp4)\n\n![doc](file/report.pdf)"),
            line(R"({"kind":"ImageNode","imageUrl":"x.PNG","altText":"a"})") +
                line(R"({"kind":"ImageNode","imageUrl":"{Link}/x","altText":"a"})") +
                line(R"({"kind":"ImageNode","imageUrl":"clip.mp4","altText":"a"})") +
                line(R"({"kind":"FileNode","src":"file/report.pdf","name":"doc"})"));
  // An image beside other text stays in the text as written.
  EXPECT_EQ(readDump("see ![a](x.png) here"),
            line(R"({"kind":"ParagraphNode","text":"see ![a](x.png) here","spans":[]})"));
}

TEST(MarkdownReader, InlineStylesLinksAndEscapes) {
  EXPECT_EQ(readDump("**b** *i* ~u~ ~~s~~ `c` __l__ _t_"),
            line(R"({"kind":"ParagraphNode","text":"b i u s c l t","spans":[{"start":0,"end":0,"attributions":["bold"]},{"start":2,"end":2,"attributions":["italics"]},{"start":4,"end":4,"attributions":["underline"]},{"start":6,"end":6,"attributions":["strikethrough"]},{"start":8,"end":8,"attributions":["code"]},{"start":10,"end":10,"attributions":["label"]},{"start":12,"end":12,"attributions":["tt"]}]})"));
  EXPECT_EQ(readDump("[t](korvane://6a1f-22)"),
            line(R"({"kind":"ParagraphNode","text":"t","spans":[{"start":0,"end":0,"attributions":["link:korvane://6a1f-22"]}]})"));
  EXPECT_EQ(readDump(R"(\"a\" \<b\> \& <http://x.y/?a&b>)"),
            line(R"({"kind":"ParagraphNode","text":"\"a\" <b> & http://x.y/?a&b","spans":[{"start":10,"end":24,"attributions":["link:http://x.y/?a&b"]}]})"));
}

// Hand-written markdown keeps what a reader of it sees: the number opening a
// list item's text, and a link's own target around an autolink in its text.
TEST(MarkdownReader, HandWrittenNumbersAndLinksKeepWhatTheyShow) {
  EXPECT_EQ(readDump("- 1999. A great year"),
            line(R"({"kind":"ListItemNode","type":"unordered","indent":0,"text":"1999. A great year","spans":[]})"));
  EXPECT_EQ(readDump("* 7) **b**\n\n3. 12. x"),
            line(R"({"kind":"ListItemNode","type":"unordered","indent":0,"text":"7) b","spans":[{"start":3,"end":3,"attributions":["bold"]}]})") +
                line(R"({"kind":"ListItemNode","type":"ordered","indent":0,"index":3,"text":"12. x","spans":[]})"));
  EXPECT_EQ(readDump("[<tp:>](kept-target)"),
            line(R"({"kind":"ParagraphNode","text":"tp:","spans":[{"start":0,"end":2,"attributions":["link:kept-target"]}]})"));
  EXPECT_EQ(readDump("a [b <http://x.y/> c](http://u.v/) d"),
            line(R"({"kind":"ParagraphNode","text":"a b http://x.y/ c d","spans":[{"start":2,"end":16,"attributions":["link:http://u.v/"]}]})"));
  // What was read survives the note's next save (which ends in a blank line).
  for (const char *text : {"- 1999. A great year", "3. 12) x", "[<tp:>](kept-target)"}) {
    const QString saved = markdown::serializeDocumentToMarkdown(*deserializeMarkdownToDocument(text));
    EXPECT_EQ(readDump(saved), readDump(QString::fromUtf8(text) + "\n\n")) << text;
  }
}

TEST(MarkdownReader, UnreadableChunksKeepTheirText) {
  EXPECT_EQ(readDump("<div>raw</div>"),
            line(R"({"kind":"ParagraphNode","text":"<div>raw</div>","spans":[]})"));
  EXPECT_EQ(readDump("   "), line(R"({"kind":"ParagraphNode","text":"   ","spans":[]})"));
  EXPECT_EQ(readDump("[x]: /url"), line(R"({"kind":"ParagraphNode","text":"[x]: /url","spans":[]})"));
  EXPECT_EQ(readDump("[t](http://[bad)"),
            line(R"j({"kind":"ParagraphNode","text":"[t](http://[bad)","spans":[]})j"));
}

TEST(MarkdownReader, DocumentListensToItsNodes) {
  const auto doc = deserializeMarkdownToDocument("a\n\nb");
  int calls = 0;
  doc->addListener([&] { ++calls; });
  std::static_pointer_cast<TextNode>(doc->getNodeAt(0))->setText(AttributedText::create("c"));
  EXPECT_GE(calls, 1);
}

// A long note is read in stretches on several threads: a note made of one piece many times
// over reads as that piece's nodes as many times, whatever chunk a stretch starts at (code
// runs, tables, unreadable chunks and the list levels taken off span the whole note).
TEST(MarkdownReader, ALongNoteReadsAsItsPiecesDo) {
  const QString piece = QStringLiteral(
      "  - item\n\n    - deeper **b**\n\n```js\n\n  code\n\n\n\n    more\n```\n\n|a|b|\n\n|:---|---:|\n\n"
      "|c|d|\n\n<!-- -->\n\n|e|\n\n[t](http://[bad)\n\n中文 *段落* [link](https://e.example/1)\n\n"
      "{{SPACE}}\n\n# Title\n\n> quote\n\n- [x] done\n\n3. three\n\n***\n\n<div>raw</div>");
  const QString pieceDump = readDump(piece);
  for (const int times : {1, 7, 3000}) {
    QStringList pieces;
    for (int i = 0; i < times; ++i) pieces.append(piece);
    const QString note = pieces.join(QStringLiteral("\n\n"));
    EXPECT_EQ(readDump(note), pieceDump.repeated(times)) << times << " pieces, " << note.size() << " characters";
  }
}

// A note read from its UTF-8 bytes, chunk by chunk, reads as the text QString::fromUtf8 makes
// of the whole: broken and cut sequences before a blank line, byte order marks at the start and
// after it, line separators in table rows, code runs, and a note long enough for several threads.
TEST(MarkdownReader, UTF8BytesReadAsTheirText) {
  const QByteArray piece = QStringLiteral(
      "  - item\n\n    - deeper **b**\n\n```js\n\n  code\n\n\n\n    more\n```\n\n|a|b|\n\n|:---|---:|\n\n"
      "|c|d|\n\n<!-- -->\n\n|e|\n\n中文 *段落* [link](https://e.example/1)\n\n{{SPACE}}\n\n# Title")
                               .toUtf8();
  const QByteArray cases[] = {
      "",
      "\n\n",
      "a\n\n\n\nb",
      "\xEF\xBB\xBF# Title\n\n\xEF\xBB\xBFtext",
      "\xEF\xBB\xBF|a|b|\n\n|c|d|",
      "cut \xE4\xB8\n\nnext \xF0\x9F\x98\n\n\xE4",
      "bad \xFF\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80\n\n*\xE4\xB8\xAD*",
      "|a\xE2\x80\xA8|\n\n|b\xE2\x80\xA9|\n\n|c\xE2\x80|\n\n|\xE2\x80\xA8|",
      "```\n\n\xE4\xB8\n\n```",
      "x\n\n```\n\n\xE4\xB8\n```",
      piece,
      (piece + "\n\n").repeated(3000),
  };
  for (const QByteArray &bytes : cases) {
    const QString expected = readDump(QString::fromUtf8(bytes));
    EXPECT_EQ(markdown::dumpDocument(*markdown::deserializeUtf8MarkdownToDocument(bytes)), expected)
        << bytes.left(80).toStdString();
  }
}

// Paragraphs formatted alike may share their formatting as read; a change of one leaves the
// others as they were, whichever of them changes (the first read, or a later one).
TEST(MarkdownReader, ParagraphsFormattedAlikeChangeApart) {
  const QString note = QStringLiteral("**a** x\n\n**a** y\n\n**a** z");
  for (int changed = 0; changed < 3; ++changed) {
    SCOPED_TRACE(changed);
    const MutableDocumentPtr doc = deserializeMarkdownToDocument(note);
    ASSERT_EQ(doc->nodeCount(), 3);
    auto text = [&](int i) { return std::static_pointer_cast<TextNode>(doc->getNodeAt(i))->text(); };
    text(changed)->addAttribution(italicsAttribution, {2, 2});
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(text(i)->hasAttributionsWithin({italicsAttribution}, {2, 2}), i == changed) << i;
      EXPECT_TRUE(text(i)->hasAttributionsWithin({boldAttribution}, {0, 0})) << i;
    }
    const QStringList written = markdown::serializeDocumentToMarkdown(*doc).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(written.size(), 3);
    for (int i = 0; i < 3; ++i) {
      if (i == changed) continue;
      EXPECT_EQ(written[i], QStringLiteral("**a** ") + QStringLiteral("xyz").at(i)) << i;
    }
  }
}

// A reading parses each address once while few addresses recur; with many, an address whose
// place another took is parsed again. Either way every link keeps its own address.
TEST(MarkdownReader, ManyAddressesKeepTheirOwnLinks) {
  QString note;
  QString expected;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      const QString address = QStringLiteral("http://h%1.example/p").arg(i);
      note += QStringLiteral("[a](%1) <%1>\n\n").arg(address);
      expected += line(QStringLiteral(R"({"kind":"ParagraphNode","text":"a %1","spans":[{"start":0,"end":0,"attributions":["link:%1"]},{"start":2,"end":%2,"attributions":["link:%1"]}]})")
                           .arg(address)
                           .arg(address.size() + 1));
    }
  }
  note.chop(2);  // no empty paragraph at the end
  EXPECT_EQ(readDump(note), expected);
  // Links to one address in one reading share one value.
  const MutableDocumentPtr doc = deserializeMarkdownToDocument(QStringLiteral("[a](http://x.y/) [b](http://x.y/)\n\n[c](http://x.y/)"));
  QList<const void *> values;
  for (int i = 0; i < 2; ++i) {
    const AttributedTextPtr text = std::static_pointer_cast<TextNode>(doc->getNodeAt(i))->text();
    for (const AttributionSpan &span : text->getAttributionSpansInRange([](const Attribution &a) { return a.isLink(); },
                                                                        {0, int(text->text().size()) - 1}))
      values.append(span.attribution.identity());
  }
  ASSERT_EQ(values.size(), 3);
  EXPECT_EQ(values[0], values[1]);
  EXPECT_EQ(values[0], values[2]);
}
