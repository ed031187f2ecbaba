/*
 * Runs a table of texts through isLinesMarkdown and checks that the list of patterns behind it is
 * complete and valid.
 */
#include "utils/is_markdown.h"

#include <gtest/gtest.h>

using namespace isMarkdown;

TEST(IsMarkdown, Texts) {
  struct Case {
    QString text;
    bool markdown;
  };
  // A later part can make the whole text markdown. An empty line, a CR LF pair or a typed
  // backslash-n starts a new part, while a single line feed does not.
  const QList<Case> cases = {
      {"# Title", true},
      {"#tag", true},
      {"1. item", true},
      {u"1\u3002item"_qs, true},
      {"12. item", false},
      {"1.5 kg", true},
      {"- [ ] task", true},
      {"[x] done", true},
      {"[]", true},
      {u"\u3000[]"_qs, true},  // ECMAScript \s holds the ideographic space
      {u"\u300b引文"_qs, true},
      {"plain text\n\n* item", true},
      {"plain text\n* item", false},
      {"plain text\\n* item", true},  // typed backslash and n split like a break
      {"plain\r\n> q", true},
      {"---", true},
      {"--- x", true},
      {"", false},
      {"| a | b |", true},
      {"| a |\n", false},  // the row must end the part
      {"||", false},
      {"```js", true},
      {"``js", false},
      {"![pic](a.png) after", true},
      {"![pic]\n(a.png)", false},
      {"just words", false},
      {"text\n\nmore text", false},
  };
  for (const auto &c : cases) EXPECT_EQ(isLinesMarkdown(c.text), c.markdown) << c.text.toStdString();
  EXPECT_EQ(regLineList().size(), 9);
  // An invalid QRegularExpression matches nothing, so a typing error would otherwise just switch
  // its rule off.
  for (const auto &re : regLineList()) EXPECT_TRUE(re.isValid()) << re.pattern().toStdString();
}
