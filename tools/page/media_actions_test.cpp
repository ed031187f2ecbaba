// korvane-page's media block actions on a real editor with media blocks over
// fake players: each action through real input, its effect on the node and
// the block's entry.
#include "dialog_answers.h"
#include "dataMachine/note_services.h"
#include "media_actions.h"
#include "page_actions.h"
#include "table_actions.h"

#include "dataMachine/store_fixture.h"
#include "editor/image_alt_text.h"
#include "media_blocks/file_card.h"
#include "media_blocks/image_component.h"
#include "media_blocks/media_blocks.h"
#include "media_blocks/media_fakes.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/dialog_service.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The page's side of the blocks, as the note page does it: selection through
// the composer, the desktop's file dialogs (answered here), the window's
// dialog layer for the link.
class Host : public MediaBlockHost {
public:
  RichEditor *view = nullptr;
  DialogOverlay *dialogs = nullptr;
  QStringList toasts;
  void toast(ToastKind, const QString &text) override { toasts << text; }
  void selectMediaBlock(const QString &id) override {
    view->composer().setSelection(DocumentSelection::collapsed({id, BinaryNodePosition()}));
  }
  void pickFile(const QObject *context, std::function<void(const QString &)> done) override {
    // A cancelled dialog answers nullopt, which is passed on as an empty path, so done runs either
    // way.
    file::askOpenFileName(QStringLiteral("选择图片/视频"), {}, context,
                          [done](std::optional<QString> path) { done(path.value_or(QString())); });
  }
  void askLink(const QObject *context, std::function<void(const QString &)> done) override {
    dialogs->input(QStringLiteral("插入网络图片/视频"), QStringLiteral("请输入图片/视频链接"), QString(), context,
                   [done](std::optional<QString> text) {
                     // Unlike pickFile, a cancelled link dialog does not call done at all; an
                     // accepted empty text still does.
                     if (text) done(*text);
                   });
  }
  void saveCopy(const QString &source, const QString &name, const QString &extension, const QObject *context,
                std::function<void(const QString &)> done) override {
    file::exportFile(source, name, extension, context, std::move(done));
  }
};

class MediaActions : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // These two delays are shared by the whole process, not held per block, so TearDown has to put
    // 1000 and 600 back or later tests would run with 10 ms.
    ImageComponent::firstPlayMs() = 10;
    NewFileComponent::stopDelayMs() = 10;
    QDir().mkpath(data + "/file");
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.save(data + "/file/p.png");
    picture.save(data + "/pick.png");
    file::writeAbsolute(data + "/file/v.mp4", "x");
    file::writeAbsolute(data + "/file/a.m4a", "x");
    file::writeAbsolute(data + "/file/rec.m4a", "");
    store = load();
    // Block numbers leave out the paragraph, so block N is nodes[N + 1]: "pic" is block 1 but
    // nodes[2], and "rec" is block 4 but nodes[5]. Changing the order here shifts both the numbers
    // in the action strings and the indexes given to image() and fileNode().
    nodes = {ParagraphNode::create("t", AttributedText::create("text")),
             ImageNode::create("empty", "", "placeholder::::l"),
             ImageNode::create("pic", "{FILE}/p.png", "照片::500x375::l"),
             ImageNode::create("video", "{FILE}/v.mp4", "短片::640x580::l"),
             FileNode::create("audio", "{FILE}/a.m4a||20480", "a.m4a"),
             FileNode::create("rec", "{FILE}/rec.m4a", "2024-05-01录音", true)};
    document = std::make_shared<MutableDocument>(nodes);
    editor = std::make_unique<DocumentEditor>(document);
    view = std::make_unique<RichEditor>(editor.get());
    dialogs = new DialogOverlay(view.get());  // the view's child
    host.view = view.get();
    host.dialogs = dialogs;
    blocks = std::make_unique<MediaBlocks>(store.get(), &media, &host);
    QList<NodeComponentBuilder> builders = defaultComponentBuilders();
    // Both go in at index 1, so the image builder, inserted last, ends up ahead of the file
    // builder, and both come before the defaults that stood from index 1 on.
    builders.insert(1, blocks->fileBuilder());
    builders.insert(1, blocks->imageBuilder());
    view->setComponentBuilders(builders);
    view->resize(960, 2200);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    answers.install();
  }
  void TearDown() override {
    // The dialog functions are process-wide too, so the answers must be taken out before the
    // fixture that holds them goes away.
    file::setSaveDialog(nullptr);
    file::setOpenDialog(nullptr);
    ImageComponent::firstPlayMs() = 1000;
    NewFileComponent::stopDelayMs() = 600;
    // The view goes first, while the document editor, the block builders, the fake players and the
    // store it was built on still exist. `dialogs` is its child and dies with it.
    view.reset();
    StoreTest::TearDown();
  }
  // Takes the same way as the command line: check, then run, then settle for at most 5 s, so
  // expectations see the result of posted events. The line is cut at single spaces, so an argument
  // cannot contain one. The outcome of settle is not reported; an effect that comes later needs
  // its own qWaitFor.
  std::optional<QString> run(const QString &line) {
    const QStringList parts = line.split(u' ');
    if (auto error = media_actions::check(parts)) return error;
    auto result = media_actions::run(*view, parts);
    page_actions::settle({view.get()}, 5000);
    return result;
  }
  OJson entry(int n) { return table_actions::blocks(*view).at(size_t(n)); }
  // The index is the one in `nodes`, one more than the block number, and the cast is unchecked: it
  // must name an ImageNode.
  ImageNode &image(int i) { return static_cast<ImageNode &>(*nodes[i]); }
  FileNode &fileNode(int i) { return static_cast<FileNode &>(*nodes[i]); }

  NoteServices::Owned store;
  QList<DocumentNodePtr> nodes;
  MutableDocumentPtr document;
  std::unique_ptr<DocumentEditor> editor;
  std::unique_ptr<RichEditor> view;
  DialogOverlay *dialogs = nullptr;
  Host host;
  FakeMedia media;
  std::unique_ptr<MediaBlocks> blocks;
  DialogAnswers answers;
};

TEST_F(MediaActions, EntriesDescribeEveryMediaKind) {
  ASSERT_TRUE(media_actions::waitForMedia(*view, 5000));
  const OJson all = table_actions::blocks(*view);
  // Six nodes give five entries, since the paragraph is no block.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0]["kind"], "empty");
  EXPECT_EQ(all[1]["kind"], "image");
  EXPECT_EQ(all[1]["state"], "shown");
  EXPECT_EQ(all[1]["caption"], "照片");
  EXPECT_EQ(all[1]["size"], OJson::parse("[500,375]"));
  EXPECT_EQ(all[1]["align"], "l");
  EXPECT_EQ(all[2]["kind"], "video");
  EXPECT_EQ(all[2]["playing"], false);  // paused after its first moment
  EXPECT_EQ(all[2]["frame"], OJson::parse("[0,0]"));
  EXPECT_EQ(all[3]["kind"], "audio");
  // The size comes from the number after "||" in the node's source: 20480 bytes are about 0.02 MB.
  EXPECT_EQ(all[3]["sizeText"], "0.02MB");
  EXPECT_EQ(all[3]["state"], "shown");
  EXPECT_EQ(all[4]["kind"], "recorder");
  EXPECT_EQ(all[4]["name"], "2024-05-01录音");
  EXPECT_TRUE(all[4].contains("rect"));
}

TEST_F(MediaActions, AnEmptyBlockTakesAPickedFileOrATypedLink) {
  QString error;
  // The comma separates two answers used up in order: the first "0 local" is cancelled, the second
  // gets the picture.
  ASSERT_TRUE(answers.parse("--open-file", "cancel," + data + "/pick.png", error));
  ASSERT_EQ(run("0 local"), std::nullopt);  // cancelled
  EXPECT_EQ(image(1).imageUrl(), "");
  ASSERT_EQ(run("0 local"), std::nullopt);
  EXPECT_TRUE(image(1).imageUrl().startsWith("{FILE}/"));
  EXPECT_EQ(block_source::reduceText(image(1).altText()), "pick");
  EXPECT_EQ(entry(0)["kind"], "image");

  // The new node becomes block 0 and pushes the picture picked above to block 1, which is why "1
  // network x" is then refused. It is read back through the document because the fixture's `nodes`
  // list does not hold it.
  document->insertNodeAt(1, ImageNode::create("empty2", "", "placeholder::::l"));
  ASSERT_EQ(run("0 network https://x.test/a.png"), std::nullopt);
  EXPECT_EQ(static_cast<ImageNode &>(*document->nodes().at(1)).imageUrl(), "{Link}/https://x.test/a.png");
  EXPECT_EQ(run("1 network x"), "block node 1 is no empty picture block");
}

TEST_F(MediaActions, APictureIsAlignedResizedAndSaved) {
  ASSERT_EQ(run("1 align c"), std::nullopt);
  EXPECT_EQ(block_source::reduceAlignment(image(2).altText()), block_source::ImageAlign::center);
  EXPECT_EQ(entry(1)["align"], "c");
  ASSERT_EQ(run("1 resize -40"), std::nullopt);
  // The width follows the drag and the height keeps the 4:3 ratio: 500 - 40 = 460, and 460 * 375 /
  // 500 = 345.
  EXPECT_EQ(block_source::reduceSize(image(2).altText()), QSizeF(460, 345));
  ASSERT_EQ(run("1 resize 41"), std::nullopt);
  // This drag starts from the 460 just set: 460 + 41 = 501, and 501 * 0.75 = 375.75, shown rounded
  // as 376.
  EXPECT_EQ(entry(1)["size"], OJson::parse("[501,376]"));

  QString error;
  ASSERT_TRUE(answers.parse("--save-to", data + "/copy.png", error));
  ASSERT_EQ(run("1 save"), std::nullopt);
  // The copy may still be running once run() returns, so the toast is awaited before the file is
  // looked for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.toasts.contains("保存成功"); }, 30000));
  EXPECT_TRUE(QFile::exists(data + "/copy.png"));
}

TEST_F(MediaActions, VideoAudioAndRecorderControls) {
  ASSERT_TRUE(media_actions::waitForMedia(*view, 5000));
  // Taken before the audio card plays, while the latest player is still the video's.
  FakePlayer *video = media.lastPlayer();
  ASSERT_EQ(run("2 play"), std::nullopt);  // the centred play button
  EXPECT_TRUE(video->isPlaying());
  EXPECT_EQ(entry(2)["playing"], true);
  ASSERT_EQ(run("2 pause"), std::nullopt);  // the control strip
  EXPECT_FALSE(video->isPlaying());

  ASSERT_EQ(run("3 play"), std::nullopt);
  // The audio card opens a player of its own; without this check the next lines could be looking
  // at the video's.
  ASSERT_NE(media.lastPlayer(), video);
  EXPECT_EQ(media.lastPlayer()->opened(), QStringList{data + "/file/a.m4a"});
  EXPECT_EQ(entry(3)["playing"], true);
  ASSERT_EQ(run("3 pause"), std::nullopt);
  EXPECT_EQ(entry(3)["playing"], false);

  ASSERT_EQ(run("4 record"), std::nullopt);
  ASSERT_NE(media.lastRecorder(), nullptr);
  EXPECT_TRUE(media.lastRecorder()->isRecording());
  // The shown name changes with the running clock, so any difference from the starting name proves
  // that time is counted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return entry(4)["name"] != "2024-05-01录音"; }, 30000));  // the clock runs
  ASSERT_EQ(run("4 pause-record"), std::nullopt);
  EXPECT_TRUE(media.lastRecorder()->isPaused());
  ASSERT_EQ(run("4 resume-record"), std::nullopt);
  EXPECT_TRUE(media.lastRecorder()->isRecording());
  ASSERT_EQ(run("4 stop"), std::nullopt);
  EXPECT_TRUE(fileNode(5).name().startsWith("2024-05-01录音 0:00:"));
  // Stopping adds the recorded size after "||", the same form the audio node above was created
  // with.
  EXPECT_EQ(fileNode(5).src(), "{FILE}/rec.m4a||2048");
  // The recorder turns into an audio card some time after the stop, so the entry is polled.
  ASSERT_TRUE(QTest::qWaitFor([&] { return entry(4)["kind"] == "audio"; }, 30000));
}

TEST_F(MediaActions, BadArgumentsAndMissingControlsAreNamed) {
  // In order: no number, a negative one, an unknown action, a missing argument, a width that is no
  // number, an unknown side, and an argument too many.
  for (const char *bad : {"x play", "-1 play", "0 jump", "0 resize", "0 resize wide", "0 align top", "0 play extra"})
    EXPECT_NE(media_actions::check(QString(bad).split(u' ')), std::nullopt) << bad;
  // With the number alone, an action is still to come, so two parts are expected; "network" raises
  // that to three because it takes a text.
  EXPECT_EQ(media_actions::partCount({"3"}), 2);
  EXPECT_EQ(media_actions::partCount({"3", "network"}), 3);
  // check() has no editor and cannot know how many blocks there are, so a well-formed "9 play"
  // fails only in run().
  EXPECT_EQ(run("9 play"), "no block node 9");
  EXPECT_EQ(run("1 local"), "block node 1 is no empty picture block");
  EXPECT_EQ(run("1 stop"), "block node 1 is no recording");
  // Block 3 is an audio card, a file node like the recorder, so it gets past the kind test that
  // stops the picture in block 1 and fails on the missing button instead.
  EXPECT_EQ(run("3 stop"), "the block shows no stop button");
  QString error;
  // True only says that the flag belongs to the answers; a bad value is told through `error`.
  // False means the flag is someone else's.
  EXPECT_TRUE(answers.parse("--open-file", "a,,b", error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(answers.parse("--shot", "x.png", error));
}

}  // namespace
