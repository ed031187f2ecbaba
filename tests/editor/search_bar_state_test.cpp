// The find-and-replace bar's state: matches ignoring case in the text nodes
// only, next and previous wrapping, the selected match replaced only while it
// is still the note's selection, stale matches never selected.
#include "editor/search_bar_state.h"
#include "page_fixture.h"

#include <QTest>

using find_in_note::Match;

// Drives a SearchBarNoteState over the open note of the page fixture. A test puts nodes in with
// useDocument, gives the query to searchOnchange, steps with next and previous, and reads back the
// matches, the index and the composer's selection. The bar and the tests share that selection, so
// moving it with select stands for a user selecting elsewhere. A replacement is followed by a
// search that reports through matchesChanged, and replace waits for that signal before the results
// are read. The search functions themselves are checked without a bar.
class SearchBarStateTest : public PageTest {
protected:
  void SetUp() override {
    PageTest::SetUp();
    // The delays are shared static state, so they are shortened before the bar exists and put back
    // to their defaults in TearDown for the tests that follow.
    SearchBarNoteState::delays() = {.research = 10};
    bar = std::make_unique<SearchBarNoteState>(em.get());
  }
  void TearDown() override {
    // The bar was built on the raw em pointer, so it has to go before the base fixture is torn
    // down.
    bar.reset();
    SearchBarNoteState::delays() = {};
    PageTest::TearDown();
  }
  std::optional<DocumentSelection> selection() const { return em->note().composer->selection(); }
  // The selection as "node:base-extent", "" for none.
  QString selected() const {
    const std::optional<DocumentSelection> s = selection();
    if (!s) return {};
    // Only the base's node id is printed: a selection across two nodes would read as if it lay in
    // the first one.
    return QStringLiteral("%1:%2-%3")
        .arg(s->base.nodeId)
        .arg(s->base.nodePosition.offset())
        .arg(s->extent.nodePosition.offset());
  }
  // Offsets count from 0 and the extent is exclusive; equal offsets give a caret.
  void select(const QString &id, int base, int extent) {
    em->note().composer->setSelection(DocumentSelection{{id, TextNodePosition(base)}, {id, TextNodePosition(extent)}});
  }
  // Presses "替换" and waits for the search that follows it.
  void replace() {
    // The spy is set up before the call, so a signal sent during replaceSearch itself is counted
    // too.
    QSignalSpy searched(bar.get(), &SearchBarNoteState::matchesChanged);
    bar->replaceSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return searched.count() > 0; }, 30000));
  }

  std::unique_ptr<SearchBarNoteState> bar;
};

TEST_F(SearchBarStateTest, MatchesIgnoreCaseStayInTheNodesOwnTextAndSkipBlocks) {
  struct Case {
    const char *name;
    QList<DocumentNodePtr> nodes;
    QString query;
    QList<Match> expected;
  };
  // A match is node id, start and exclusive end. In "aaaa" the search goes on at the end of the
  // last match, giving 0-2 and 2-4 but not 1-3. The "a" strings of the table and the image are not
  // found, and a query of blanks finds nothing even where the text holds two spaces in a row.
  const QList<Case> cases{
      {"mixed case", {para("p", "AB ab aB")}, "ab", {{"p", 0, 2}, {"p", 3, 5}, {"p", 6, 8}}},
      {"never overlapping", {para("p", "aaaa")}, "aa", {{"p", 0, 2}, {"p", 2, 4}}},
      {"document order",
       {para("p", "x a a"), std::make_shared<ListItemNode>("l", ListItemType::unordered, AttributedText::create("A")),
        para("q", "a")},
       "a",
       {{"p", 2, 3}, {"p", 4, 5}, {"l", 0, 1}, {"q", 0, 1}}},
      {"blocks are skipped",
       {para("p", "a"), TableNode::create("t", {{"a", "a"}}), ImageNode::create("i", "a.png", "a"),
        HorizontalRuleNode::create("r"), para("q", "a")},
       "a",
       {{"p", 0, 1}, {"q", 0, 1}}},
      {"letters outside ASCII", {para("p", "ÄBC äbc Straße")}, "äb", {{"p", 0, 2}, {"p", 4, 6}}},
      {"longer than every paragraph", {para("p", "ab"), para("q", "abc")}, "abcd", {}},
      {"spaces only", {para("p", "a  b   c")}, "  ", {}},
      {"no text nodes", {HorizontalRuleNode::create("r")}, "a", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    useDocument(c.nodes);
    const QList<Match> found = find_in_note::search(doc(), c.query);
    EXPECT_EQ(found, c.expected);
    // Both functions must agree on case and ranges, or a fresh match would be taken for a stale
    // one.
    for (const Match &m : found) EXPECT_TRUE(find_in_note::stillMatches(doc(), m, c.query));
  }
}

TEST_F(SearchBarStateTest, StaleMatchesAreRecognised) {
  useDocument({para("p", "one Two three")});
  // The text has 13 characters and "Two" fills offsets 4 to 6, so the range 11-14 below ends one
  // past the text.
  const Match two{"p", 4, 7};
  ASSERT_TRUE(find_in_note::stillMatches(doc(), two, "two"));
  EXPECT_FALSE(find_in_note::stillMatches(doc(), {"gone", 4, 7}, "two"));
  EXPECT_FALSE(find_in_note::stillMatches(doc(), {"p", 11, 14}, "two"));  // past the end
  EXPECT_FALSE(find_in_note::stillMatches(doc(), {"p", 4, 6}, "two"));    // not the query's length
  EXPECT_FALSE(find_in_note::stillMatches(doc(), two, "one"));
}

TEST_F(SearchBarStateTest, SearchSelectsTheFirstMatchAndNextPreviousWrap) {
  useDocument({para("p", "ab x ab"), para("q", "AB")});
  // The bars of an earlier selection close: they would stand over the match.
  TextPanelState &panels = attachPage().panels;
  panels.showSelect(QRectF(0, 0, 1, 20));
  panels.showLink(QRectF(0, 0, 1, 20), "https://example.com");
  bar->searchOnchange("ab");
  // The count covers the whole note: two matches in "p" and one in "q".
  EXPECT_EQ(bar->countText(), "共 3 处");
  EXPECT_EQ(selected(), "p:0-2");
  EXPECT_FALSE(panels.isShowSelect());
  EXPECT_FALSE(panels.isShowLink());
  // The search has already selected the first match, so the steps begin at the second and the
  // third step wraps from index 2 to 0.
  const QStringList forward{"p:5-7", "q:0-2", "p:0-2"};
  for (const QString &expected : forward) {
    bar->next();
    EXPECT_EQ(selected(), expected);
  }
  bar->previous();
  EXPECT_EQ(selected(), "q:0-2");
  EXPECT_EQ(bar->currentIndex(), 2);
  // The same text again (a caret move in the field) keeps the index and the selection.
  bar->searchOnchange("ab");
  EXPECT_EQ(bar->currentIndex(), 2);
  EXPECT_EQ(selected(), "q:0-2");
}

TEST_F(SearchBarStateTest, QueriesThatFindNothingLeaveTheSelection) {
  useDocument({para("p", "hello world")});
  select("p", 1, 3);
  // The first query is one character longer than the paragraph. With no matches, stepping either
  // way must leave the selection made by hand.
  for (const QString query : {"hello world!", "   ", ""}) {
    SCOPED_TRACE(query.toStdString());
    bar->searchOnchange(query);
    EXPECT_EQ(bar->countText(), "共 0 处");
    bar->next();
    bar->previous();
    EXPECT_EQ(selected(), "p:1-3");
  }
}

TEST_F(SearchBarStateTest, ReplaceChangesTheSelectedMatchThenSelectsTheFirstRemaining) {
  struct Case {
    const char *name;
    QString replacement;
    QString text;
    int count;
  };
  // The middle "a" is replaced. "xy" and the empty text leave two matches, while "ab" brings its
  // own "a" and leaves three.
  const QList<Case> cases{
      {"other text", "xy", "a b xy b a", 2},
      {"empty replacement deletes", "", "a b  b a", 2},
      {"replacement holding the query", "ab", "a b ab b a", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    useDocument({para("p", "a b a b a")});
    // A bar given the same query again keeps its index, so a new one is needed for the search to
    // start over.
    bar = std::make_unique<SearchBarNoteState>(em.get());
    bar->setReplacement(c.replacement);
    bar->searchOnchange("a");
    bar->next();
    ASSERT_EQ(selected(), "p:4-5");
    replace();
    EXPECT_EQ(text(0), c.text);
    EXPECT_EQ(int(bar->matches().size()), c.count);
    EXPECT_EQ(bar->currentIndex(), 0);
    EXPECT_EQ(selected(), "p:0-1");
  }
}

// The replacement takes the styles the whole match had, and only the new text.
TEST_F(SearchBarStateTest, ReplaceKeepsTheStylesOfTheReplacedText) {
  struct Case {
    const char *name;
    std::pair<int, int> bold;  // the bold range of "cat dog", both ends included
    bool newTextBold;
  };
  // "cat" fills offsets 0 to 2. Bold on only two of its letters does not carry over, nor does bold
  // on "dog".
  const QList<Case> cases{{"bold match", {0, 2}, true}, {"half bold match", {0, 1}, false}, {"plain match", {4, 6}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto p = para("p", "cat dog");
    std::static_pointer_cast<TextNode>(p)->text()->addAttribution(boldAttribution, {c.bold.first, c.bold.second});
    useDocument({p});
    bar = std::make_unique<SearchBarNoteState>(em.get());
    bar->setReplacement("mouse");
    bar->searchOnchange("cat");
    replace();
    ASSERT_EQ(text(0), "mouse dog");
    const auto *node = dynamic_cast<TextNode *>(doc().getNodeById("p").get());
    for (int o = 0; o < 5; ++o) EXPECT_EQ(node->text()->getAllAttributionsAt(o).contains(boldAttribution), c.newTextBold) << o;
    EXPECT_FALSE(node->text()->getAllAttributionsAt(5).contains(boldAttribution));
    // The styles for typing stay empty, so text typed next does not take on the replaced text's
    // bold.
    EXPECT_TRUE(em->note().composer->composerPreferences().styles().isEmpty());
  }
}

TEST_F(SearchBarStateTest, ReplaceActsOnlyOnTheMatchTheBarSelected) {
  struct Case {
    const char *name;
    std::function<void()> change;
  };
  const QList<Case> cases{
      {"text selected elsewhere", [this] { select("p", 2, 7); }},
      {"caret only", [this] { select("p", 4, 4); }},
      {"match edited since", [this] {
         // Deleting "c" and inserting "b" makes "cat bat". The selection is then put back on 4-7,
         // so only the changed text can stop the replacement.
         select("p", 4, 5);
         em->note().editContext->operations().deleteSelection();
         em->note().editContext->operations().insertPlainText("b");
         select("p", 4, 7);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    useDocument({para("p", "cat cat")});
    bar = std::make_unique<SearchBarNoteState>(em.get());
    bar->setReplacement("dog");
    bar->searchOnchange("cat");
    bar->next();
    c.change();
    // Read after the change, because the last case edits the text itself.
    const QString before = text(0);
    replace();
    EXPECT_EQ(text(0), before);
    EXPECT_EQ(bar->currentIndex(), 0);
  }
}

TEST_F(SearchBarStateTest, AStaleMatchIsNeverSelectedTheNoteIsSearchedAgain) {
  useDocument({para("p", "x"), para("q", "find find")});
  bar->searchOnchange("find");
  ASSERT_EQ(bar->matches().size(), 2);
  // The second match's range no longer fits its node.
  select("q", 4, 9);
  em->note().editContext->operations().deleteSelection();
  ASSERT_EQ(text(1), "find");
  // The second match was 5-9 but the node now has 4 characters. The new search runs inside next,
  // so its result is checked without waiting.
  bar->next();
  EXPECT_EQ(bar->matches().size(), 1);
  EXPECT_EQ(selected(), "q:0-4");
  // A node that is gone.
  em->note().editContext->operations().deleteNode("q");
  select("p", 0, 1);
  bar->next();
  EXPECT_TRUE(bar->matches().isEmpty());
  EXPECT_EQ(selected(), "p:0-1");
}
