/*
 * Exercises the media blocks from small parts to whole cards: text helpers, the resize frame
 * alone, the real Qt player, picture decoding, then file, picture and video blocks over a loaded
 * store. A typical block test writes a file under the data folder, builds a node whose source
 * starts with "{FILE}/", drives the block by clicks or direct calls, and checks the node, the fake
 * player and the toasts the host collected. Work that ends later is awaited on the event loop for
 * up to 30 seconds. The delays are shared settings returned by reference, so a test that changes
 * one sets it back at its end.
 */
#include "base/job.h"
#include "dataMachine/note_services.h"
#include "media_blocks/empty_image.h"
#include "media_blocks/file_card.h"
#include "media_blocks/image_component.h"
#include "media_blocks/media_blocks.h"
#include "media_blocks/media_fakes.h"
#include "media_blocks/qt_media.h"
#include "media_blocks/resize_frame.h"
#include "media_blocks/video_controls.h"

#include "dataMachine/machine_testing.h"
#include "dataMachine/store_fixture.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/view/components.h"
#include "rich_editor/view/rich_editor.h"
#include "support/fake_service.h"

#include <QBuffer>
#include <QLabel>
#include <QSlider>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using block_source::ImageAlign;

namespace {

TEST(FileCard, SizeTextKindAndSuggestedName) {
  struct Case {
    QString source, size;
  };
  const QString domain = QStringLiteral("example.com");
  // The source is split at "||". A number in second place is a byte count, so 20480 / 1048576 =
  // 0.0195 shows as 0.02MB. An address on the given domain in that place gives no size, and
  // neither does a source with four parts or with the path alone.
  for (const Case &c : {Case{"{FILE}/a.m4a||20480", "0.02MB"},
                        Case{"{FILE}/a.m4a||https://files.example.com/u/a.m4a", ""},
                        Case{"{FILE}/a.pdf||1048576||https://files.example.com/u/a.pdf", "1.00MB"},
                        Case{"{FILE}/a.pdf||1||2||3", ""}, Case{"{FILE}/a.pdf", ""}})
    EXPECT_EQ(file_card::sizeText(c.source, domain), c.size) << c.source.toStdString();
  // The kind follows the extension whatever its case, and a size after "||" does not disturb it.
  EXPECT_EQ(file_card::kindOf("{FILE}/R.PDF"), file_card::Kind::document);
  EXPECT_EQ(file_card::kindOf("{FILE}/r.m4a||5"), file_card::Kind::audio);
  EXPECT_EQ(file_card::kindOf("{FILE}/r.mkv"), file_card::Kind::video);
  EXPECT_EQ(file_card::kindOf("{FILE}/r.bin"), file_card::Kind::other);
  EXPECT_EQ(file_card::formatDuration(7), "0:00:07");
  // 3723 seconds are 1 x 3600 + 2 x 60 + 3. Hours have no leading zero, while minutes and seconds
  // take two digits.
  EXPECT_EQ(file_card::formatDuration(3723), "1:02:03");
  // The name is cut at its first dot, so "final" goes along with the extension. In the next case
  // the space and the colons turn into dashes.
  EXPECT_EQ(file_card::suggestedName("report.final.pdf", "pdf"), "report");
  EXPECT_EQ(file_card::suggestedName("2024-05-01录音 0:00:12", "m4a"), "2024-05-01录音-0-00-12");
}

// Writes down the frame's callbacks in the order they arrive, so a test can check both which were
// made and their sequence. The size keeps just the latest value reported.
class RecordingClient : public ResizeFrameClient {
public:
  QStringList calls;
  QSizeF size;
  void onSizeChange(QSizeF s) override {
    size = s;
    calls << "size";
  }
  void onAlignChange(ImageAlign) override { calls << "align"; }
  void onSave() override { calls << "save"; }
  void onUpload() override { calls << "upload"; }
  void onPlay() override { calls << "play"; }
};

TEST(ResizeFrame, DragStepsFollowTheRatioAndTheLimits) {
  RecordingClient client;
  ResizeFrameInputs in;
  in.size = QSizeF(600, 450);
  ResizeImageFrame frame(in, &client, nullptr);
  EXPECT_EQ(frame.ratioInForce(), 0.75);  // no picture, no ratio
  // The pan calls take pointer positions, not distances: each step is the difference from the
  // position before. That is why a second update at 90 leaves the width alone and going back to
  // 100 adds the 10 again.
  frame.panStart(100);
  frame.panUpdate(90);  // 10 to the left counts 10.1
  EXPECT_EQ(frame.shownSize(), QSizeF(590, 590 * 0.75));
  frame.panUpdate(90);  // no movement
  EXPECT_EQ(frame.shownSize().width(), 590);
  frame.panUpdate(100);
  EXPECT_EQ(frame.shownSize().width(), 600);
  // A jump far past either end stops at the limit, the minimum width here and 900 in the next
  // step.
  frame.panUpdate(-900);
  EXPECT_EQ(frame.shownSize().width(), ResizeImageFrame::kMinWidth);
  frame.panUpdate(2000);  // before the measure the limit is 900
  EXPECT_EQ(frame.shownSize().width(), 900);
  EXPECT_TRUE(client.calls.isEmpty());  // only the end reports
  frame.panEnd();
  EXPECT_EQ(client.calls, QStringList{"size"});
  // The height follows the ratio at the end too: 900 x 0.75 = 675.
  EXPECT_EQ(client.size, QSizeF(900, 675));
}

TEST(ResizeFrame, TheMeasuredBlockWidthLimitsEveryStep) {
  // The frame applies a new block width only after this delay, so it is shortened to keep the wait
  // brief. It is set back to 600 below because the frames of later tests read the same setting.
  ResizeImageFrame::measureDelayMs() = 10;
  RecordingClient client;
  ResizeFrameInputs in;
  in.size = QSizeF(600, 450);
  ResizeImageFrame frame(in, &client, nullptr);
  frame.setBlockWidth(300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.maxWidth() == 300; }, 30000));
  // Once measured, the stored 600 is cut to the block's 300 and the height goes with it, 300 x
  // 0.75 = 225.
  EXPECT_EQ(frame.shownSize(), QSizeF(300, 225));
  frame.panStart(0);
  frame.panUpdate(40);
  EXPECT_EQ(frame.shownSize().width(), 300);
  // From 40 to -20 is a move of 60 to the left, and with the block at 300 the width is expected to
  // stay there in this direction as well.
  frame.panUpdate(-20);
  EXPECT_EQ(frame.shownSize().width(), 300);
  ResizeImageFrame::measureDelayMs() = 600;
}

TEST(ResizeFrame, TheMeasureKeepsAWidthDraggedBeforeIt) {
  ResizeImageFrame::measureDelayMs() = 10;
  RecordingClient client;
  ResizeFrameInputs in;
  in.size = QSizeF(600, 450);
  ResizeImageFrame frame(in, &client, nullptr);
  frame.setBlockWidth(800);
  // No event loop has run yet: the drag comes before the measure.
  frame.panStart(0);
  frame.panUpdate(-100);
  // The width is read back rather than worked out, and the check below it proves that the drag
  // took effect. Without that check the final comparison would also hold for a frame that ignored
  // the drag.
  const qreal dragged = frame.shownSize().width();
  ASSERT_LT(dragged, 600);
  // The new limit of 800 is above the dragged width, so the measure has no reason to change it.
  // Going back to the stored 600 here would undo what the user had just dragged.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.maxWidth() == 800; }, 30000));
  EXPECT_EQ(frame.shownSize().width(), dragged);
  ResizeImageFrame::measureDelayMs() = 600;
}

TEST(ResizeFrame, AlignmentReportsTheAlignmentThenTheSizeAndPicturesFixTheRatioOnce) {
  RecordingClient client;
  ResizeFrameInputs in;
  in.size = QSizeF(400, 300);
  // The tools must be on, as the test clicks one of their buttons.
  in.hideTools = false;
  ResizeImageFrame frame(in, &client, nullptr);
  frame.resize(900, 400);
  QTest::mouseClick(frame.button("rightButton"), Qt::LeftButton);
  EXPECT_EQ(client.calls, (QStringList{"align", "size"}));
  EXPECT_EQ(frame.align(), ImageAlign::centerRight);
  // The frame is 900 wide and its content 400, so right alignment puts the content's right edge at
  // 900.
  EXPECT_EQ(frame.contentRect().right(), 900);
  QImage wide(200, 100, QImage::Format_RGB32);
  frame.setPicture(wide);
  // The first picture sets the ratio to 100 / 200 = 0.5. The width stays at 400, so the height
  // drops from 300 to 200.
  EXPECT_EQ(frame.shownSize(), QSizeF(400, 200));
  frame.setPicture(QImage(100, 100, QImage::Format_RGB32));  // a later frame keeps the ratio
  EXPECT_EQ(frame.ratioInForce(), 0.5);
  ResizeFrameInputs video = in;
  video.video = true;
  ResizeImageFrame videoFrame(video, &client, nullptr);
  // The frame was not shown, so isVisible would be false for its buttons in any case. isHidden is
  // true for a child only when it was hidden explicitly.
  EXPECT_TRUE(videoFrame.button("zoomButton")->isHidden());
}

// Qt Multimedia is loaded with the first real player, not at start (the other
// tests here use the fakes); a file that is not media then fails as before.
TEST(QtMedia, TheLibraryComesWithTheFirstPlayerAndAFileThatIsNotMediaFails) {
  // Looks for the library among the files mapped into this process, which Linux lists in
  // /proc/self/maps. If the list can't be opened the answer is false, and the later check that
  // expects true would fail.
  auto mapped = [] {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
  };
  // This has to come before the first player is made, since a loaded library would already be in
  // the list.
  EXPECT_FALSE(mapped());
  QtMediaFactory::chooseBackend();
  QtMediaFactory media;
  std::unique_ptr<MediaPlayer> player = media.makePlayer();
  EXPECT_TRUE(mapped());
  QTemporaryDir dir;
  QFile text(dir.filePath(QStringLiteral("a.mp3")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a sound at all\n");
  text.close();
  // The spy is attached before the file is opened, so a failure signalled during the open call
  // itself is counted too.
  QSignalSpy failed(player.get(), &MediaPlayer::failed);
  player->open(text.fileName());
  ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() > 0; }, 30000));
  EXPECT_EQ(failed.first().first().toString(), media_text::kNotMedia);
  EXPECT_FALSE(player->isPlaying());
  std::unique_ptr<AudioRecorder> recorder = media.makeRecorder();
  EXPECT_FALSE(recorder->isRecording());
  // Stopping a recorder that was not started gives an empty string in place of a file path.
  EXPECT_EQ(recorder->stop(), QString());
}

TEST(ImageDecode, BrokenAndBombPicturesGiveNothingGoodOnesDecodeAtTheShownSize) {
  QImage big(1600, 1200, QImage::Format_RGB32);
  big.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  big.save(&buffer, "PNG");
  // The last argument is the pixel ratio. At 1.0 the 1600 x 1200 picture comes out at the shown
  // size itself, 400 x 300.
  const QImage shown = ImageComponent::decode(png, QSizeF(400, 300), 1.0);
  EXPECT_EQ(shown.size(), QSize(400, 300));
  // A truncated file shows nothing, as a broken one.
  EXPECT_TRUE(ImageComponent::decode(png.left(png.size() / 3), QSizeF(400, 300), 1.0).isNull());
  QByteArray jpeg;
  QBuffer jpegBuffer(&jpeg);
  jpegBuffer.open(QIODevice::WriteOnly);
  big.save(&jpegBuffer, "JPEG");
  EXPECT_EQ(ImageComponent::decode(jpeg, QSizeF(400, 300), 1.0).size(), QSize(400, 300));
  // JPEG gets its own check because decoders can often return the upper part of a cut file. Here a
  // partial picture must count as none.
  EXPECT_TRUE(ImageComponent::decode(jpeg.left(jpeg.size() / 2), QSizeF(400, 300), 1.0).isNull());
  EXPECT_TRUE(ImageComponent::decode(QByteArray("not a picture"), QSizeF(400, 300), 1.0).isNull());
  // A PNG header claiming 30000 x 30000 pixels.
  QByteArray bomb = png.left(33);
  // The 33 bytes kept are the 8-byte signature and the 25-byte IHDR chunk. Width starts at byte 16
  // and height at byte 20, both big-endian, so 30000 is written as 00 00 75 30.
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) bomb[at + i] = char((v >> (24 - 8 * i)) & 0xff);
  };
  put32(16, 30000);
  put32(20, 30000);
  EXPECT_TRUE(ImageComponent::decode(bomb, QSizeF(900, 675), 1.0).isNull());
}

// Gives each test a freshly loaded store, the fake media factory and a host that answers at once.
// The base SetUp must run first, as the data path and load() come from it.
class MediaBlocksTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    QDir().mkpath(data + "/file");
    store = load();
    blocks = std::make_unique<MediaBlocks>(store.get(), &media, &host);
  }
  // Stands in for the user and the dialogs. Toasts and selections are collected, while the
  // questions call their callback before returning: the file picker with whatever the test put in
  // picked, the link question with a fixed address, and the save dialog with a cancellation error.
  class Host : public MediaBlockHost {
  public:
    QStringList toasts, selected;
    QString picked;
    void toast(ToastKind, const QString &text) override { toasts << text; }
    void selectMediaBlock(const QString &id) override { selected << id; }
    void pickFile(const QObject *, std::function<void(const QString &)> done) override { done(picked); }
    void askLink(const QObject *, std::function<void(const QString &)> done) override { done("https://x.test/a.png"); }
    void saveCopy(const QString &, const QString &, const QString &, const QObject *,
                  std::function<void(const QString &)> done) override {
      done("Error: cancelled");
    }
  };
  FileInputs fileInputs(std::shared_ptr<FileNode> node) {
    FileInputs in;
    in.node = std::move(node);
    in.selected = true;
    in.blocks = blocks.get();
    // Captures the fixture, so a card built from these inputs must not outlive the test.
    in.documentChanged = [this] { ++changes; };
    return in;
  }
  // A shown 800 x 600 editor of one picture block and a paragraph after it,
  // built by the blocks' builders.
  struct BlockView {
    // The editor is declared before the view because the view is built on its address. Members are
    // destroyed in reverse order, so the view also goes before the editor it points to.
    DocumentEditor editor;
    RichEditor view;
    BlockView(DocumentNodePtr block, MediaBlocks *blocks)
        : editor(std::make_shared<MutableDocument>(
              QList<DocumentNodePtr>{std::move(block), ParagraphNode::create("p", AttributedText::create("after"))})),
          view(&editor) {
      QList<NodeComponentBuilder> builders = defaultComponentBuilders();
      builders.insert(1, blocks->imageBuilder());
      // The builders are set before the view is shown, so the first components it shows already
      // come from them.
      view.setComponentBuilders(builders);
      view.resize(800, 600);
      view.show();
    }
  };
  // The blocks keep pointers to the store, the media and the host. Declared after these, they are
  // destroyed before them.
  NoteServices::Owned store;
  FakeMedia media;
  Host host;
  std::unique_ptr<MediaBlocks> blocks;
  int changes = 0;
};

TEST_F(MediaBlocksTest, AnAudioCardPlaysPausesAndReportsFaults) {
  file::writeAbsolute(data + "/file/song.m4a", "x");
  auto node = FileNode::create("f1", "{FILE}/song.m4a||20480", "song.m4a");
  NewFileComponent card(fileInputs(node), nullptr);
  card.resize(600, 60);
  card.show();
  EXPECT_TRUE(card.findChild<QToolButton *>("playButton")->isVisibleTo(&card));
  QTest::mouseClick(card.findChild<QToolButton *>("playButton"), Qt::LeftButton);
  ASSERT_NE(media.lastPlayer(), nullptr);
  // The player gets the absolute path: "{FILE}" has been replaced by the file folder and the size
  // after "||" removed.
  EXPECT_EQ(media.lastPlayer()->opened(), QStringList{data + "/file/song.m4a"});
  EXPECT_TRUE(card.isPlaying());
  // Positions are in milliseconds, so 7000 reads as seven seconds.
  media.lastPlayer()->setPosition(7000);
  EXPECT_EQ(card.positionText(), "0:00:07");
  QTest::mouseClick(card.findChild<QToolButton *>("pauseButton"), Qt::LeftButton);
  EXPECT_FALSE(card.isPlaying());
  media.lastPlayer()->fail(media_text::kNotMedia);
  EXPECT_EQ(host.toasts, QStringList{media_text::kNotMedia});
  // Play, pause and the fault all went through one player.
  EXPECT_EQ(media.players(), 1);

  auto missing = FileNode::create("f2", "{FILE}/gone.m4a", "gone.m4a");
  NewFileComponent other(fileInputs(missing), nullptr);
  // The file does not exist, so the card reports that it can't be reached before it asks for a
  // player, and the count stays at 1.
  other.setIsPlaying(true);
  EXPECT_EQ(host.toasts.last(), "无法访问到此文件");
  EXPECT_EQ(media.players(), 1);
}

TEST_F(MediaBlocksTest, ARecordingStoresSizeAndDurationAlsoWhenItsCardGoes) {
  NewFileComponent::stopDelayMs() = 10;
  file::writeAbsolute(data + "/file/rec.m4a", "");
  // The first pass stops the recording through the card and the second destroys the card while it
  // still records. Both must leave the node in the same state.
  for (bool closeCard : {false, true}) {
    auto node = FileNode::create("r", "{FILE}/rec.m4a", "2024-05-01录音", true);
    // The open note hears of the finished recording through the node, also
    // when the card goes first.
    MutableDocument doc({node});
    int noteChanges = 0;
    doc.setChangeCallback([&] { ++noteChanges; });
    auto card = std::make_unique<NewFileComponent>(fileInputs(node), nullptr);
    card->startRecord();
    ASSERT_TRUE(card->isRecording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->seconds() >= 1; }, 30000));
    // The seconds are read before the stop, since the card may be gone afterwards and the new name
    // has to carry this duration.
    const int seconds = card->seconds();
    if (closeCard) {
      FakeRecorder *rec = media.lastRecorder();
      card.reset();
      EXPECT_TRUE(rec == nullptr || rec->stopped());
    } else {
      card->stopRecord();
    }
    // The byte size is added to the source after "||", the form that the size text of a card
    // reads.
    EXPECT_EQ(node->src(), "{FILE}/rec.m4a||2048");
    EXPECT_GE(noteChanges, 2);  // source and name
    EXPECT_EQ(node->name(), "2024-05-01录音 " + file_card::formatDuration(seconds));
    EXPECT_FALSE(node->isLoading());  // no cloud address: no upload
    // The record mark goes last, after the stop delay, so it is awaited while source and name are
    // checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !node->isRecord(); }, 30000));
    // Empties the file so the second pass starts from the same state as the first.
    file::writeAbsolute(data + "/file/rec.m4a", "");
  }
  NewFileComponent::stopDelayMs() = 600;
}

TEST_F(MediaBlocksTest, RecordingWithoutADeviceSaysSoAndChangesNothing) {
  // Makes the next start fail as it would with no input device.
  media.setStartError(media_text::kNoInput);
  file::writeAbsolute(data + "/file/rec.m4a", "");
  auto node = FileNode::create("r", "{FILE}/rec.m4a", "rec", true);
  NewFileComponent card(fileInputs(node), nullptr);
  card.startRecord();
  EXPECT_EQ(host.toasts, QStringList{media_text::kNoInput});
  EXPECT_FALSE(card.isRecording());
  EXPECT_EQ(node->src(), "{FILE}/rec.m4a");
  // The node remains a recording block with its source unchanged, so it holds no trace of the
  // failed attempt.
  EXPECT_TRUE(node->isRecord());
}

TEST_F(MediaBlocksTest, ARefusedUploadKeepsTheSourceAndLeavesTheCardIdle) {
  auto node = FileNode::create("f", "{FILE}/a.pdf||20480", "a.pdf");
  // Puts the node in the middle of an upload, so the checks show that the refused call clears both
  // the mark and the progress and doesn't merely leave them at their defaults.
  node->setIsLoading(true);
  node->setProgress(0.3);
  NewFileComponent card(fileInputs(node), nullptr);
  card.upload();
  EXPECT_FALSE(node->isLoading());
  EXPECT_EQ(node->progress(), 0);
  // The refusal answers on the event loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host.toasts.isEmpty(); }, 30000));
  EXPECT_EQ(node->src(), "{FILE}/a.pdf||20480");
  // The toast asks the user to turn on cloud sync first.
  EXPECT_EQ(host.toasts, QStringList{"请先开启云同步"});
}

TEST_F(MediaBlocksTest, AnEmptyImageBlockTakesAFileOrALinkOrStaysEmpty) {
  // The alt text holds name, size and alignment separated by "::". Here the size is empty, and the
  // "l" must survive when the other two are filled in.
  auto node = ImageNode::create("i", "", "placeholder::::l");
  EmptyImageInputs in;
  in.node = node;
  in.blocks = blocks.get();
  in.documentChanged = [this] { ++changes; };
  EmptyImageComponent empty(in, nullptr);
  // There is no such file, so the copy fails. The block reports it and keeps its empty source,
  // which lets the same block be tried again below.
  host.picked = data + "/nowhere/photo.2.png";
  QTest::mouseClick(empty.findChild<QToolButton *>("localButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host.toasts.isEmpty(); }, 30000));
  EXPECT_EQ(node->imageUrl(), "");
  ASSERT_EQ(host.toasts.size(), 1);
  EXPECT_TRUE(host.toasts[0].startsWith("保存失败，"));
  file::writeAbsolute(data + "/photo.2.png", "png");
  host.picked = data + "/photo.2.png";
  QTest::mouseClick(empty.findChild<QToolButton *>("localButton"), Qt::LeftButton);
  // The block takes the picture once its copy is whole.
  EXPECT_EQ(node->imageUrl(), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !node->imageUrl().isEmpty(); }, 30000));
  EXPECT_TRUE(node->imageUrl().startsWith("{FILE}/"));
  // The name is cut at the first dot of "photo.2.png", and the empty size becomes 900x675.
  EXPECT_EQ(node->altText(), "photo::900x675::l");
  // One change in all: the failed attempt before it did not count as a change to the document.
  EXPECT_EQ(changes, 1);
  auto linked = ImageNode::create("j", "", "placeholder::::l");
  in.node = linked;
  // The same component is handed another node, and the click below must act on that one and not on
  // the node it was built with.
  empty.setInputs(in);
  QTest::mouseClick(empty.findChild<QToolButton *>("networkButton"), Qt::LeftButton);
  // A link needs no copy, so the node is filled by the time the click returns.
  EXPECT_EQ(linked->imageUrl(), "{Link}/https://x.test/a.png");
  EXPECT_EQ(linked->altText(), "来自网络::900x675::l");
}

TEST_F(MediaBlocksTest, AVideoPlaysASecondThenPausesAndTakesItsFrameRatio) {
  // Shortens the time a video plays before it pauses by itself.
  ImageComponent::firstPlayMs() = 10;
  file::writeAbsolute(data + "/file/v.mp4", "x");
  auto node = ImageNode::create("v", "{FILE}/v.mp4", "clip::900x775::l");
  ImageInputs in;
  in.node = node;
  // The block opens this absolute path, while the node keeps the "{FILE}" form.
  in.url = data + "/file/v.mp4";
  in.isVideo = true;
  in.blocks = blocks.get();
  ImageComponent block(in, nullptr);
  EXPECT_EQ(media.players(), 0);  // opened once shown
  block.show();
  ASSERT_NE(media.lastPlayer(), nullptr);
  EXPECT_TRUE(media.lastPlayer()->isPlaying());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !media.lastPlayer()->isPlaying(); }, 30000));
  EXPECT_FALSE(block.isPlaying());
  media.lastPlayer()->setFrame(QImage(640, 320, QImage::Format_RGB32));
  // The frame's ratio of 320 / 640 = 0.5 replaces the stored height: 900 x 0.5 = 450.
  EXPECT_EQ(block.frame()->shownSize(), QSizeF(900, 450));
  ImageComponent::firstPlayMs() = 1000;
}

// A 64 x 48 video stored as 320 x 240 opens in a 320 x 140 frame; once the
// player reports its frame size the frame, and the text row holding it, take
// the video's ratio.
TEST_F(MediaBlocksTest, AVideosRowFollowsItsRatioOnceThePlayerKnowsIt) {
  ImageComponent::firstPlayMs() = 10;
  // At the usual delay the width measure could resize the frame during the wait, and the test
  // could not tell that from the effect of the video's ratio.
  ResizeImageFrame::measureDelayMs() = 60000;  // the width measure does not run here
  file::writeAbsolute(data + "/file/v.mp4", "x");
  BlockView shown(ImageNode::create("v", "{FILE}/v.mp4", "clip::320x240::l"), blocks.get());
  RichEditor &view = shown.view;
  ASSERT_TRUE(QTest::qWaitFor([&] { return media.lastPlayer() != nullptr; }, 30000));
  auto *block = view.findChild<ImageComponent *>();
  ASSERT_TRUE(block);
  // The frame opens 100 lower than the stored 240. The first video frame then gives 320 x 48 / 64
  // = 240.
  EXPECT_EQ(block->frame()->shownSize(), QSizeF(320, 140));
  media.lastPlayer()->setFrame(QImage(64, 48, QImage::Format_RGB32));
  EXPECT_EQ(block->frame()->shownSize(), QSizeF(320, 240));
  // The frame changes at once, but the row gets its height from a later layout pass, so this one
  // is awaited.
  EXPECT_TRUE(QTest::qWaitFor([&] { return block->height() == 240; }, 30000)) << block->height();
  ResizeImageFrame::measureDelayMs() = 600;
  ImageComponent::firstPlayMs() = 1000;
}

TEST_F(MediaBlocksTest, ASelectedVideoShowsControlsThatPlayPauseAndSeek) {
  ImageComponent::firstPlayMs() = 10;
  file::writeAbsolute(data + "/file/v.mp4", "x");
  ImageInputs in;
  in.node = ImageNode::create("v", "{FILE}/v.mp4", "clip::900x775::l");
  in.url = data + "/file/v.mp4";
  in.isVideo = true;
  in.blocks = blocks.get();
  ImageComponent block(in, nullptr);
  block.resize(900, 700);
  block.show();
  // Waits for the automatic first play to end. Otherwise its pause could come after the click on
  // play and undo it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return block.isSettled(); }, 30000));
  VideoControls *controls = block.videoControls();
  ASSERT_NE(controls, nullptr);
  EXPECT_FALSE(controls->isVisible());  // not selected
  in.selected = true;
  block.setInputs(in);
  ASSERT_TRUE(controls->isVisible());
  // QRect::bottom() is top + height - 1, one less than the real edge, whereas the content
  // rectangle gives the edge itself.
  EXPECT_EQ(controls->geometry().bottom() + 1, int(block.frame()->contentRect().bottom()));
  FakePlayer *player = media.lastPlayer();
  auto *play = controls->findChild<QToolButton *>("videoPlay");
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_TRUE(block.isPlaying());
  player->setPosition(3000);
  // 3000 ms shows as three seconds. The total stays at zero because no duration has been given to
  // the player.
  EXPECT_EQ(controls->timeText(), "0:00:03 / 0:00:00");
  QTest::mouseClick(controls->findChild<QToolButton *>("videoPause"), Qt::LeftButton);
  EXPECT_FALSE(player->isPlaying());
  // QSlider sends sliderMoved while the user drags the handle and not when the value is set from
  // code, so the test emits it directly. Its value is a position in milliseconds.
  emit controls->findChild<QSlider *>("videoSeek")->sliderMoved(1500);
  EXPECT_EQ(player->position(), 1500);
  ImageComponent::firstPlayMs() = 1000;
}

TEST_F(MediaBlocksTest, APictureIsDecodedOnceShownAtTheShownWidthAndAgainWhenDraggedWider) {
  QImage photo(2000, 1500, QImage::Format_RGB32);
  photo.fill(Qt::blue);
  photo.save(data + "/file/p.jpg");
  ImageInputs in;
  in.node = ImageNode::create("p", "{FILE}/p.jpg", "p::600x450::l");
  in.url = data + "/file/p.jpg";
  in.selected = true;
  in.blocks = blocks.get();
  ImageComponent block(in, nullptr);
  block.resize(800, 450);
  // Never painted: nothing is read.
  QCoreApplication::processEvents();
  // A block that has not begun to load counts as settled too, so this alone does not show that a
  // picture is there.
  EXPECT_TRUE(block.isSettled());
  EXPECT_FALSE(block.hasPicture());
  block.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return block.hasPicture(); }, 30000));
  const qreal dpr = block.devicePixelRatioF();
  // The picture is decoded in device pixels: 600 at a pixel ratio of 1, 1200 at 2.
  EXPECT_EQ(block.picture().width(), int(600 * dpr));
  // A drag that ends wider decodes again at the new width.
  ResizeImageFrame *frame = block.frame();
  frame->panStart(0);
  frame->panUpdate(150);
  frame->panEnd();
  // The end of the drag writes the new width into the alt text, 600 + 150 = 750. It fits because
  // the block is 800 wide.
  EXPECT_EQ(block_source::reduceSize(in.node->altText()).width(), 750);
  ASSERT_TRUE(QTest::qWaitFor([&] { return block.picture().width() == int(750 * dpr); }, 30000));
}

// A block that goes, or asks for another source, cancels its decode: one
// still queued is never run.
TEST_F(MediaBlocksTest, ADecodeOfAGoneBlockIsCancelled) {
  QImage photo(2000, 1500, QImage::Format_RGB32);
  photo.fill(Qt::blue);
  photo.save(data + "/file/p.jpg");
  // Jobs that hold the pool's threads (two at most) until the test lets them go.
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  const int held = 2;
  for (int i = 0; i < held; ++i) {
    // While these jobs hold the threads, a decode started by a block can only wait in the queue,
    // which is the state under test. The count below includes waiting jobs, so one decode makes it
    // held + 1.
    jobs::start({.pool = jobs::Pool::pictures}, [&](jobs::Job &) {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return open; });
    });
  }
  ImageInputs in;
  in.node = ImageNode::create("p", "{FILE}/p.jpg", "p::600x450::l");
  in.url = data + "/file/p.jpg";
  in.blocks = blocks.get();
  auto block = std::make_unique<ImageComponent>(in, nullptr);
  block->resize(800, 450);
  block->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return jobs::wantedCount(jobs::Pool::pictures) == held + 1; }, 30000));
  // Another source: the queued decode gives way to the next paint's.
  in.url = data + "/file/q.jpg";
  block->setInputs(in);
  // The old decode is gone as soon as the inputs change, with no event loop in between, and the
  // new one does not start until a paint asks for it.
  EXPECT_EQ(jobs::wantedCount(jobs::Pool::pictures), held);
  block->update();
  ASSERT_TRUE(QTest::qWaitFor([&] { return jobs::wantedCount(jobs::Pool::pictures) == held + 1; }, 30000));
  block.reset();
  EXPECT_EQ(jobs::wantedCount(jobs::Pool::pictures), held);
  {
    // The flag is changed under the lock, so a job that has just tested it and is about to sleep
    // can't miss the wake-up.
    std::lock_guard lock(mutex);
    open = true;
  }
  cv.notify_all();
  // The held jobs use the mutex, the condition and the flag by reference, so they must be finished
  // before these locals go.
  EXPECT_TRUE(QTest::qWaitFor([] { return jobs::activeCount(jobs::Pool::pictures) == 0; }, 30000));
}

TEST_F(MediaBlocksTest, NetworkPicturesLoadOverHttpOnlyAndFailuresShowNoPicture) {
  FakeService fake;
  ASSERT_TRUE(fake.listen());
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::green);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  using Fault = FakeService::Fault;
  struct Case {
    QString url;
    FakeService::Reply reply;
    bool shown;
  };
  const QString base = fake.url();
  // The page and the cut body arrive with status 200 and must still fail. The third failure
  // carries a whole PNG but status 404, so there the status decides. The last case has no request
  // at all.
  for (const Case &c : {Case{base + "/good.png", {Fault::none, 200, png}, true},
                        Case{base + "/page.png", {Fault::html, 200, {}}, false},
                        Case{base + "/cut.png", {Fault::cutBody, 200, png}, false},
                        Case{base + "/gone.png", {Fault::none, 404, png}, false},
                        Case{"file://" + data + "/file/x.png", {}, false}}) {
    // The path is the key for both the scripted reply and the count of requests.
    const QString path = QUrl(c.url).path();
    if (c.url.startsWith("http")) fake.script(path, c.reply);
    ImageInputs in;
    in.node = ImageNode::create("n", "{Link}/" + c.url, "来自网络::300x200::l");
    in.url = c.url;
    in.link = true;
    in.blocks = blocks.get();
    ImageComponent block(in, nullptr);
    block.resize(400, 200);
    block.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&block));
    if (c.url.startsWith("http")) {
      // A block that has not begun to load already counts as settled, so a failing case could pass
      // before its fetch began. Waiting for the request rules that out.
      ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requestsTo(path).size() == 1; }, 30000)) << c.url.toStdString();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return block.isSettled() && (block.hasPicture() || !c.shown); }, 30000))
        << c.url.toStdString();
    EXPECT_EQ(block.hasPicture(), c.shown) << c.url.toStdString();
  }
  // A network picture that can't be shown fails quietly, without a toast to the user.
  EXPECT_TRUE(host.toasts.isEmpty());
}

// A picture block opened right after a first start, while its guide picture
// is still queued with the store's writer, shows the picture once written
// (the note is not opened again).
TEST_F(MediaBlocksTest, AGuidePictureStillQueuedIsShownOnceWritten) {
  // The blocks point to the store, so they go first.
  blocks.reset();
  store.reset();
  QDir(data).removeRecursively();
  QDir().mkpath(data + "/entity");
  // The hold must be in place before load(), which queues the guide files. With the writer free,
  // the picture could already be on disk when the block opens.
  WriterHold held;
  store = load();
  blocks = std::make_unique<MediaBlocks>(store.get(), &media, &host);
  // Makes sure the picture really is still queued, since the rest of the test would prove nothing
  // otherwise.
  ASSERT_TRUE(store->files().isWriting("file/windows.png"));
  BlockView opened(ImageNode::create("w", "{FILE}/windows.png", "placeholder::754x520::"), blocks.get());
  RichEditor &view = opened.view;
  auto shown = [&] {
    // The blocks are looked up anew at each poll, so one that the view has rebuilt meanwhile is
    // found as well.
    for (ImageComponent *block : view.findChildren<ImageComponent *>())
      if (block->hasPicture()) return block->stateName() == "shown";
    return false;
  };
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(view.findChild<ImageComponent *>());
  EXPECT_EQ(view.findChild<ImageComponent *>()->stateName(), "missing");
  // Lets the writer go on. Nothing else is done to the view, so the block has to learn of the
  // written file by itself.
  NoteWriter::shared().hold(false);
  EXPECT_TRUE(QTest::qWaitFor(shown, 30000));
  EXPECT_FALSE(store->files().isWriting("file/windows.png"));
}

TEST_F(MediaBlocksTest, TheBuilderShowsMissingFilesAndPictures) {
  auto node = ImageNode::create("m", "{FILE}/none.png", "p::400x300::");
  ComponentContext c;
  c.documentNode = node;
  auto view = image_node::imageNodeBuilder(c, blocks.get());
  ASSERT_TRUE(view && view->content);
  // The builder marks the node itself: loading while the file is missing, cleared when a later
  // build finds it.
  EXPECT_TRUE(node->isLoading());
  // A missing picture gets a height of 200 here. Once the file exists, the stored 400x300 gives
  // 300.
  EXPECT_EQ(view->content->heightForWidth(800), 200);
  QImage picture(800, 600, QImage::Format_RGB32);
  picture.save(data + "/file/none.png");
  view = image_node::imageNodeBuilder(c, blocks.get());
  EXPECT_FALSE(node->isLoading());
  EXPECT_EQ(view->content->heightForWidth(800), 300);
  // Without a parent widget the caller owns the result, hence the unique_ptr.
  std::unique_ptr<QWidget> w(view->content->createWidget(nullptr));
  auto *block = qobject_cast<ImageComponent *>(w.get());
  ASSERT_NE(block, nullptr);
  w->resize(800, 300);
  w->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return block->hasPicture(); }, 30000));
  EXPECT_EQ(block->stateName(), "shown");
}

}  // namespace
