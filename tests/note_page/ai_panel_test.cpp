// The AI question box on the note page: Ctrl+Y and the top bar's request open
// it over the page area, Enter and "发送" submit, the close button and the
// report link, the account check, the quota line.
#include "base/deployment.h"
#include "dataMachine/note_services.h"
#include "editor/ai_assistant.h"
#include "note_page/ai_panel.h"
#include "note_page/text_panels.h"
#include "note_page_fixture.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "support/fake_service.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/small_outline_btn.h"
#include "web/text_gen_client.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {
class AiPanelTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    AiAssistant::delays() = {.focus = 5, .reInit = 10};
    ASSERT_TRUE(fake.listen());
  }
  void TearDown() override {
    NotePageTest::TearDown();
    AiAssistant::delays() = {};
  }
  // The note page over a store that uses the fake service; signed in unless told.
  void openSigned(bool signIn = true, const QString &content = QStringLiteral("第一段\n\n")) {
    open({entity("e1", "t", content)}, "e1");
    Deployment d;
    d.setSiteUrl(fake.url());
    d.setAiUrl(fake.url());
    d.setAiApiKey(FakeService::aiKey());
    d.setSupportMail(QStringLiteral("help@example.com"));
    NoteServices::of(*machine).setDeployment(d);
    page()->setToastService(&toasts);
    page()->setDialogs(&dialogs);
    if (!signIn) return;
    bool done = false;
    NoteServices::of(*machine).account().loginApi(QStringLiteral("13800000000"), FakeService::code(), [&](const QVariantMap &) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
  }
  AiPanel *panel() const { return page()->aiPanel(); }
  bool panelShown() const { return panel() && panel()->isVisibleTo(page()); }
  void ctrlY() {
    page()->editorFocus();
    QTest::keyClick(page()->textEditor(), Qt::Key_Y, Qt::ControlModifier);
  }
  QStringList texts() const {
    QStringList out;
    const MutableDocument &doc = em->note().documentEditor->document();
    for (int i = 0; i < doc.nodeCount(); ++i) {
      auto *t = dynamic_cast<TextNode *>(doc.getNodeAt(i).get());
      out << (t ? t->text()->text() : QStringLiteral("<block>"));
    }
    return out;
  }

  FakeService fake;
  RecordingToasts toasts;
  RecordingDialogs dialogs;
};
}  // namespace

TEST_F(AiPanelTest, CtrlYTogglesTheBoxAtTheBottomLeftOfThePageArea) {
  openSigned();
  fake.setWordBytes(12345, 1000000);
  ASSERT_FALSE(panelShown());
  ctrlY();
  ASSERT_TRUE(waitFor([&] { return panelShown(); }));
  EXPECT_EQ(panel()->geometry(), QRect(0, 700 - AiPanel::kHeight, page()->textWidth() + 12, AiPanel::kHeight));
  EXPECT_EQ(panel()->field()->placeholderText(), "您可以在这里和AI沟通, enter发送");
  // The field takes the focus; the quota line follows the service's counts.
  EXPECT_TRUE(waitFor([&] { return panel()->field()->hasFocus(); }));
  EXPECT_TRUE(waitFor([&] { return panel()->quota() == "已用0.62/50万字每月"; }));
  // Ctrl+Y in the text again closes it.
  ctrlY();
  EXPECT_TRUE(waitFor([&] { return !panelShown(); }));
  EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(AiPanelTest, EnterSubmitsAndTheAnswerArrivesInTheNote) {
  openSigned();
  fake.setAiAnswer(QStringLiteral("回答"));
  ctrlY();
  ASSERT_TRUE(waitFor([&] { return panelShown() && panel()->field()->hasFocus(); }));
  QTest::keyClicks(panel()->field(), "hello");
  QTest::keyClick(panel()->field(), Qt::Key_Return);
  EXPECT_EQ(panel()->field()->toPlainText(), AiAssistant::busyText());
  EXPECT_TRUE(panel()->field()->isReadOnly());
  // Enter and "发送" do nothing while the answer is awaited.
  QTest::keyClick(panel()->field(), Qt::Key_Return);
  QTest::mouseClick(panel()->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !panel()->field()->isReadOnly(); }, 30000));
  EXPECT_EQ(fake.requestsTo(TextGenClient::path()).size(), 1);
  EXPECT_EQ(panel()->field()->toPlainText(), "");
  ASSERT_TRUE(waitFor([&] { return texts().contains("Ai: 回答"); }));
  EXPECT_TRUE(texts().contains("你: hello"));
  // The box stays open over the page that was read back.
  EXPECT_TRUE(waitFor([&] { return panelShown(); }));

  // "发送" submits as Enter does.
  QTest::keyClicks(panel()->field(), "again");
  QTest::mouseClick(panel()->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return fake.requestsTo(TextGenClient::path()).size() == 2; }, 30000));
}

// In a note longer than the page, read from its start, the answer goes after
// the question at the end and the page scrolls to it: the caret at the end of
// the answer shows above the box.
TEST_F(AiPanelTest, TheAnswerShowsAboveTheBoxWithTheCaretAtItsEnd) {
  QStringList paragraphs;
  for (int i = 0; i < 60; ++i) paragraphs << QStringLiteral("第 %1 段").arg(i);
  openSigned(true, paragraphs.join("\n\n"));
  fake.setAiAnswer(QStringLiteral("甲\n乙"));
  ASSERT_EQ(em->geometry().position, 0);
  ctrlY();
  ASSERT_TRUE(waitFor([&] { return panelShown() && panel()->field()->hasFocus(); }));
  QTest::keyClicks(panel()->field(), "hello");
  QTest::keyClick(panel()->field(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return texts().endsWith("乙") && texts().contains("Ai: 甲"); }, 30000));
  const QStringList shown = texts();
  EXPECT_EQ(shown.mid(shown.size() - 3), (QStringList{"你: hello", "Ai: 甲", "乙"}));
  auto caretShown = [&] {
    const std::optional<DocumentSelection> s = em->note().composer ? em->note().composer->selection() : std::nullopt;
    if (!s || !em->documentLayout()) return false;
    const auto *node = dynamic_cast<TextNode *>(em->note().documentEditor->document().getNodeById(s->extent.nodeId).get());
    if (!node || node->text()->text() != "乙" || s->extent.nodePosition.offset() != 1) return false;
    const std::optional<QRectF> r = em->documentLayout()->getRectForPosition(s->extent);
    if (!r) return false;
    const QRectF inArea = page()->textPanels()->textRectInArea(*r);
    return inArea.top() >= 0 && inArea.bottom() <= page()->pageArea()->height() - AiPanel::kHeight;
  };
  EXPECT_TRUE(waitFor(caretShown, 30000));
  EXPECT_TRUE(panelShown());
}

TEST_F(AiPanelTest, WithoutAnAccountTheBoxStaysClosed) {
  openSigned(false);
  ctrlY();
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }));
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
  EXPECT_EQ(toasts.shown[0].text, "此功能需要和账号关联，请先注册/登录");
  EXPECT_FALSE(panelShown());
}

TEST_F(AiPanelTest, TheTopBarRequestOpensTheBoxAndTheCloseButtonClosesIt) {
  openSigned();
  page()->askAi();
  em->refresh();
  ASSERT_TRUE(waitFor([&] { return panelShown(); }));
  QTest::mouseClick(panel()->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !panelShown(); }));
  // Another layer on top hides the box.
  page()->askAi();
  em->refresh();
  ASSERT_TRUE(waitFor([&] { return panelShown(); }));
  em->switchMode(EditorLayer::paint);
  EXPECT_TRUE(waitFor([&] { return !panelShown(); }));
}

TEST_F(AiPanelTest, TheReportLinkOpensTheDialogWithTheSupportMail) {
  openSigned();
  ctrlY();
  ASSERT_TRUE(waitFor([&] { return panelShown(); }));
  QTest::mouseClick(panel()->reportLink(), Qt::LeftButton);
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].title, "举报AI生成内容");
  EXPECT_EQ(dialogs.requests[0].text,
            "若您认为AI生成内容有违规、违法、不符合社会基本道德规范、令人不适应等内容，请截图并邮件至\n"
            "help@example.com\n我们会尽快处理");
}
