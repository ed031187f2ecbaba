// What the parser and the store format make of odd and of ordinary input stays what it was:
// digests of the parse tree, of the document read and of the text written back, for a small
// version of every pathological shape and for generated notes. The table was taken from the
// reading as it stood before its fast paths; a faster reading must give the same.
#include <QtCore/QCryptographicHash>

#include "markdown/document.h"
#include "markdown/tree_dump.h"
#include "formatted_words.h"
#include "note_generator.h"
#include "pathological_shapes.h"
#include "serialization_test_util.h"

#include <gtest/gtest.h>

using namespace markdown;

namespace {

// Keeps the first 16 hex digits, 64 of SHA-1's 160 bits. This is short enough for a table, yet a
// change of one character in the dumped text still shows.
QString digest(const QString &text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// "tree read written" digests of one input.
QString digests(const QString &input, bool tree) {
  // The result has three fields with a tree and two without, so an entry in the expected table
  // must match its case's tree flag. Fields are parted by one space, and the place of a differing
  // field tells which stage changed: parsing, reading or writing.
  QString out;
  if (tree) {
    Document document;
    // The whole input goes in as a single line and is not split at line feeds. Inline parsing
    // works on the nodes in place, so it has to run before the dump for the digest to cover
    // emphasis, links and the like.
    NodeList nodes = document.parseLines({input});
    parseInlineContent(nodes);
    out += digest(dumpTree(nodes)) + u' ';
  }
  // The dump and the written text come from the same read document. If the last digest alone
  // differs, the dump saw no change and the writer is the first place to look.
  const auto doc = deserializeMarkdownToDocument(input);
  return out + digest(dumpDocument(*doc)) + u' ' + digest(serializeDocumentToMarkdown(*doc));
}

// The name is both the key into the expected table and the label of a failure, so renaming a case
// means renaming its entry too.
struct Case {
  QString name;
  QString input;
  bool tree;
};

QList<Case> cases() {
  QList<Case> list;
  // Only the parser shapes ask for the tree digest. The "line " and "note " prefixes keep the two
  // groups apart in one map even where both hold a shape of the same name; "nested stars" from
  // this group is looked up as "line nested stars".
  for (const pathological::Shape &shape : pathological::parserShapes())
    list.append({QStringLiteral("line ") + QLatin1String(shape.name), shape.make(3000), true});
  for (const pathological::Shape &shape : pathological::noteShapes())
    list.append({QStringLiteral("note ") + QLatin1String(shape.name), shape.make(3000), false});
  // The generators have to give the same text for the same size on every run, since nothing but a
  // digest of the result is stored. Changing the size, like changing the 3000 given to the shapes,
  // makes the stored digests void.
  list.append({QStringLiteral("prose note"), generateProseNote(64 * 1024), false});
  list.append({QStringLiteral("dense note"), generateNote(64 * 1024), false});
  QString paragraphs;
  // Numbers run from 0 to 299, so no two paragraphs are equal, and each ends with an empty line
  // that parts it from the next. The wording is part of the digested input: editing it changes the
  // expected values.
  for (int i = 0; i < 300; ++i)
    paragraphs += QStringLiteral("第 %1 段：some words of a paragraph with **bold** text and more words.\n\n").arg(i);
  list.append({QStringLiteral("numbered paragraphs"), paragraphs, false});
  return list;
}

// name -> digests, as the reading gave them before its fast paths.
const QMap<QString, QString> &expected() {
  // Built once, on the first call, and then shared by reference. Digests can agree in one field
  // and differ in another: "line reference label" and "line reference brackets" share their tree
  // digest but not the two after it.
  static const QMap<QString, QString> table = {
      {"line nested stars", "97c9b128930b8196 31c5c5eb0ae4562c 90b46a790e6b9b29"},
      {"line nested brackets", "4cb2d0487104b1ca 9523d811d8b2b67c cff9e25e06c02b3e"},
      {"line open brackets", "c74dd9a32a9d6fee b9472778e85b795e a89495165de57d4f"},
      {"line open images", "d7e1aeefb30fece3 0c369e7642450d9a 75cb7d9120fa6938"},
      {"line brackets over runs", "a344501656553482 fbe3e89d31a01c80 3443281f94998ebf"},
      {"line star words", "02dc02d476919f84 d4a576306f730785 9d15cc45d769c9fc"},
      {"line intra-word runs", "79023fde896821e4 bdeb39041c9e8c43 8f950f0373e61331"},
      {"line pairs", "445d5e84bd1b98fc 048d21bb049a45f5 1f0cf4447ee2257b"},
      {"line one long word", "87a9786a7d22724a 588fd0115f737542 307a40e2f7d7fdd7"},
      {"line spaces", "8d1990b8b7250e21 b058b6ca97422d52 ec6ca716bd04ba35"},
      {"line words", "90f07ca02e1ecd31 dfdac80fd9b35625 80dd7fbeae1d5440"},
      {"line open tags", "d4fe32984d56b683 63c7598f645d1c30 3c95111efe2377a7"},
      {"line open autolinks", "c113073f26c80a3c bfda50323221ff1b 7407f988bdcea961"},
      {"line open links", "26ac884c72056e4d dabe24e91f2ae19d bdd4f4d445028bc4"},
      {"line open bracketed links", "bfa6f259c1703bfb 3d36aa6dfef6703c 5f76bf10d2933e19"},
      {"line open titles", "2ac5e173b256130c d14462ad2c57d48d 64967a9776a0989f"},
      {"line backticks", "73cce52020ecb2bd fd6e3667b8b32e5a 48906464ced17908"},
      {"line entities", "d16e6fb189ef6122 393eb0ff9fcb9ab7 b693b59f834d90c0"},
      {"line backslashes", "2acd7a8342166844 3f3400bd7e2be667 b23dda2115d6a4e5"},
      {"line quotes", "2367e112a11ee147 8682c1dcd4fdbfc5 bdd8b30cb458c002"},
      {"line bullets", "b3a2bc778431ca13 f08a9feb3c885fbe fe29926147a35bc0"},
      {"line checkboxes", "6738b9747c1575f3 2d4c100b136f89de 24c6286f4c7cf2e7"},
      {"line ordered", "66c69e8eb605bfed 4fdea1d73bfbfd92 64ae44aa36ea0023"},
      {"line hashes", "0f96365ddf0e4514 176a05bfefbfb319 029b160b3c93e1a9"},
      {"line heading of hashes", "e50691b7e3a69607 5621a66434c45737 9e1d838e8827e4dc"},
      {"line rule", "43f12035b7803bf0 29573506d8411ce2 dc65581c38161517"},
      {"line reference label", "20b40ff2624a56b6 5857498a02b8b4e0 9f7dc29d19981f37"},
      {"line reference brackets", "20b40ff2624a56b6 176bc996a92302c5 9c455345c239a9f1"},
      {"line html block", "c120d869413645d4 642a93c20f6ff15a 8fcf626ac259bd70"},
      {"line other tag", "67c1ea06429accdb 7b1d9a01b8bec152 330b222378474134"},
      {"note linked lines in one chunk", "7a9d11705df7e8f2 fd51a6f73567396a"},
      {"note letter and star", "c20f777b30e4f278 022f276ee0d0461e"},
      {"note autolinks", "a02970cc7d33eb81 09e1f43f737e93a6"},
      {"note bold words", "ffaf8892e250e487 5ea9c1d634f0a230"},
      {"note nested emphasis", "87f53bdc31714bc5 eaa9a0e2cf260921"},
      {"note links to one address", "6ed6a6e7ee8ff13d 088cff1b21a9d899"},
      {"note styles side by side", "c7bb86bd1cdbf9cd 64b1834214e2fcc6"},
      {"note paragraphs", "3076eb7973010a07 8dae99c4459b1833"},
      {"note list items", "87b40f27d6c39447 7d5a5f4588e48c04"},
      {"note table rows", "ee9936529813abaa 8f5c6e7552cce89d"},
      {"note code run", "1193342c12c38091 ad779b0837b905e7"},
      {"note fences", "2bd1d3f5d174fad0 a6e8d1464603a241"},
      {"note backslashes", "cb1fa28100b3e676 5ff3a49bd5139e6a"},
      {"note angle brackets", "511a6a5faa65030e a4f0f2f830bf1a9a"},
      {"note white space references", "841a6c766d437f4f bde97d9f95fff3aa"},
      {"note indented code lines", "06b0fd0ff72e83cb f6bad5e10258201f"},
      {"prose note", "97868f78209d6d80 3cc7c5f303bdc25f"},
      {"dense note", "10d4905692960ab3 7bb12e1711cfcda3"},
      {"numbered paragraphs", "ffb645680581fec9 16d0f4172f618d3e"},
  };
  return table;
}

}  // namespace

TEST(MarkdownReadingDigests, EveryShapeReadsAndWritesAsBefore) {
  // Each actual result is collected as a ready table row, indentation and trailing comma included,
  // so that after an intended change the printed rows can replace the old ones as they are.
  QStringList table;
  for (const Case &c : cases()) {
    const QString actual = digests(c.input, c.tree);
    table.append(QStringLiteral("      {\"%1\", \"%2\"},").arg(c.name, actual));
    // A name with no entry yields an empty string from value(), so a newly added case fails until
    // its row is in the table. The check does not stop the loop, so one run reports every case
    // that differs.
    EXPECT_EQ(actual, expected().value(c.name)) << c.name.toStdString();
  }
  if (testing::Test::HasFailure()) std::cout << "actual:\n" << table.join(u'\n').toStdString() << '\n';
}

// The attributed text's operations on many formatted words (the growth benchmark's text, at a
// test size): the text and the markers they give, as digests taken before their fast paths.
TEST(AttributedTextDigests, OperationsOnFormattedWordsGiveWhatTheyGave) {
  // The spans are digested along with the text, because an operation can leave the characters
  // right and still shift or split the formatting.
  auto described = [](const AttributedText &t) { return t.text() + u'|' + t.spans().toString(); };
  auto spanList = [](const QList<AttributionSpan> &spans) {
    QString out;
    for (const AttributionSpan &span : spans) out += span.toString() + u';';
    return out;
  };
  // Index of the last character, since ranges include both ends: {0, last(t)} is the whole text.
  auto last = [](const AttributedText &t) { return int(t.text().size()) - 1; };
  // Each operation takes the text by mutable reference because adding and clearing attributions
  // work in place, while copying, inserting, removing and appending return a new text that is
  // described instead.
  const struct {
    const char *name;
    std::function<QString(AttributedText &)> run;
    const char *expected;
  } operations[] = {
      {"add over all",
       [&](AttributedText &t) {
         t.addAttribution(italicsAttribution, {0, last(t)});
         return described(t);
       },
       "00c5d786cf81a608"},
      {"copy middle", [&](AttributedText &t) { return described(*t.copyText(3, last(t) - 2)); }, "6d1aaa25c248c0d2"},
      {"insert",
       [&](AttributedText &t) { return described(*t.insertString("xy", (last(t) + 1) / 2, {boldAttribution})); },
       "68a23e02d30a125b"},
      {"insert in a word", [&](AttributedText &t) { return described(*t.insertString("xy", 9)); }, "c7dbe1e18ad19abf"},
      {"remove region", [&](AttributedText &t) { return described(*t.removeRegion(2, (last(t) + 1) / 2)); },
       "069e1d132798cc52"},
      {"append", [&](AttributedText &t) { return described(*t.copyAndAppend(t)); }, "7b8eaeb2c2656bb1"},
      {"visit",
       [](AttributedText &t) {
         // Records the index and the attribution set of every visit in the order they come, so a
         // missing, extra or reordered visit changes the digest. The kind of event is not
         // recorded.
         QString out;
         t.visitAttributions([&out](const AttributedText &, int index, const AttributionSet &set,
                                    AttributionVisitEvent) { out += QString::number(index) + set.toString(); });
         return out;
       },
       "d051ba40b1e01793"},
      {"spans in range",
       [&](AttributedText &t) {
         // Leaves out the first five and the last four characters, so the range touches neither
         // end of the text.
         return spanList(t.getAttributionSpansInRange([](const Attribution &) { return true; }, {5, last(t) - 4}));
       },
       "6981b1a07282aa1b"},
      {"clear",
       [&](AttributedText &t) {
         // The first four and the last three characters keep their formatting, which puts both
         // edges of the cleared range inside the text.
         t.clearAttributions({4, last(t) - 3});
         return described(t);
       },
       "bd957458a0e0dc63"},
      {"to markdown", [](AttributedText &t) { return markdown::toMarkdown(t); }, "3522834649c3a882"},
  };
  QStringList table;
  for (const auto &op : operations) {
    // Every operation gets a fresh text. With a shared one, "add over all" would leave its italics
    // behind and each later digest would depend on the order of the table.
    const AttributedTextPtr text = manyFormattedWords(200);
    const QString actual = digest(op.run(*text));
    table.append(QStringLiteral("%1: %2").arg(QLatin1String(op.name), actual));
    EXPECT_EQ(actual, QLatin1String(op.expected)) << op.name;
  }
  if (testing::Test::HasFailure()) std::cout << "actual:\n" << table.join(u'\n').toStdString() << '\n';
}
