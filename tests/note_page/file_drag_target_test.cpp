// Files dragged from the desktop onto the note page, sent to the window as
// the platform sends them: the hover box, the blocks a drop adds at the end
// of the text, and the files that are refused.
#include "note_page_fixture.h"
#include "base/file.h"
#include "note_page/file_drag_target.h"
#include "note_page/file_drop.h"
#include "note_page/insert_commands.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/paragraph.h"
#include "ui_kit/fake_services.h"

#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QWindow>

class FileDragTargetTest : public NotePageTest {
protected:
  void SetUp() override {
    NotePageTest::SetUp();
    InsertCommands::delays() = {.paste = 30, .upload = 10, .panel = 10};
  }
  void TearDown() override {
    file::testing::setWritesFail(false);
    InsertCommands::delays() = {};
    NotePageTest::TearDown();
  }
  void openNote(const QString &content) {
    open({entity("n1", "标题", content)}, "n1");
    page()->setToastService(&toasts);
  }
  FileDragTarget *target() const { return page()->fileDragTarget(); }
  QPoint centre() const { return page()->mapTo(window.get(), page()->rect().center()); }
  // Sends one drag event of `type` with `data` at window point `at`; whether it was accepted.
  bool send(QEvent::Type type, const QMimeData *data, QPoint at) {
    QWindow *handle = window->windowHandle();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    if (type == QEvent::DragLeave) {
      QDragLeaveEvent leave;
      QCoreApplication::sendEvent(handle, &leave);
      return leave.isAccepted();
    }
    if (type == QEvent::Drop) {
      QDropEvent drop(at, actions, data, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(handle, &drop);
      return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    if (type == QEvent::DragEnter) {
      QCoreApplication::sendEvent(handle, &enter);
      return enter.isAccepted();
    }
    QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QCoreApplication::sendEvent(handle, &move);
    return move.isAccepted();
  }
  // Enter, move and drop of `urls` at the page's centre.
  bool dropAtCentre(const QList<QUrl> &urls) {
    QMimeData data;
    data.setUrls(urls);
    return send(QEvent::DragEnter, &data, centre()) && send(QEvent::DragMove, &data, centre()) &&
           send(QEvent::Drop, &data, centre());
  }
  QString writeFile(const QString &name, qsizetype bytes) {
    const QString path = base + "/desk/" + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
    return path;
  }
  MutableDocument &doc() const { return em->note().documentEditor->document(); }
  // The node kinds in order: P:text, Image:url, File:name.
  QStringList kinds() const {
    QStringList out;
    for (const DocumentNodePtr &n : doc().nodes()) {
      if (const auto *p = dynamic_cast<const ParagraphNode *>(n.get())) out << "P:" + p->text()->text();
      else if (const auto *i = dynamic_cast<const ImageNode *>(n.get())) out << "Image:" + i->imageUrl();
      else if (const auto *f = dynamic_cast<const FileNode *>(n.get())) out << "File:" + f->name();
      else out << n->typeName();
    }
    return out;
  }
  QStringList errors() const {
    QStringList out;
    for (const auto &t : toasts.shown)
      if (t.kind == ToastKind::error) out << t.text;
    return out;
  }

  RecordingToasts toasts;
};

TEST_F(FileDragTargetTest, TheBoxCoversTheNoteWhileFilesAreOverItAndEndsWhenTheyLeave) {
  openNote(QStringLiteral("正文"));
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(writeFile("a.txt", 3))});
  EXPECT_FALSE(target()->isVisible());

  EXPECT_TRUE(send(QEvent::DragEnter, &files, centre()));
  EXPECT_TRUE(target()->isHovering());
  ASSERT_TRUE(target()->isVisible());
  EXPECT_EQ(target()->geometry(), page()->rect());
  // As high as the content, 60 wider than it.
  EXPECT_EQ(target()->boxRect(), QRect(0, 0, 1060, 700));
  EXPECT_TRUE(send(QEvent::DragMove, &files, centre() + QPoint(30, 20)));
  EXPECT_TRUE(target()->isHovering());
  // The translucent box lies on the window colour, not on the note.
  const QColor box = QColor::fromRgba(FileDragTarget::kBoxColor), ground = target()->palette().window().color();
  const QColor pixel = target()->grab().toImage().pixelColor(5, 5);
  const double a = box.alphaF();
  EXPECT_NEAR(pixel.red(), box.red() * a + ground.red() * (1 - a), 2);
  EXPECT_NEAR(pixel.blue(), box.blue() * a + ground.blue() * (1 - a), 2);
  // Leaving the window ends the box.
  send(QEvent::DragLeave, &files, {});
  EXPECT_FALSE(target()->isHovering());
  EXPECT_FALSE(target()->isVisible());

  // Moving out of the note area ends it too.
  EXPECT_TRUE(send(QEvent::DragEnter, &files, centre()));
  EXPECT_FALSE(send(QEvent::DragMove, &files, QPoint(-50, -50)));
  EXPECT_FALSE(target()->isHovering());

  // A drag without files (text, the palette's shapes) is not ours.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  send(QEvent::DragEnter, &text, centre());
  send(QEvent::DragMove, &text, centre());
  EXPECT_FALSE(target()->isHovering());
  EXPECT_EQ(kinds(), QStringList{"P:正文"});
}

TEST_F(FileDragTargetTest, DroppedFilesGoToTheEndOfTheTextInDropOrder) {
  openNote(QStringLiteral("正文\n\n\n\n"));
  em->switchMode(EditorLayer::mind);
  const QString photo = writeFile("Photo.JPG", 100), scan = writeFile("scan.tiff", 50),
                report = writeFile("report.final.pdf", 1234), readme = writeFile("README", 7),
                inFolder = writeFile("shots.png/notes.txt", 9);
  ASSERT_TRUE(dropAtCentre({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(report), QUrl::fromLocalFile(scan),
                            QUrl::fromLocalFile(readme), QUrl::fromLocalFile(inFolder)}));
  // The note shows its text layer at once, without the box.
  EXPECT_EQ(em->layers().mode, EditorLayer::text);
  EXPECT_FALSE(target()->isHovering());
  // Every block is in: the last one's copy may still run once the queue is empty.
  auto blocks = [&] {
    const QStringList k = kinds();
    return std::count_if(k.begin(), k.end(), [](const QString &s) { return !s.startsWith("P:"); });
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return target()->queue().pending() == 0 && blocks() == 5; }, 30000));
  const QStringList shown = kinds();
  ASSERT_GE(shown.size(), 6);
  EXPECT_EQ(shown[0], "P:正文");
  // Pictures as image blocks over their stored copies (videos likewise).
  for (int i : {1, 3}) {
    ASSERT_TRUE(shown[i].startsWith("Image:{FILE}/")) << qPrintable(shown[i]);
    const QString stored = shown[i].mid(13).section("||", 0, 0);
    EXPECT_TRUE(QFile::exists(data + "/file/" + stored)) << qPrintable(stored);
  }
  EXPECT_TRUE(shown[1].endsWith(".JPG"));
  EXPECT_TRUE(shown[3].endsWith(".tiff"));
  // Other files as file blocks named up to their first dot; a folder's name
  // does not make a text file a picture.
  EXPECT_EQ(shown[2], "File:report");
  EXPECT_EQ(shown[4], "File:README");
  EXPECT_EQ(shown[5], "File:notes");
  const auto *file = dynamic_cast<const FileNode *>(doc().getNodeAt(2).get());
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->src().endsWith("||1234"));
  EXPECT_TRUE(errors().isEmpty());
}

// After a drop the caret stays where the user left it and the text keeps the
// keyboard, so typing goes on there without a click.
TEST_F(FileDragTargetTest, AfterADropTheTextKeepsItsCaretAndTheKeyboard) {
  openNote(QStringLiteral("正文\n\n尾"));
  page()->editorFocus();
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  ASSERT_TRUE(dropAtCentre({QUrl::fromLocalFile(writeFile("report.pdf", 10))}));
  ASSERT_TRUE(waitFor([&] { return target()->queue().pending() == 0 && doc().nodeCount() == 3; }));
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr && em->requests().isEditorFocused; }));
  QTest::keyClicks(QApplication::focusWidget(), "ab");
  EXPECT_EQ(kinds(), (QStringList{"P:正文ab", "P:尾", "File:report"}));
}

TEST_F(FileDragTargetTest, RefusedFilesAreNamedAndTheOthersStillGoIn) {
  openNote(QStringLiteral("正文"));
  const QString folder = base + "/desk/pictures";
  QDir().mkpath(folder);
  const QString kept = writeFile("kept.txt", 5);
  const QString gone = writeFile("gone.png", 5);
  QFile::remove(gone);
  ASSERT_TRUE(dropAtCentre({QUrl::fromLocalFile(folder), QUrl("https://example.com/cat.png"),
                            QUrl::fromLocalFile(gone), QUrl::fromLocalFile(kept)}));
  // The kept file's block comes when its copy (off the window's thread) is whole.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return target()->queue().pending() == 0 && errors().size() == 3 && kinds().size() == 2; }, 30000));
  EXPECT_EQ(kinds(), (QStringList{"P:正文", "File:kept"}));
  const QStringList said = errors();
  EXPECT_TRUE(said[0].contains("pictures")) << qPrintable(said[0]);
  EXPECT_TRUE(said[1].contains("https://example.com/cat.png")) << qPrintable(said[1]);
  EXPECT_TRUE(said[2].contains("gone.png")) << qPrintable(said[2]);
  EXPECT_FALSE(target()->isHovering());

  // A copy that fails (a full disk) adds no block and says which file.
  file::testing::setWritesFail(true);
  ASSERT_TRUE(dropAtCentre({QUrl::fromLocalFile(writeFile("full.png", 5)), QUrl::fromLocalFile(kept)}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return target()->queue().pending() == 0 && errors().size() == 5; }, 30000));
  EXPECT_TRUE(errors()[3].contains("full.png")) << qPrintable(errors()[3]);
  EXPECT_TRUE(errors()[4].contains("kept.txt")) << qPrintable(errors()[4]);
  EXPECT_EQ(kinds(), (QStringList{"P:正文", "File:kept"}));
}
