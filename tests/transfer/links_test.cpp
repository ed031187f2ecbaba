// The archive names of notes and the rewriting of links on export and import.
#include "transfer/export_links.h"
#include "transfer/import_walk.h"

#include <gtest/gtest.h>

using namespace transfer;

// exportName joins the cleaned title, "-" and the id; ext is left out of the result. Slashes,
// backslashes and control characters each become one "-", while dots stay, so "../.." gives
// "..-..". In the last case the final \r becomes "-" and the separator adds another:
// "tab-line-end--n".
TEST(ExportNames, StayOnePathSegmentAndFitTheFileSystem) {
  struct Case {
    QString title, id, ext, name;
  } cases[] = {
      {"Plan", "p1", "md", "Plan-p1"},
      {"a/b", "x", "md", "a-b-x"},
      {"a\\b", "x", "md", "a-b-x"},
      {"", "e1", "txt", "-e1"},
      {"../..", "d", "md", "..-..-d"},
      {QStringLiteral("a") + QChar(0) + "b", "n", "md", "a-b-n"},
      {QStringLiteral("a") + QChar(1) + "b" + QChar(0x1f) + "c" + QChar(0x7f), "n", "md", "a-b-c--n"},
      {QStringLiteral("tab\tline\nend\r"), "n", "md", "tab-line-end--n"},
  };
  for (const Case &c : cases) EXPECT_EQ(exportName(c.title, c.id, c.ext), c.name) << c.title.toStdString();

  // A long title is cut in whole characters; "-" + id + "." + ext stays.
  const QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // The units take 1, 3 and 4 bytes in UTF-8. "-", the 36-character id and ".md" use 40 of the 255
  // bytes, leaving 215 for the title: 215 times "a", 71 times "题" (213 bytes) or 53 times "😀" (212
  // bytes).
  for (const QString &unit : {QStringLiteral("a"), QStringLiteral("题"), QStringLiteral("😀")}) {
    const QString name = exportName(unit.repeated(300), id, "md");
    EXPECT_LE((name + ".md").toUtf8().size(), 255);
    // With the upper bound above, this proves the cut is no shorter than needed: one more unit
    // would pass 255 bytes.
    EXPECT_GT((name + ".md").toUtf8().size(), 255 - unit.toUtf8().size());
    EXPECT_TRUE(name.endsWith("-" + id));
    EXPECT_TRUE(name.chopped(id.size() + 1).startsWith(unit));
    // "😀" is two QChars, so an odd length here would mean a surrogate pair was split.
    EXPECT_EQ(name.chopped(id.size() + 1).size() % unit.size(), 0);
  }
}

TEST(ExportLinks, RewriteStoredFilesAndNoteLinks) {
  // Only gone.png counts as missing. The stored names "../db.json" and "" pass this check, so
  // their links stay because of the names themselves.
  const auto exists = [](const QString &name) { return name != "gone.png"; };
  struct Case {
    const char *what;
    QString content, ext, expected;
    QStringList copied;
  } cases[] = {
      {"picture with size and address", "![p::300x200::]({FILE}/x.png||1234||https://h/u/x.png)\n\n", "md",
       "![p::300x200::](T-t/x.png)\n\n", {"x.png"}},
      {"file link gains no mark", "[report]({FILE}/y.pdf)", "md", "[report](T-t/y.pdf)", {"y.pdf"}},
      {"picture kind by lower-cased extension", "[s]({FILE}/s.JPG)", "md", "![s](T-t/s.JPG)", {"s.JPG"}},
      {"slashes of the text", "![a/b\\c]({FILE}/x.png)", "md", "![a-b-c](T-t/x.png)", {"x.png"}},
      {"escaped brackets and marks of the text", "![photo \\[1\\] \\_a\\\\b\\]]({FILE}/x.png)", "md",
       "![photo \\[1\\] \\_a\\\\b\\]](T-t/x.png)", {"x.png"}},
      {"missing file stays", "![m]({FILE}/gone.png)", "md", "![m]({FILE}/gone.png)", {}},
      {"unsafe stored name stays", "![m]({FILE}/../db.json)", "md", "![m]({FILE}/../db.json)", {}},
      {"empty stored name stays", "![m]({FILE}/)", "md", "![m]({FILE}/)", {}},
      {"web links stay", "![w]({Link}/https://x/y.png) [site](https://x)", "md",
       "![w]({Link}/https://x/y.png) [site](https://x)", {}},
      {"note link as md", "[Week 1](korvane://w1)", "md", "[Week 1](<Week 1-w1.md>)", {}},
      {"note link as txt", "[Week 1](korvane://w1)", "txt", "[Week 1](<Week 1-w1.txt>)", {}},
      {"two links on a line, each its own", "[a]({FILE}/a.pdf) and [b](korvane://b2) ![c]({FILE}/c.gif)", "md",
       "[a](T-t/a.pdf) and [b](b-b2.md) ![c](T-t/c.gif)", {"a.pdf", "c.gif"}},
      {"one file twice is copied once", "![a]({FILE}/x.png)\n\n![a]({FILE}/x.png)", "md",
       "![a](T-t/x.png)\n\n![a](T-t/x.png)", {"x.png"}},
  };
  for (const Case &c : cases) {
    const ExportedText out = rewriteExportLinks(c.content, "T-t", c.ext, exists);
    EXPECT_EQ(out.content, c.expected) << c.what;
    // Stored names come in order of first use, without repeats.
    EXPECT_EQ(out.storedNames, c.copied) << c.what;
  }
  // fileLinks also counts a link whose file is missing, although that link stays as it was and
  // names nothing to copy.
  EXPECT_EQ(rewriteExportLinks("![m]({FILE}/gone.png)", "T-t", "md", exists).fileLinks, 1);
}

// A rewritten link gains "!" and a blank line after it even in the middle of a line, which is why
// " here" ends up in a paragraph of its own.
TEST(ImportLinks, RewriteTheLinksThatNameTheResource) {
  const QString target = "{FILE}/r.png";
  struct Case {
    const char *what;
    QString content, expected;
  } cases[] = {
      {"plain form", "see ![x](a/pic.png) here", "see ![x]({FILE}/r.png)\n\n here"},
      {"encoded form", "![x](my%20dir/pic.png)", "![x]({FILE}/r.png)\n\n"},
      {"every kind gets the mark", "[doc](a/pic.png)", "![doc]({FILE}/r.png)\n\n"},
      {"only the matching link of a line", "[k](b/k.png) [x](a/pic.png)", "[k](b/k.png) ![x]({FILE}/r.png)\n\n"},
      {"no link to it", "![y](b/pic.png)", "![y](b/pic.png)"},
  };
  for (const Case &c : cases) {
    // The paths are chosen by the text of the case's label, so renaming "encoded form" would make
    // that case look for the wrong resource.
    const QString plain = QString(c.what) == QLatin1String("encoded form") ? "my dir/pic.png" : "a/pic.png";
    const QString encoded = QString(c.what) == QLatin1String("encoded form") ? encodedResourcePath("my dir", "pic.png")
                                                                              : encodedResourcePath("a", "pic.png");
    EXPECT_EQ(rewriteResourceLinks(c.content, plain, encoded, target), c.expected) << c.what;
  }
  // Each UTF-8 byte outside ASCII is percent-encoded, a space becomes %20, and the slash between
  // folder and file stays.
  EXPECT_EQ(encodedResourcePath("图 片", "a(1)!~*'.png"), "%E5%9B%BE%20%E7%89%87/a(1)!~*'.png");
}
