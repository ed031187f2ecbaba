// Taps, links and the link, tag and emoji commands of the note page: the link
// panel over a link, following note and web links (and refusing ids that
// name no note), the insert panel from the gutter, the selection panel, the
// link dialog's submit, the tag dialog and the emoji callbacks.
#include "note_page_fixture.h"
#include "editor/editor_machine.h"
#include "note_page/editor_board.h"
#include "note_page/insert_commands.h"
#include "note_page/link_dialog.h"
#include "note_page/page_taps.h"
#include "note_page/tag_dialog.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/fake_services.h"

#include <QLineEdit>
#include <QUrl>

class PageTapsTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    PageTaps::delays() = {.noteLink = 10, .webLink = 10, .panel = 10};
    PageTaps::urlOpener() = [this](const QUrl &url) {
      opened << url.toString();
      return !url.toString().contains("refused");
    };
  }
  void TearDown() override {
    PageTaps::delays() = {};
    PageTaps::urlOpener() = [](const QUrl &) { return false; };
    NotePageTest::TearDown();
  }
  void openNotes(const QString &content) {
    open({entity("n1", "第一篇", content), entity("n2", "计划", "计划正文")}, "n1");
    page()->setToastService(&toasts);
    page()->setDialogs(&dialogs);
  }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  QString textOf(int node) const {
    const auto *p = dynamic_cast<const TextNode *>(doc().getNodeAt(node).get());
    return p ? p->text()->text() : QString();
  }
  void select(int node, int base, int extent) {
    const QString id = doc().getNodeAt(node)->id();
    em->note().composer->setSelection(DocumentSelection{{id, TextNodePosition(base)}, {id, TextNodePosition(extent)}});
  }
  // A tap as the text view reports it: the caret placed, then the callback.
  void tapAt(int node, int offset, double x = 200, Qt::KeyboardModifiers held = {}) {
    select(node, offset, offset);
    page()->taps()->onTap(QPointF(x, 10), held);
  }
  EditContext &context() const { return *em->note().editContext; }
  // The address of the link at `offset` of a node, "" for none.
  QString linkAt(int node, int offset) const {
    const auto *p = dynamic_cast<const TextNode *>(doc().getNodeAt(node).get());
    for (const Attribution &a : p->text()->getAllAttributionsAt(offset))
      if (a.isLink()) return a.url().toString();
    return {};
  }

  RecordingToasts toasts;
  RecordingDialogs dialogs;
  QStringList opened;
};

TEST_F(PageTapsTest, ATapInALinkShowsItsPanelAndCtrlFollowsAWebLinkLater) {
  openNotes(QStringLiteral("看[网站](https://example.com/a)吧"));
  ASSERT_EQ(textOf(0), "看网站吧");
  tapAt(0, 2);
  EXPECT_TRUE(panelState()->isShowLink());
  EXPECT_EQ(panelState()->linkText(), "https://example.com/a");
  EXPECT_EQ(panelState()->linkStart(), 1);
  EXPECT_EQ(panelState()->linkEnd(), 2);
  // A tap elsewhere hides it.
  tapAt(0, 4);
  EXPECT_FALSE(panelState()->isShowLink());
  // With Ctrl held the link is followed, half a second later by default.
  tapAt(0, 2, 200, Qt::ControlModifier);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(waitFor([&] { return opened == QStringList{"https://example.com/a"}; }));
  // A refusal of the opener is only logged.
  page()->taps()->linkGo("https://refused.example.com/x");
  EXPECT_TRUE(waitFor([&] { return opened.size() == 2; }));
  EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(PageTapsTest, NoteLinksOpenANoteOfTheStoreAndNothingElse) {
  openNotes(QStringLiteral("见[计划](korvane://n2)"));
  struct Case {
    QString address;
    bool follows;
  };
  const Case cases[] = {
      {"", false},
      {"korvane://missing-id", false},
      {"korvane://../entity/n2", false},
      {"korvane://n2", true},
  };
  for (const Case &c : cases) {
    toasts.shown.clear();
    page()->taps()->linkGo(c.address);
    if (c.follows) {
      EXPECT_TRUE(waitFor([&] { return em->note().entity && em->note().entity->id == "n2" && page(); }));
      EXPECT_EQ(machine->state().currentEntity->id, "n2");
      EXPECT_TRUE(toasts.shown.isEmpty());
    } else {
      ASSERT_EQ(toasts.shown.size(), 1) << c.address.toStdString();
      EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
      EXPECT_EQ(toasts.shown[0].text, "URL不合规，无法跳转");
      EXPECT_EQ(em->note().entity->id, "n1");
      EXPECT_FALSE(em->note().isInit);
    }
  }
}

TEST_F(PageTapsTest, ACtrlClickOnANoteLinkOpensItInPlace) {
  openNotes(QStringLiteral("见[计划](korvane://n2)"));
  tapAt(0, 2, 200, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return em->note().entity && em->note().entity->id == "n2" && page() && page()->isVisible(); }));
}

TEST_F(PageTapsTest, TheGutterOpensTheInsertPanelAndASelectionTheSelectionPanel) {
  openNotes(QStringLiteral("一二三"));
  for (const auto &[x, shows] : {std::pair{20.0, false}, {30.0, true}, {40.0, false}}) {
    panelState()->hide();
    tapAt(0, 1, x);
    EXPECT_EQ(panelState()->isShowToolPanel(), shows) << x;
  }
  EXPECT_TRUE(em->requests().lastSelection);
  // A real click in the gutter, through the page's view.
  panelState()->hide();
  RichEditor *text = page()->textEditor();
  const QRectF caret = *text->documentLayout().getRectForPosition({doc().getNodeAt(0)->id(), TextNodePosition(0)});
  const QPoint inBoard = text->mapTo(page()->board(), QPoint(30, int(caret.center().y())));
  QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(inBoard));
  EXPECT_TRUE(waitFor([&] { return panelState()->isShowToolPanel(); }));
  // A selection dragged with the mouse shows the selection panel a moment
  // after the release; a caret hides it.
  dragSelect(0, 0, 2);
  ASSERT_TRUE(waitFor([&] { return panelState()->isShowSelect(); }));
  EXPECT_FALSE(panelState()->isShowToolPanel());
  select(0, 1, 1);
  page()->taps()->onPenEnd();
  EXPECT_FALSE(panelState()->isShowSelect());
  // A selection the mouse did not make (the keys, the find bar) brings no panel.
  select(0, 0, 2);
  page()->taps()->onPenEnd();
  EXPECT_FALSE(panelState()->isShowSelect());
}

TEST_F(PageTapsTest, TheLinkDialogWritesWebAndNoteLinksAndIgnoresBadInput) {
  openNotes(QStringLiteral("hello world\n\n见[旧](https://old.example.com)了"));
  using A = LinkDialog::Answer;
  auto sel = [&](int node, int b, int e) {
    const QString id = doc().getNodeAt(node)->id();
    return DocumentSelection{{id, TextNodePosition(b)}, {id, TextNodePosition(e)}};
  };
  // A selected word with an empty display text becomes the address itself.
  EXPECT_TRUE(LinkDialog::submit(*panelState(), context(), A{.type = LinkDialog::web, .address = "https://a.example.com",
                                                   .selection = sel(0, 6, 11)}));
  EXPECT_EQ(textOf(0), "hello https://a.example.com");
  EXPECT_EQ(linkAt(0, 8), "https://a.example.com");
  // A caret: the display text goes in at the caret, linked.
  EXPECT_TRUE(LinkDialog::submit(*panelState(), context(), A{.type = LinkDialog::web, .text = "X", .address = "ftp://f.example",
                                                   .selection = sel(0, 0, 0)}));
  EXPECT_EQ(textOf(0).left(6), "Xhello");
  EXPECT_EQ(linkAt(0, 0), "ftp://f.example");
  EXPECT_EQ(linkAt(0, 1), "");
  // A pasted note link gives its title linked to the note.
  EXPECT_TRUE(LinkDialog::submit(*panelState(), context(), A{.type = LinkDialog::note, .address = "[计划](korvane://n2)",
                                                   .selection = sel(1, 3, 3)}));
  EXPECT_EQ(textOf(1), "见旧了计划");
  EXPECT_EQ(linkAt(1, 3), "korvane://n2");
  // Editing an existing link replaces its text.
  EXPECT_TRUE(LinkDialog::submit(*panelState(), context(), A{.type = LinkDialog::web, .text = "新", .address = "https://new.example.com",
                                                   .selection = sel(1, 2, 2), .start = 1, .end = 1}));
  EXPECT_EQ(textOf(1), "见新了计划");
  EXPECT_EQ(linkAt(1, 1), "https://new.example.com");
  // Nothing changes for an address that is not a URI or a note link too short.
  const QString before = textOf(0);
  for (const A &bad : {A{.type = LinkDialog::web, .address = "http://exa mple.com", .selection = sel(0, 0, 1)},
                       A{.type = LinkDialog::web, .address = "", .selection = sel(0, 0, 1)},
                       A{.type = LinkDialog::note, .address = "x", .selection = sel(0, 0, 1)}})
    EXPECT_FALSE(LinkDialog::submit(*panelState(), context(), bad)) << bad.address.toStdString();
  EXPECT_EQ(textOf(0), before);
}

TEST_F(PageTapsTest, CtrlLOpensTheLinkDialogWithTheSelectionAndItsTypeSwitches) {
  openNotes(QStringLiteral("hello world"));
  page()->editorFocus();
  select(0, 0, 5);
  QTest::keyClick(page()->textEditor(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(dialogs.requests.size(), 1);
  const RecordingDialogs::Request &r = dialogs.requests[0];
  EXPECT_EQ(r.title, "请选择链接类型");
  EXPECT_EQ(r.options, (QStringList{"超链接(URL)", "笔记链接(Korvane)"}));
  EXPECT_EQ(r.current, 0);
  EXPECT_EQ(r.confirmCaption, "提交");
  auto *form = qobject_cast<LinkDialog *>(r.content);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->text(), "hello");
  EXPECT_EQ(form->addressField()->placeholderText(), "请输入以https/http/ftp/file开头的url");
  r.onMark(1);
  EXPECT_EQ(form->type(), LinkDialog::note);
  EXPECT_EQ(form->addressField()->placeholderText(), "请输入复制的笔记链接");
  form->addressField()->setText("[计划](korvane://n2)");
  r.onChoose(1);
  EXPECT_EQ(textOf(0), "计划 world");
  EXPECT_EQ(linkAt(0, 0), "korvane://n2");
}

TEST_F(PageTapsTest, TheTagDialogAddsATagOnceAndCancelSaysSo) {
  openNotes(QStringLiteral("正文"));
  page()->editorFocus();
  QTest::keyClick(page()->textEditor(), Qt::Key_G, Qt::ControlModifier);
  ASSERT_EQ(dialogs.requests.size(), 1);
  EXPECT_EQ(dialogs.requests[0].title, "请输入标签");
  EXPECT_EQ(dialogs.requests[0].text, "请输入标签文本");
  EXPECT_EQ(dialogs.requests[0].maxLength, 20);
  dialogs.requests[0].onInput(QStringLiteral("读书"));
  EXPECT_EQ(em->note().entity->tags, QStringList{"读书"});
  EXPECT_TRUE(machine->state().tagList.contains("读书"));
  // The same tag again changes nothing on the note; an empty one does nothing.
  TagDialog::submit(machine.get(), em->note().entity, QStringLiteral("读书"));
  TagDialog::submit(machine.get(), em->note().entity, QString());
  EXPECT_EQ(em->note().entity->tags, QStringList{"读书"});
  page()->showTagDialog();
  ASSERT_EQ(dialogs.requests.size(), 2);
  dialogs.requests[1].onInput(std::nullopt);
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::warning);
  EXPECT_EQ(toasts.shown[0].text, "取消");
}

TEST_F(PageTapsTest, APickedEmojiGoesIntoTheTitleOrReplacesTheSelection) {
  openNotes(QStringLiteral("hello"));
  page()->editorFocus();
  // Ctrl+J twice opens and closes the panel for the text.
  QTest::keyClick(page()->textEditor(), Qt::Key_J, Qt::ControlModifier);
  EXPECT_TRUE(panelState()->isShowEmoji());
  EXPECT_FALSE(page()->taps()->isTitleEmoji());
  QTest::keyClick(page()->textEditor(), Qt::Key_J, Qt::ControlModifier);
  EXPECT_FALSE(panelState()->isShowEmoji());
  select(0, 1, 3);
  page()->taps()->selectCallBack(QStringLiteral("😀"));
  EXPECT_EQ(textOf(0), "h😀lo");
  EXPECT_EQ(em->note().composer->selection()->extent.nodePosition.offset(), 3);
  EXPECT_FALSE(panelState()->isShowEmoji());
  // For the title: in front of it, and saved.
  page()->setTitleEmoji(true);
  page()->taps()->selectCallBack(QStringLiteral("🌟"));
  EXPECT_EQ(page()->board()->titleField()->text(), "🌟第一篇");
  EXPECT_TRUE(waitFor([&] { return em->note().entity->title == "🌟第一篇"; }));
}

TEST(PageTapsLinkAddress, TheAddressIsFoundInTheAttributionsTextForm) {
  // ECMAScript: (https?|ftp|file|korvane)://[-A-Za-z0-9+&@#/%?=~_|!:,.;]+[-A-Za-z0-9+&@#/%=~_|]
  const std::pair<const char *, const char *> cases[] = {
      {"[LinkAttribution]: https://example.com/a?b=1", "https://example.com/a?b=1"},
      {"[LinkAttribution]: korvane://7fd18038-a61e-4784", "korvane://7fd18038-a61e-4784"},
      {"[LinkAttribution]: ftp://host/file.txt.", "ftp://host/file.txt"},  // a closing dot is not part of it
      {"[LinkAttribution]: mailto:someone@example.com", ""},
      {"[LinkAttribution]: ", ""},
  };
  for (const auto &[text, address] : cases)
    EXPECT_EQ(PageTaps::linkAddress(QString::fromUtf8(text)), QString::fromUtf8(address)) << text;
}
