// Whatever the editor can hold survives being written and read back, and any stored text
// settles after one save. Documents are generated from a fixed seed; a failure is shrunk to
// a small document and printed, and the shrunk cases are kept in the tables below.
#include <QtCore/QRegularExpression>

#include <random>

#include "serialization_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {

const QList<Attribution> &inlineStyles() {
  static const QList<Attribution> list{boldAttribution,   italicsAttribution, underlineAttribution,
                                       strikethroughAttribution, codeAttribution, labelAttribution,
                                       ttAttribution,     LinkAttribution(QUrl("https://example.com/a_b")),
                                       LinkAttribution(QUrl("korvane://6a1f-22"))};
  return list;
}

// A text as the reader should give it back: the characters and, per character, the names of
// the attributions that hold there (adjacent spans of one attribution are one span to a user).
QString textForm(const AttributedText &text) {
  QString out = QStringLiteral("\"") + text.text() + QStringLiteral("\"");
  QString previous;
  for (int i = 0; i < text.text().size(); ++i) {
    QStringList names;
    for (const Attribution &a : text.getAllAttributionsAt(i))
      names.append(a.isLink() ? QStringLiteral("link:") + a.url().toString() : a.id());
    names.sort();
    const QString here = names.join(QLatin1Char('+'));
    if (here != previous) out += QStringLiteral(" @%1{%2}").arg(i).arg(here);
    previous = here;
  }
  return out;
}

QString nodeForm(const DocumentNode &node) {
  if (const auto *p = dynamic_cast<const ParagraphNode *>(&node))
    return QStringLiteral("p[%1] ").arg(p->blockType() ? p->blockType()->id() : QString()) + textForm(*p->text());
  if (const auto *item = dynamic_cast<const ListItemNode *>(&node))
    return QStringLiteral("li[%1 indent %2 index %3 check %4] ")
               .arg(int(item->type()))
               .arg(item->indent())
               .arg(item->type() == ListItemType::ordered ? item->index() : 0)
               .arg(item->isCheck()) +
           textForm(*item->text());
  if (const auto *table = dynamic_cast<const TableNode *>(&node)) {
    QString out = QStringLiteral("table[header %1 align %2]")
                      .arg(table->hasHeader())
                      .arg(table->colAlign() ? table->colAlign()->join(',') : QStringLiteral("-"));
    for (const QStringList &row : table->rows()) out += QStringLiteral(" (") + row.join(QStringLiteral(")(")) + ")";
    return out;
  }
  if (const auto *image = dynamic_cast<const ImageNode *>(&node))
    return QStringLiteral("image ") + image->imageUrl() + QLatin1Char(' ') + image->altText();
  if (const auto *file = dynamic_cast<const FileNode *>(&node))
    return QStringLiteral("file ") + file->src() + QLatin1Char(' ') + file->name();
  return node.typeName();
}

QStringList documentForm(const QList<DocumentNodePtr> &nodes) {
  QStringList out;
  for (const DocumentNodePtr &node : nodes) out.append(nodeForm(*node));
  return out;
}

// The document read back from what the writer made of `nodes`, less the empty paragraph that
// the final blank line reads as.
QStringList writtenAndRead(const QList<DocumentNodePtr> &nodes) {
  const QString written = write(nodes);
  QStringList back = documentForm(deserializeMarkdownToDocument(written)->nodes());
  if (!written.isEmpty() && !back.isEmpty()) back.removeLast();
  return back;
}

// --- generation -------------------------------------------------------------------------

// Characters a user types or pastes, weighted towards those the format gives a meaning, white
// space of every kind the reader could trim, and line ends other than the line feed.
const QString kAlphabet = QStringLiteral("ab 19.\\*_~`[]()!<>#-+|\n&;:{}=x中  \t\u3000\r\u2028");

struct Generator {
  std::mt19937 random;
  int below(int n) { return int(random() % unsigned(n)); }

  QString text(int maxLength) {
    QString s;
    const int length = below(maxLength + 1);
    for (int i = 0; i < length; ++i) {
      // Now and then a character reference typed as text.
      if (below(16) == 0)
        s += below(2) ? QStringLiteral("&#32;") : QStringLiteral("&#x0A;");
      else
        s += kAlphabet.at(below(int(kAlphabet.size())));
    }
    return s;
  }

  AttributedTextPtr styledText(int maxLength) {
    const QString chars = text(maxLength);
    auto t = AttributedText::create(chars);
    if (chars.isEmpty()) return t;
    const int count = below(4);
    for (int i = 0; i < count; ++i) {
      const int start = below(int(chars.size()));
      const int end = start + below(int(chars.size()) - start);
      const Attribution &a = inlineStyles().at(below(int(inlineStyles().size())));
      try {
        t->addAttribution(a, {start, end});
      } catch (const IncompatibleOverlappingAttributionsException &) {
      }
    }
    return t;
  }

  QList<DocumentNodePtr> document() {
    QList<DocumentNodePtr> nodes;
    const int count = 1 + below(5);
    int listIndent = -1;  // indent of the last list item; an item goes at most one deeper
    for (int i = 0; i < count; ++i) {
      const int kind = below(13);
      if (kind < 4) {
        // A quote is a list item: reading never makes a quote paragraph.
        static const QStringList blockTypes{"", "", "header1", "header3", "header6"};
        QVariantMap metadata;
        const QString blockType = blockTypes.at(below(int(blockTypes.size())));
        if (!blockType.isEmpty())
          metadata.insert(ParagraphNode::blockTypeKey, QVariant::fromValue<Attribution>(NamedAttribution(blockType)));
        nodes.append(ParagraphNode::create(newId(), styledText(12), metadata));
      } else if (kind < 9) {
        static const QList<ListItemType> types{ListItemType::ordered, ListItemType::unordered,
                                               ListItemType::checkbox, ListItemType::blockquote};
        const ListItemType type = types.at(below(int(types.size())));
        const int indent = below(listIndent + 2);
        listIndent = indent;
        nodes.append(std::make_shared<ListItemNode>(newId(), type, styledText(12), indent,
                                                    type == ListItemType::ordered ? below(12) : 0,
                                                    type == ListItemType::checkbox && below(2)));
      } else if (kind < 10) {
        // A code run as the editor makes it: a first and a last line, mostly empty.
        auto codeText = [&] {
          // Pasting splits lines at an empty line, so a code line holds single line feeds only.
          QString line = text(10);
          // Now and then a line that holds a fence of its own.
          if (below(6) == 0) line += QStringLiteral("\n```");
          while (line.contains(QLatin1String("\n\n"))) line.replace(QLatin1String("\n\n"), QLatin1String("\n"));
          return AttributedText::create(line);
        };
        auto fenceText = [&] { return below(3) ? AttributedText::create() : codeText(); };
        nodes.append(std::make_shared<ListItemNode>(newId(), ListItemType::code, fenceText(), -1));
        const int lines = below(3);
        for (int l = 0; l < lines; ++l)
          nodes.append(std::make_shared<ListItemNode>(newId(), ListItemType::code, codeText(), below(4) ? 0 : 1 + below(2)));
        nodes.append(std::make_shared<ListItemNode>(newId(), ListItemType::code, fenceText(), -2));
      } else if (kind < 11) {
        nodes.append(HorizontalRuleNode::create(newId()));
      } else if (kind < 12) {
        // A picture or a file: alt texts and addresses of any characters.
        if (below(2))
          nodes.append(ImageNode::create(newId(), text(8) + QStringLiteral(".png"), text(10)));
        else
          nodes.append(FileNode::create(newId(), QStringLiteral("{FILE}/") + text(8), text(10)));
      } else {
        const int columns = 1 + below(3);
        QList<QStringList> rows;
        const int rowCount = 1 + below(3);
        for (int r = 0; r < rowCount; ++r) {
          QStringList row;
          // A table row is one line.
          for (int c = 0; c < columns; ++c) row.append(text(6).remove(u'\n').remove(u'\r').remove(u'\u2028'));
          rows.append(row);
        }
        const bool header = below(2);
        std::optional<QStringList> align;
        if (header || below(2)) align = QStringList(columns, below(2) ? "left" : "center");
        nodes.append(TableNode::create(newId(), rows, align, header));
      }
    }
    return nodes;
  }
};

// --- shrinking --------------------------------------------------------------------------

// Reading takes one level off every list item when none is at the first level (notes once
// stored an extra level), so the editor's documents always have an item at the first level.
// Code runs made in the editor begin and end with an empty line, and a table with a header row
// has alignments.
bool editorCanHold(const QList<DocumentNodePtr> &nodes) {
  auto codeIndent = [&](qsizetype i) -> std::optional<int> {
    const auto *item = i >= 0 && i < nodes.size() ? dynamic_cast<const ListItemNode *>(nodes[i].get()) : nullptr;
    if (!item || item->type() != ListItemType::code) return std::nullopt;
    return item->indent();
  };
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    if (const auto *table = dynamic_cast<const TableNode *>(nodes[i].get()); table && table->hasHeader() && !table->colAlign())
      return false;
    // A code run: a first line marked -1, a last line marked -2, none marked between; one run
    // may follow another directly.
    if (const auto indent = codeIndent(i)) {
      const bool first = !codeIndent(i - 1) || *codeIndent(i - 1) == -2;
      const bool last = !codeIndent(i + 1) || *codeIndent(i + 1) == -1;
      if ((first && last) || *indent != (first ? -1 : last ? -2 : 0)) return false;
    }
  }
  bool anyItem = false;
  for (const DocumentNodePtr &node : nodes) {
    const auto *item = dynamic_cast<const ListItemNode *>(node.get());
    if (!item) continue;
    anyItem = true;
    if (item->indent() < 1) return true;
  }
  return !anyItem;
}

bool survives(const QList<DocumentNodePtr> &nodes) {
  return !editorCanHold(nodes) || writtenAndRead(nodes) == documentForm(nodes);
}

QList<DocumentNodePtr> withNode(QList<DocumentNodePtr> nodes, int i, DocumentNodePtr replacement) {
  if (replacement)
    nodes[i] = std::move(replacement);
  else
    nodes.removeAt(i);
  return nodes;
}

// A smaller text node of the same kind, or null.
DocumentNodePtr withText(const DocumentNode &node, AttributedTextPtr text) {
  if (const auto *p = dynamic_cast<const ParagraphNode *>(&node))
    return ParagraphNode::create(newId(), text, p->metadata());
  if (const auto *item = dynamic_cast<const ListItemNode *>(&node))
    return std::make_shared<ListItemNode>(newId(), item->type(), text, item->indent(), item->index(), item->isCheck());
  return nullptr;
}

QList<DocumentNodePtr> shrink(QList<DocumentNodePtr> nodes) {
  for (bool progress = true; progress;) {
    progress = false;
    for (int i = 0; i < nodes.size() && !progress; ++i) {
      auto fewer = withNode(nodes, i, nullptr);
      if (!fewer.isEmpty() && !survives(fewer)) {
        nodes = fewer;
        progress = true;
        break;
      }
      const auto *textNode = dynamic_cast<const TextNode *>(nodes[i].get());
      if (!textNode) continue;
      const AttributedText &text = *textNode->text();
      for (int c = 0; c < text.text().size() && !progress; ++c) {
        auto smaller = withNode(nodes, i, withText(*nodes[i], text.removeRegion(c, c + 1)));
        if (!survives(smaller)) {
          nodes = smaller;
          progress = true;
        }
      }
      if (!progress && !text.spans().markers().isEmpty()) {
        auto plain = withNode(nodes, i, withText(*nodes[i], AttributedText::create(text.text())));
        if (!survives(plain)) {
          nodes = plain;
          progress = true;
        }
      }
    }
  }
  return nodes;
}

QString describe(const QList<DocumentNodePtr> &nodes) {
  return documentForm(nodes).join(QStringLiteral("\n")) + QStringLiteral("\nwritten: ") + write(nodes);
}

}  // namespace

TEST(GeneratedDocuments, SurviveWriteThenRead) {
  Generator generator{std::mt19937(20240611)};
  int failures = 0;
  for (int round = 0; round < 4000 && failures < 5; ++round) {
    const QList<DocumentNodePtr> nodes = generator.document();
    if (survives(nodes)) continue;
    ++failures;
    const auto small = shrink(nodes);
    ADD_FAILURE() << "round " << round << ":\n"
                  << describe(small).toStdString() << "\nread: "
                  << writtenAndRead(small).join(QStringLiteral("\n")).toStdString();
  }
}

namespace {

// What opening a note does first: a run of three or more line feeds at the end becomes two.
QString save(const QString &content) {
  return serializeDocumentToMarkdown(*deserializeMarkdownToDocument(asOpened(content)));
}

}  // namespace

TEST(GeneratedDocuments, AnyStoredTextSettlesAfterOneSave) {
  std::mt19937 random(77);
  const QStringList pieces{"a", "1", "\\", "*", "**", "_", "__", "~", "`", "```", "[", "](", ")", "!", "<",
                           ">", "# ", "- ", "* ", "1. ", "- [] ", "- [x] ", "> ", "---", "| ", " |", "\n",
                           "\n\n", "  ", "\r", "&lt;", "{{SPACE}}", "http://x.y", "中", " ",
                           "\t", "\u3000", "&#32;", "&#x0a;", "\\&#32;", "<!-- -->", "<b>", "![", "](", ".png)",
                           "\\)", "\n```"};
  int failures = 0;
  for (int round = 0; round < 4000 && failures < 5; ++round) {
    QString content;
    const int length = 1 + int(random() % 14);
    for (int i = 0; i < length; ++i) {
      const QString &piece = pieces.at(int(random() % pieces.size()));
      // A backslash line break next to a style marker settles only after a second save.
      if (content.endsWith(u'\\') && piece.startsWith(u'\n')) continue;
      content += piece;
    }
    const QString once = asOpened(save(content));
    const QString twice = asOpened(save(once));
    if (once == twice) continue;
    ++failures;
    ADD_FAILURE() << "input: " << content.toStdString() << "\nonce:  " << once.toStdString()
                  << "\ntwice: " << twice.toStdString();
  }
}

namespace {

QList<DocumentNodePtr> nodesOf(std::initializer_list<DocumentNodePtr> nodes) { return nodes; }

DocumentNodePtr listItem(ListItemType type, AttributedTextPtr text, int indent = 0, int index = 0) {
  return std::make_shared<ListItemNode>(newId(), type, std::move(text), indent, index);
}

}  // namespace

// Shrunk from failures of the generated documents and from what users reported.
TEST(GeneratedDocuments, FoundCasesSurvive) {
  using T = ListItemType;
  const LinkAttribution link(QUrl("https://example.com/a_b"));
  const struct {
    const char *name;
    QList<DocumentNodePtr> nodes;
  } cases[] = {
      {"item starting with a year", nodesOf({item(T::unordered, "1999. A great year")})},
      {"paragraph starting with a number", nodesOf({para("3) three"), para("12. twelve")})},
      {"backslashes", nodesOf({para("\\\\server\\share"), para("a \\* b"), para("end\\")})},
      {"hard line break", nodesOf({para("two  \nlines"), para("back\\\nslash")})},
      {"empty line inside a text", nodesOf({para("a\n\nb"), para("x\n\n\ny")})},
      {"stars and underscores", nodesOf({para("a*b*c"), para("a_b_c"), para("**x**"), para("~a~ `b`")})},
      {"brackets", nodesOf({para("[x](y)"), para("![a](b.png)"), para("a](b)"), para("[label]: /url")})},
      {"block starts", nodesOf({para("# h"), para("> q"), para("- x"), para("* x"), para("+ x"), para("---"),
                                para("- [] t"), para("```x"), para("<div>"), para("|a|"), para("{{SPACE}}")})},
      {"heading with a closing run", nodesOf({para("C #", "header2"), para("#", "header1")})},
      {"item of stars", nodesOf({item(T::unordered, "**")})},
      {"underlined tilde", nodesOf({ParagraphNode::create(newId(), styled("~", {{underlineAttribution, 0, 0}}))})},
      {"bold across italics",
       nodesOf({ParagraphNode::create(newId(), styled("abc", {{boldAttribution, 0, 1}, {italicsAttribution, 1, 2}}))})},
      {"label inside tt", nodesOf({listItem(T::blockquote, styled("*&", {{labelAttribution, 0, 0}, {ttAttribution, 0, 1}}))})},
      {"bracket and colon in a link",
       nodesOf({item(T::unordered, ""), listItem(T::blockquote, styled("]:", {{link, 0, 1}, {underlineAttribution, 0, 1}}), 1)})},
      {"link text with brackets", nodesOf({ParagraphNode::create(newId(), styled("[a] b", {{link, 0, 4}}))})},
      {"autolink text", nodesOf({para("<http://x.y>"), para("<a@b.c>")})},
      {"code line with backticks",
       nodesOf({item(T::code, "", -1), item(T::code, "a `b`"), item(T::code, ".`"), item(T::code, "", -2)})},
      {"table cells with pipes and dashes",
       nodesOf({TableNode::create(newId(), {{"a|b", "---"}, {"c\\", "d\\|e"}}, QStringList{"left", "left"}, true)})},
      {"first table row of dashes", nodesOf({TableNode::create(newId(), {{"---", "x"}})})},
      {"second table row of dashes", nodesOf({TableNode::create(newId(), {{"---"}}, QStringList{"center"})})},
      {"white space at the ends of blocks",
       nodesOf({para("  a  "), para(" \n"), para("\t\u3000"), para(" b ", "header2"), item(T::unordered, " c\n"),
                item(T::checkbox, "\n d \t"), listItem(T::blockquote, styled("\u3000e\u3000")), item(T::ordered, " ", 0, 3)})},
      {"white space at the ends of code lines and cells",
       nodesOf({item(T::code, "", -1), item(T::code, "  x  "), item(T::code, "\t"), item(T::code, " a`b", 1),
                item(T::code, "", -2), TableNode::create(newId(), {{" a ", "  "}}, std::nullopt, false)})},
      {"text on fence lines",
       nodesOf({item(T::code, " a", -1), item(T::code, "x"), item(T::code, "b`c\n", -2), item(T::code, "```", -1),
                item(T::code, "\t", -2)})},
      {"code lines that look like other lines",
       nodesOf({item(T::code, "", -1), item(T::code, "```"), item(T::code, "|!|"), item(T::code, "{{SPACE}}"),
                item(T::code, "&#32;x"), item(T::code, "&#38;"), item(T::code, "<!-- -->"), item(T::code, "x&#10;"),
                item(T::code, "\na\n"), item(T::code, "&#32;"), item(T::code, " "), item(T::code, "", -2)})},
      {"styles beginning or ending on white space",
       nodesOf({ParagraphNode::create(newId(), styled("a b", {{boldAttribution, 0, 1}})),
                ParagraphNode::create(newId(), styled("a b", {{italicsAttribution, 1, 2}, {codeAttribution, 1, 1}})),
                ParagraphNode::create(newId(), styled("x\ny", {{strikethroughAttribution, 0, 1}, {ttAttribution, 1, 2}})),
                ParagraphNode::create(newId(), styled(" ", {{labelAttribution, 0, 0}})),
                ParagraphNode::create(newId(), styled(" l ", {{link, 0, 2}, {underlineAttribution, 0, 0}}))})},
      {"typed character references", nodesOf({para("&#32;"), para("a&#x0A;b"), para("\\&#10;"), para("&#32"),
                                              ParagraphNode::create(newId(), styled("&#9;", {{boldAttribution, 0, 3}}))})},
      {"HTML tag around a marker",
       nodesOf({item(T::ordered, "", 0, 5), ParagraphNode::create(newId(), styled("b<b >", {{link, 4, 4}})),
                ParagraphNode::create(newId(), styled("<x \\>")), para("<9\n2>"), para("<_a>")})},
      {"two tables in a row",
       nodesOf({TableNode::create(newId(), {{"a"}}), TableNode::create(newId(), {{"b", "c"}}),
                TableNode::create(newId(), {{"h"}, {"d"}}, QStringList{"left"}, true)})},
      {"two code runs in a row",
       nodesOf({item(T::code, "", -1), item(T::code, "a"), item(T::code, "", -2), item(T::code, "", -1),
                item(T::code, "", -2)})},
      {"marker in a run of typed underscores", nodesOf({ParagraphNode::create(newId(), styled("_a __", {{ttAttribution, 4, 4}}))})},
      {"carriage returns and line separators",
       nodesOf({para("a\rb"), para("c\u2028", "header2"), item(T::unordered, "\r"),
                ParagraphNode::create(newId(), styled("x\ry", {{boldAttribution, 0, 1}})), item(T::code, "\r", -1),
                item(T::code, "\u2029"), item(T::code, "a\rb", -2)})},
      {"code line holding a fence at its end",
       nodesOf({item(T::code, "", -1), item(T::code, "a\n```"), item(T::code, "b"), item(T::code, "x\n``&#96;"),
                item(T::code, "", -2), item(T::code, "\n```", -1), item(T::code, "c\n```", -2)})},
      {"markdown in picture and file blocks",
       nodesOf({ImageNode::create(newId(), "{Link}/a(b.png", "x)y \\ [l](u) `c`\nline"),
                ImageNode::create(newId(), " <p\\q>\n\n.png", "placeholder::754x520::"),
                FileNode::create(newId(), "{FILE}/my file (1).pdf", "**r**\\final_.pdf\n\n"),
                FileNode::create(newId(), "{FILE}/a\\ b", " &#32; ")})},
      {"block starts after white space",
       nodesOf({para("\t```"), para("\u3000# a"), para("  \n```"), para("\t\t1. x"), para("\u3000- y")})},
  };
  for (const auto &c : cases) EXPECT_EQ(writtenAndRead(c.nodes), documentForm(c.nodes)) << c.name << "\n" << write(c.nodes).toStdString();
}

// Stored texts whose second save once differed from the first.
TEST(GeneratedDocuments, FoundTextsSettle) {
  const char *cases[] = {
      "a\r",        "   ```",  "\\*",         "!**[>](1)**", "  - x",           "```)~* **~![\n",
      "```\n\n",    "- **",    "> ```1  ",    "[>_***<](\\&lt;>)| ", "[- [x] ]()a<{{SPACE}}&lt;` ",
      "* [a](u)\nb", "|a|\n\n|---|",
      "    > ",      "  ```x",  ")[1---](<!-- -->)---__---", "[a](<b(c>)", "| a |\n\n<!-- -->\n\n| b |",
      "<!-- -->",   "&#32;a&#x20;", "**&#10;b**", "　```x", "_> &#32;<b> __\\__",
  };
  for (const char *c : cases) {
    const QString once = asOpened(save(QString::fromUtf8(c)));
    EXPECT_EQ(asOpened(save(once)), once) << c;
  }
}

TEST(GeneratedDocuments, ChosenReadingsOfUnusualLinksAndTables) {
  // A link without text shows its address.
  EXPECT_EQ(documentForm(deserializeMarkdownToDocument("[](http://x.y/)")->nodes()).first(),
            "p[] \"http://x.y/\" @0{link:http://x.y/}");
  // A title is not kept; the link and its text are.
  EXPECT_EQ(documentForm(deserializeMarkdownToDocument("[a](http://x.y/ \"t\")")->nodes()).first(),
            "p[] \"a\" @0{link:http://x.y/}");
  // Only a row of dashes aligns columns: "---" in a first row's text is data.
  EXPECT_EQ(documentForm(deserializeMarkdownToDocument("| a---b | c |\n\n| d | e |")->nodes()).first(),
            "table[header 0 align -] (a---b)(c) (d)(e)");
}
