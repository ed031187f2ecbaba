// The AI assistant without widgets: the question paragraph, the question and
// answer texts, and whole exchanges with the loopback service (answers,
// failures, the busy state, the account check, the note that asked).
#include "dataMachine/machine_testing.h"
#include "base/focus_node.h"
#include "dataMachine/note_services.h"
#include "editor/ai_assistant.h"
#include "page_fixture.h"
#include "support/fake_service.h"
#include "web/text_gen_client.h"

#include <QSignalSpy>

namespace {
using Fault = FakeService::Fault;

// A node of a table row: "-" a horizontal rule, "*x" a list item, else a paragraph.
DocumentNodePtr nodeOf(const QString &spec, int i) {
  const QString id = QStringLiteral("p%1").arg(i);
  if (spec == "-") return HorizontalRuleNode::create(id);
  if (spec.startsWith(u'*'))
    return std::make_shared<ListItemNode>(id, ListItemType::unordered, AttributedText::create(spec.mid(1)));
  return ParagraphNode::create(id, AttributedText::create(spec));
}

class AiTest : public PageTest {
protected:
  void SetUp() override {
    PageTest::SetUp();
    AiAssistant::delays() = {.focus = 5, .reInit = 10};
    ASSERT_TRUE(fake.listen());
    Deployment d;
    d.setSiteUrl(fake.url());
    d.setAiUrl(fake.url());
    d.setAiApiKey(FakeService::aiKey());
    d.setBlockedPhrases({QStringLiteral("禁词"), QStringLiteral("坏")});
    NoteServices::of(*machine).setDeployment(d);
    ai = std::make_unique<AiAssistant>(machine.get(), em.get(), autosave.get());
    QObject::connect(ai.get(), &AiAssistant::error, [this](const QString &t) { errors << t; });
    QObject::connect(ai.get(), &AiAssistant::warning, [this](const QString &t) { warnings << t; });
  }
  void TearDown() override {
    ai.reset();
    AiAssistant::delays() = {};
    PageTest::TearDown();
  }
  void signIn() {
    bool done = false;
    NoteServices::of(*machine).account().loginApi(QStringLiteral("13800000000"), FakeService::code(), [&](const QVariantMap &) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_FALSE(NoteServices::of(*machine).account().userInfo().value("phone").toString().isEmpty());
  }
  // Opens the box, types the question and submits it; waits for the answer.
  void ask(const QString &question) {
    if (!ai->isOpen()) ai->openAi(true);
    ai->field().setText(question);
    ai->submit();
    ASSERT_TRUE(waitFor([&] { return !ai->isBusy(); }, 30000));
  }
  QStringList texts() {
    QStringList out;
    for (int i = 0; i < doc().nodeCount(); ++i) out << text(i);
    return out;
  }

  OJson sent(int i) {
    return OJson::parse(fake.requestsTo(TextGenClient::path()).at(i).body.toStdString())["input"]["messages"];
  }

  FakeService fake;
  std::unique_ptr<AiAssistant> ai;
  QStringList errors, warnings;
};
}  // namespace

TEST(AiTexts, QuestionAnswerAndQuota) {
  EXPECT_EQ(AiAssistant::cleanQuestion("第一行\n第二\n行", {}), "第一行第二行");
  EXPECT_EQ(AiAssistant::cleanQuestion("说禁词和坏事，禁词", {"禁词", "坏"}), "说****和****事，****");
  EXPECT_EQ(AiAssistant::cleanQuestion("\n\n", {"x"}), "");
  struct Case {
    QString answer;
    QStringList lines;
  } cases[] = {
      {"a\n\nb", {"a", "", "b"}},      // real line feeds: an empty line between
      {"a\\n\\nb", {"a", "b"}},        // the four characters are one line feed
      {"a\\nb", {"a\\nb"}},            // a single escaped one stays
      {"x", {"x"}},
  };
  for (const Case &c : cases) EXPECT_EQ(AiAssistant::answerLines(c.answer), c.lines) << c.answer.toStdString();
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  NoteServices::of(m).assistant().setWordBytes(12345, 1000000);
  EXPECT_EQ(AiAssistant::quotaText(NoteServices::of(m).assistant().wordBytes(), NoteServices::of(m).assistant().totalWordBytes()), "已用0.62/50万字每月");
}

TEST_F(AiTest, QuestionParagraphFollowsTheEndOfTheDocument) {
  const QString q = "你: 问";
  struct Case {
    QStringList doc, after;
    int question;  // index of the question paragraph, -1: nothing placed
  } cases[] = {
      {{"a"}, {"a", q}, 1},
      {{""}, {q}, 0},
      {{"a", ""}, {"a", q}, 1},
      {{"a", "", ""}, {"a", q, ""}, 1},              // the second-to-last empty paragraph
      {{"", ""}, {q, ""}, 0},
      {{"a", "\n", ""}, {"a", q, ""}, 1},            // a line feed alone counts as empty
      {{"-", ""}, {"<block>", "", q}, 2},            // after a block the empty last one stays
      {{"a", "-"}, {"a", "<block>"}, -1},            // the last block is no text block
      {{"*x"}, {"x", q}, 1},
      {{"*"}, {q}, 0},                    // an empty list item takes the question
  };
  for (const Case &c : cases) {
    QList<DocumentNodePtr> nodes;
    for (int i = 0; i < c.doc.size(); ++i) nodes << nodeOf(c.doc[i], i);
    useDocument(nodes);
    const QString id = AiAssistant::placeQuestion(*em->note().editContext, QStringLiteral("问"));
    const std::string where = c.doc.join('|').toStdString();
    EXPECT_EQ(texts(), c.after) << where;
    EXPECT_EQ(id.isEmpty() ? -1 : doc().getNodeIndexById(id), c.question) << where;
  }
}

TEST_F(AiTest, AnswerIsInsertedBelowTheQuestionAndTheConversationGrows) {
  signIn();
  FakePage &page = attachPage();
  page.height = 10;  // the board never asks for growth itself
  useDocument({nodeOf("开头", 0), nodeOf("", 1), nodeOf("", 2)});
  const int height = first->height;
  QSignalSpy focus(ai->focusNode(), &FocusNode::focusRequested);
  ai->openAi(true);
  EXPECT_TRUE(ai->isOpen());
  ASSERT_TRUE(waitFor([&] { return focus.count() == 1; }));
  fake.setAiAnswer("甲\n\n乙");
  ai->field().setText("你好\n吗");
  ai->submit();
  EXPECT_TRUE(ai->isBusy());
  EXPECT_EQ(ai->field().text(), AiAssistant::busyText());
  ai->submit();  // pressed again while busy: nothing is sent
  ASSERT_TRUE(waitFor([&] { return !ai->isBusy(); }, 30000));
  EXPECT_EQ(fake.requestsTo(TextGenClient::path()).size(), 1);
  EXPECT_EQ(sent(0), (OJson::array({{{"role", "system"}, {"content", "你是一个AI助理"}},
                                    {{"role", "user"}, {"content", "你好吗"}}})));
  EXPECT_EQ(ai->field().text(), "");
  // The lines sit between the question and the empty last paragraph.
  EXPECT_EQ(texts().mid(0, 6), (QStringList{"开头", "你: 你好吗", "Ai: 甲", "", "乙", ""}));
  // Three lines: 120 higher, written, then sent.
  ASSERT_TRUE(waitFor([&] { return first->height == height + 120; }));
  EXPECT_EQ(stored(first->id).value("height", 0), height + 120);
  // Read back from the saved markdown: the marks became bold text.
  ASSERT_TRUE(waitFor([&] { return storedContent(first->id).contains("**Ai:** 甲"); }));
  EXPECT_TRUE(storedContent(first->id).contains("**你:** 你好吗"));
  EXPECT_EQ(first->messages.size(), 3u);

  // The second question carries the whole conversation; the counts follow the answer.
  ask("再问");
  ASSERT_EQ(sent(1).size(), 4u);
  EXPECT_EQ(sent(1)[2]["content"], "甲\n\n乙");
  ASSERT_TRUE(waitFor([&] { return fake.wordBytes() > 0 && NoteServices::of(*machine).assistant().wordBytes() != "0.00"; }));
  EXPECT_TRUE(errors.isEmpty()) << errors.join(';').toStdString();
}

TEST_F(AiTest, FailedAnswersLeaveTheQuestionAndTheConversation) {
  signIn();
  struct Case {
    const char *what;
    FakeService::Reply reply;
    QString toast;  // "" any text
  } cases[] = {
      {"401", {Fault::none, 401, R"({"message":"bad key"})"}, ""},
      {"500", {Fault::none, 500, "{}"}, ""},
      {"html", {Fault::html, 200, ""}, ""},
      {"cut body", {Fault::cutBody, 200, R"({"output":{"choices":[)"}, ""},
      {"no choices", {Fault::none, 200, R"({"output":{"choices":[]},"usage":{}})"}, ""},
      {"empty content",
       {Fault::none, 200, R"({"output":{"choices":[{"message":{"role":"assistant","content":""}}]},"usage":{}})"},
       TextGenClient::noAnswer()},
      {"no content",
       {Fault::none, 200, R"({"output":{"choices":[{"message":{"role":"assistant"}}]},"usage":{}})"},
       TextGenClient::noAnswer()},
  };
  for (const Case &c : cases) {
    useDocument({nodeOf("a", 0)});
    const OJson before = first->messages;
    errors.clear();
    fake.script(TextGenClient::path(), c.reply);
    ask("问题");
    EXPECT_EQ(texts(), (QStringList{"a", "你: 问题"})) << c.what;
    EXPECT_EQ(first->messages, before) << c.what;
    EXPECT_EQ(ai->field().text(), "") << c.what;
    ASSERT_FALSE(errors.isEmpty()) << c.what;
    EXPECT_FALSE(errors.first().isEmpty()) << c.what;
    if (!c.toast.isEmpty()) {
      EXPECT_EQ(errors.first(), c.toast) << c.what;
    }
  }
}

TEST_F(AiTest, OpeningNeedsAnAccountClosingDoesNot) {
  ai->openAi(true);
  EXPECT_FALSE(ai->isOpen());
  EXPECT_EQ(warnings, QStringList{AiAssistant::noAccountText()});
  EXPECT_TRUE(fake.requestsTo("/api/gpt/ask").isEmpty());

  signIn();
  fake.setWordBytes(12345, 1000000);
  ai->openAi(true);
  ASSERT_TRUE(ai->isOpen());
  ASSERT_TRUE(waitFor([&] { return NoteServices::of(*machine).assistant().wordBytes() == "0.62"; }));
  // A sign-out keeps the account text; the word count then fails with the service's message.
  NoteServices::of(*machine).account().setToken(QString());
  ai->openAi(false);
  EXPECT_FALSE(ai->isOpen());
  EXPECT_EQ(warnings.size(), 1);
  ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
  EXPECT_EQ(NoteServices::of(*machine).assistant().wordBytes(), "0.62");  // the shown counts keep their values
}

TEST_F(AiTest, SubmitDoesNothingAfterABlockOrForAnEmptyQuestion) {
  signIn();
  ai->openAi(true);
  useDocument({nodeOf("a", 0), nodeOf("-", 1)});
  ai->field().setText("问");
  ai->submit();
  ai->field().setText("\n\n");
  useDocument({nodeOf("a", 0)});
  ai->submit();
  EXPECT_FALSE(ai->isBusy());
  EXPECT_EQ(texts(), QStringList{"a"});
  EXPECT_TRUE(fake.requestsTo(TextGenClient::path()).isEmpty());
}

TEST_F(AiTest, AnswerGoesToTheNoteThatAsked) {
  signIn();
  useDocument({nodeOf("a", 0)});
  const QString askingId = first->id;
  const QString otherId = askingId == "n1" ? QStringLiteral("n2") : QStringLiteral("n1");
  fake.setAiAnswer("答");
  ai->openAi(true);
  ai->field().setText("问");
  ai->submit();
  // Another note opens before the answer comes: the box closes.
  em->setIsInit(true);
  em->reInit(machine->getEntityDetailById(otherId));
  EXPECT_FALSE(ai->isOpen());
  EXPECT_FALSE(ai->isBusy());
  const QString otherBefore = storedContent(otherId);
  ASSERT_TRUE(waitFor([&] { return storedContent(askingId).contains("答"); }, 30000));
  EXPECT_TRUE(storedContent(askingId).startsWith("a\n\n**你:** 问"));
  EXPECT_TRUE(storedContent(askingId).contains("**Ai:** 答"));
  EXPECT_EQ(storedContent(otherId), otherBefore);
  EXPECT_EQ(texts(), QStringList{"x"});
}

TEST_F(AiTest, DeletedQuestionParagraphSendsTheAnswerToTheEnd) {
  signIn();
  useDocument({nodeOf("a", 0), nodeOf("b", 1)});
  fake.setAiAnswer("答");
  ai->openAi(true);
  ai->field().setText("问");
  ai->submit();
  ASSERT_EQ(text(2), "你: 问");
  em->note().editContext->operations().insertNewline(*doc().getNodeAt(2), "尾");
  em->note().editContext->operations().deleteNode(doc().getNodeAt(2)->id());
  ASSERT_TRUE(waitFor([&] { return !ai->isBusy(); }, 30000));
  EXPECT_EQ(texts(), (QStringList{"a", "b", "尾", "Ai: 答"}));
}

TEST_F(AiTest, AStoredConversationThatIsNoListIsNeitherSentNorOverwritten) {
  signIn();
  useDocument({nodeOf("a", 0)});
  const OJson odd = OJson::array({{{"role", "user"}, {"content", 5}}});
  NoteMachineTesting::inMemory(first).update({.messages = odd});
  fake.setAiAnswer("答");
  ask("问");
  ASSERT_EQ(sent(0).size(), 2u);  // the system message and the question alone
  EXPECT_EQ(first->messages, odd);
  EXPECT_EQ(texts(), (QStringList{"a", "你: 问", "Ai: 答"}));
  EXPECT_TRUE(errors.isEmpty());
}
