// The note page's insert commands and paste: where new blocks land, the
// recording request, the file command's refusals and failures, the tool
// requests, and the two-step paste of markdown and pictures.
#include "note_page_fixture.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "note_page/insert_commands.h"
#include "note_page/paint_panel_tool.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/option_icon.h"

#include <QClipboard>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <functional>

namespace {
// Answers every open-file request with the path it holds.
class FakeOpenDialog : public file::OpenDialog {
public:
  void askOpenFileName(const QString &, const QStringList &, const QObject *, Done done) override {
    ++asked;
    done(answer);
  }
  std::optional<QString> answer;
  int asked = 0;
};
}  // namespace

class InsertCommandsTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    InsertCommands::delays() = {.paste = 30, .upload = 10, .panel = 10};
  }
  void TearDown() override {
    file::setOpenDialog(nullptr);
    InsertCommands::delays() = {};
    NotePageTest::TearDown();
  }
  void openNote(const QString &content) {
    open({entity("n1", "标题", content)}, "n1");
    page()->setToastService(&toasts);
    page()->setDialogs(&dialogs);
  }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  // The node kinds in order: P (paragraph, with its text), Table, Image, File.
  QStringList kinds() const {
    QStringList out;
    for (const DocumentNodePtr &n : doc().nodes()) {
      if (const auto *p = dynamic_cast<const ParagraphNode *>(n.get())) out << "P:" + p->text()->text();
      else if (dynamic_cast<const TableNode *>(n.get())) out << "Table";
      else if (dynamic_cast<const ImageNode *>(n.get())) out << "Image";
      else if (dynamic_cast<const FileNode *>(n.get())) out << "File";
      else out << n->typeName();
    }
    return out;
  }
  void caretIn(int node, int offset) {
    em->note().composer->setSelection(DocumentSelection::collapsed({doc().getNodeAt(node)->id(), TextNodePosition(offset)}));
  }
  QString storedContent() const { return *em->note().entity->content; }
  // kinds() less the empty paragraphs at the end (a text read again from
  // markdown may end with one).
  QStringList shown() const {
    QStringList out = kinds();
    while (out.size() > 1 && out.last() == "P:") out.removeLast();
    return out;
  }

  RecordingToasts toasts;
  RecordingDialogs dialogs;
};

TEST_F(InsertCommandsTest, BlocksGoAfterATextOrInPlaceOfABlankNode) {
  openNote(QStringLiteral("正文\n\n \n\n尾"));
  page()->editorFocus();
  RichEditor *text = page()->textEditor();
  // After a paragraph with text: Ctrl+Shift+T puts a 3 x 3 table after it.
  caretIn(0, 2);
  QTest::keyClick(text, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(kinds(), (QStringList{"P:正文", "Table", "P: ", "P:尾"}));
  const auto *table = dynamic_cast<const TableNode *>(doc().getNodeAt(1).get());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->rows(), QList<QStringList>(3, QStringList(3, QString())));
  // The caret sits on the new block.
  EXPECT_EQ(em->note().composer->selection()->base.nodeId, table->id());
  // A paragraph of spaces counts as blank: Ctrl+M's empty image takes its place.
  caretIn(2, 0);
  QTest::keyClick(text, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(kinds(), (QStringList{"P:正文", "Table", "Image", "P:尾"}));
  const auto *image = dynamic_cast<const ImageNode *>(doc().getNodeAt(2).get());
  EXPECT_EQ(image->imageUrl(), "");
  EXPECT_EQ(image->altText(), "placeholder::::l");
  // The change is saved like any other.
  EXPECT_TRUE(waitFor([&] { return storedContent().contains("placeholder::::l"); }));
}

TEST_F(InsertCommandsTest, EndInsertionsGoAfterTheLastNodeThatIsNotBlank) {
  openNote(QStringLiteral("a\n\nb\n\n\n\n"));
  InsertCommands *commands = page()->inserts();
  const int before = int(doc().nodeCount());
  ASSERT_GE(before, 3);
  commands->insertImg(QStringLiteral("{FILE}/x.png"), true);
  EXPECT_EQ(kinds().mid(0, 3), (QStringList{"P:a", "P:b", "Image"}));
  EXPECT_EQ(int(doc().nodeCount()), before + 1);
  // A document without nodes takes no end insertion.
  em->note().documentEditor->executeFunction([](MutableDocument &d, DocumentEditorTransaction &) {
    while (d.nodeCount() > 0) d.deleteNodeAt(0);
  });
  EXPECT_EQ(commands->getLastUnEmptyNode(), nullptr);
  commands->insertImg(QStringLiteral("{FILE}/y.png"), true);
  EXPECT_EQ(doc().nodeCount(), 0);
}

TEST_F(InsertCommandsTest, TheRecordingRequestPutsARecordingAtTheTop) {
  openNote(QStringLiteral("一\n\n二"));
  caretIn(1, 1);
  page()->insertRecord();
  em->refresh({.what = EditorChange::requests});
  ASSERT_TRUE(waitFor([&] { return kinds().value(0) == "File"; }));
  const auto *rec = dynamic_cast<const FileNode *>(doc().getNodeAt(0).get());
  EXPECT_TRUE(rec->isRecord());
  EXPECT_EQ(rec->name(), QDate::currentDate().toString("yyyy-MM-dd") + "录音");
  ASSERT_TRUE(rec->src().startsWith("{FILE}/") && rec->src().endsWith(".m4a")) << rec->src().toStdString();
  const QFile made(data + "/file/" + rec->src().mid(7));
  EXPECT_TRUE(made.exists());
  EXPECT_EQ(made.size(), 0);

  // A recording file that cannot be made: a red toast with the reason, no block.
  const int count = int(doc().nodeCount());
  file::testing::setWritesFail(true);
  page()->insertRecord();
  em->refresh({.what = EditorChange::requests});
  ASSERT_TRUE(waitFor([&] { return !toasts.shown.isEmpty(); }));
  file::testing::setWritesFail(false);
  EXPECT_EQ(int(doc().nodeCount()), count);
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].kind, ToastKind::error);
  EXPECT_FALSE(toasts.shown[0].text.isEmpty());
}

TEST_F(InsertCommandsTest, TheFileCommandRefusesPicturesAndInsertsNothingForAFileItCannotCopy) {
  openNote(QStringLiteral("正文"));
  FakeOpenDialog chooser;
  file::setOpenDialog(&chooser);
  page()->editorFocus();
  caretIn(0, 2);
  const QString video = base + "/clip.MP4", picture = base + "/shot.PNG";
  file::writeAbsolute(video, QByteArray(6 << 20, 'v'));
  file::writeAbsolute(picture, QByteArray(16, 'p'));

  chooser.answer = picture;  // capitals too
  QTest::keyClick(page()->textEditor(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(kinds(), QStringList{"P:正文"});
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].text, "请使用插入图片的功能");

  chooser.answer = base + "/missing.txt";
  QTest::keyClick(page()->textEditor(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.shown.size() == 2; }, 30000));
  EXPECT_EQ(kinds(), QStringList{"P:正文"});
  EXPECT_EQ(toasts.shown[1].kind, ToastKind::error);

  // The copy runs off the window's thread: the block comes when it is whole,
  // after a toast with its progress (the threshold lowered for a 6 MB file).
  const qint64 threshold = StoredFiles::largeCopyBytes();
  StoredFiles::largeCopyBytes() = 1 << 20;
  chooser.answer = video;
  QTest::keyClick(page()->textEditor(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(kinds(), QStringList{"P:正文"});
  const bool inserted = QTest::qWaitFor([&] { return kinds().size() == 2; }, 30000);
  StoredFiles::largeCopyBytes() = threshold;
  ASSERT_TRUE(inserted);
  ASSERT_EQ(kinds(), (QStringList{"P:正文", "File"}));
  ASSERT_GE(toasts.shown.size(), 3);  // one more every 2 s on a slow disk
  for (qsizetype i = 2; i < toasts.shown.size(); ++i) {
    EXPECT_EQ(toasts.shown[i].kind, ToastKind::info);
    EXPECT_TRUE(toasts.shown[i].text.startsWith("正在复制“clip.MP4”… ")) << toasts.shown[i].text.toStdString();
  }
  const auto *block = dynamic_cast<const FileNode *>(doc().getNodeAt(1).get());
  EXPECT_EQ(block->name(), "clip.MP4");
  const QStringList parts = block->src().mid(7).split("||");
  ASSERT_EQ(parts.size(), 2);  // stored name and size; no cloud address without sync
  EXPECT_EQ(parts[1], QString::number(6 << 20));
  EXPECT_EQ(QFileInfo(data + "/file/" + parts[0]).size(), 6 << 20);
  EXPECT_FALSE(em->requests().lastSelection);
  EXPECT_EQ(chooser.asked, 3);
}

TEST_F(InsertCommandsTest, ToolRequestsRunTheirCommandsAndNeedASelection) {
  openNote(QStringLiteral("正文\n\n![placeholder::::l]({FILE}/a.png)"));
  // No caret and nothing remembered: the warning, nothing else.
  em->note().composer->clearSelection();
  em->forgetCaret();
  page()->inserts()->handleTool("H1");
  ASSERT_EQ(toasts.shown.size(), 1);
  EXPECT_EQ(toasts.shown[0].text, "请先选中您要编辑的位置");
  // A formatting type runs the tool list's key: the paragraph becomes a header.
  caretIn(0, 1);
  page()->handleTool("H1");
  const auto *first = dynamic_cast<const ParagraphNode *>(doc().getNodeAt(0).get());
  EXPECT_EQ(first->blockType().value_or(Attribution()).id(), "header1");
  // On an image block a tool does nothing.
  const int count = int(doc().nodeCount());
  em->note().composer->setSelection(DocumentSelection::collapsed({doc().getNodeAt(count - 1)->id(), BinaryNodePosition()}));
  page()->inserts()->handleTool("table");
  EXPECT_EQ(int(doc().nodeCount()), count);
  EXPECT_EQ(toasts.shown.size(), 1);
}

TEST_F(InsertCommandsTest, PastedMarkdownBecomesBlocksAndProseStaysAsPasted) {
  openNote(QStringLiteral("开头"));
  page()->editorFocus();
  QSignalSpy done(page()->inserts(), &InsertCommands::pasteDone);
  caretIn(0, 2);
  QGuiApplication::clipboard()->setText(QStringLiteral("普通的一句话"));
  QTest::keyClick(page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
  EXPECT_EQ(kinds(), QStringList{"P:开头普通的一句话"});

  caretIn(0, 8);
  QGuiApplication::clipboard()->setText(QStringLiteral("\n\n# 大标题\n\n- 一项"));
  QTest::keyClick(page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(kinds(), (QStringList{"P:开头普通的一句话", "P:# 大标题", "P:- 一项"}));
  ASSERT_TRUE(waitFor([&] { return done.count() == 2; }));
  // The pasted lines are read as blocks in place; the caret goes back into
  // the node the paste began in.
  ASSERT_EQ(kinds().size(), 3) << kinds().join(" | ").toStdString();
  EXPECT_EQ(kinds()[0], "P:开头普通的一句话");
  const auto *header = dynamic_cast<const ParagraphNode *>(doc().getNodeAt(1).get());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->text()->text(), "大标题");
  EXPECT_EQ(header->blockType().value_or(Attribution()).id(), "header1");
  EXPECT_EQ(doc().getNodeAt(2)->typeName(), "ListItemNode");
  EXPECT_EQ(em->note().composer->selection()->base.nodeId, doc().getNodeAt(0)->id());
  EXPECT_TRUE(waitFor([&] { return storedContent().startsWith("开头普通的一句话\n\n# 大标题\n\n"); })) << storedContent().toStdString();
}

TEST_F(InsertCommandsTest, TextThatIsNotWellFormedPastesWithoutHarm) {
  openNote(QStringLiteral("开头"));
  page()->editorFocus();
  QSignalSpy done(page()->inserts(), &InsertCommands::pasteDone);
  QString odd = QStringLiteral("# a");
  odd += QChar(0);
  odd += QChar(0xD800);  // a lone high surrogate
  odd += QStringLiteral("\n\n- b") + QChar(0xDC00);
  caretIn(0, 2);
  QGuiApplication::clipboard()->setText(odd);
  QTest::keyClick(page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
  ASSERT_TRUE(waitFor([&] { return page() && em->note().documentEditor && doc().nodeCount() >= 2; }));
  EXPECT_TRUE(waitFor([&] { return storedContent().contains(QStringLiteral("开头")); }));
}

TEST_F(InsertCommandsTest, APastedPictureIsStoredAsAnImageAndAnOversizedOneIsNot) {
  openNote(QStringLiteral("开头"));
  page()->editorFocus();
  QSignalSpy done(page()->inserts(), &InsertCommands::pasteDone);
  caretIn(0, 2);
  QImage picture(8, 6, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(picture);
  QTest::keyClick(page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
  ASSERT_EQ(kinds(), (QStringList{"P:开头", "Image"}));
  const QString url = dynamic_cast<const ImageNode *>(doc().getNodeAt(1).get())->imageUrl();
  ASSERT_TRUE(url.startsWith("{FILE}/") && url.endsWith(".png")) << url.toStdString();
  // A time-based id: version 1.
  EXPECT_EQ(url.mid(7 + 14, 1), "1");
  // Written by the store's writer, whole once it is there.
  EXPECT_TRUE(waitFor([&] { return QImage(data + "/file/" + url.mid(7)).size() == QSize(8, 6); }));

  // PNG data past 50 MB is not stored.
  auto *mime = new QMimeData;
  mime->setData("image/png", QByteArray(InsertCommands::kMaxPastedImageBytes + 1, 'x'));
  QGuiApplication::clipboard()->setMimeData(mime);
  caretIn(0, 2);
  QTest::keyClick(page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return done.count() == 2; }));
  EXPECT_EQ(kinds(), (QStringList{"P:开头", "Image"}));
  EXPECT_TRUE(toasts.shown.isEmpty());
}

TEST_F(InsertCommandsTest, EveryPasteIsOneUndoStepThatRedoBringsBack) {
  QImage picture(8, 6, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  const struct {
    const char *what;
    std::function<void()> fill;
  } cases[] = {
      {"plain text", [] { QGuiApplication::clipboard()->setText(QStringLiteral("普通的一句话")); }},
      {"markdown", [] { QGuiApplication::clipboard()->setText(QStringLiteral("\n\n# 大标题\n\n- 一项")); }},
      {"picture", [&] { QGuiApplication::clipboard()->setImage(picture); }},
  };
  auto button = [&](const QString &tip) -> OptionIcon * {
    for (OptionIcon *b : page()->paintPanel()->shownButtons())
      if (b->toolTip() == tip) return b;
    return nullptr;
  };
  for (const auto &c : cases) {
    // Right after the note opens, as a first change and after typing.
    for (const bool typedFirst : {false, true}) {
      openNote(QStringLiteral("开头"));
      page()->editorFocus();
      caretIn(0, 2);
      if (typedFirst) QTest::keyClicks(page()->textEditor(), "ab");
      const QStringList before = shown();
      QSignalSpy done(page()->inserts(), &InsertCommands::pasteDone);
      c.fill();
      QTest::keyClick(page()->textEditor(), Qt::Key_V, Qt::ControlModifier);
      ASSERT_TRUE(waitFor([&] { return done.count() == 1; })) << c.what;
      const QStringList pasted = shown();
      ASSERT_NE(pasted, before) << c.what;
      const QString pastedContent = storedContent();

      QTest::keyClick(page()->textEditor(), Qt::Key_Z, Qt::ControlModifier);
      EXPECT_TRUE(waitFor([&] { return shown() == before; })) << c.what << typedFirst << kinds().join('|').toStdString();
      EXPECT_TRUE(waitFor([&] { return storedContent() != pastedContent; })) << c.what;
      // The page puts the caret back after the undo.
      ASSERT_TRUE(waitFor([&] { return em->note().composer->selection().has_value(); })) << c.what;
      QTest::keyClick(page()->textEditor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
      EXPECT_TRUE(waitFor([&] { return shown() == pasted; })) << c.what << typedFirst;
      EXPECT_TRUE(waitFor([&] { return storedContent().startsWith(pastedContent.trimmed()); })) << c.what;

      // The page's buttons do the same.
      OptionIcon *undo = button(QStringLiteral("撤回(Ctrl+Z)")), *redo = button(QStringLiteral("重做(Ctrl+Shift+Z)"));
      ASSERT_TRUE(undo && redo);
      QTest::mouseClick(undo, Qt::LeftButton);
      EXPECT_TRUE(waitFor([&] { return shown() == before; })) << c.what << typedFirst;
      QTest::mouseClick(redo, Qt::LeftButton);
      EXPECT_TRUE(waitFor([&] { return shown() == pasted; })) << c.what << typedFirst;
      close();
    }
  }
}

