/*
 * Checks how the source text of a file, picture or link block is taken apart and turned into
 * something to show, and how a picture's alt text carries its caption, size and side. A {FILE}
 * source names a file in the data folder and may add a size and a cloud address. The resolvers
 * prefer the local file and turn to the cloud only for an address on the configured hosts. Missing
 * pictures go through a CloudFetcher, which starts transfers after a delay and calls every waiting
 * block back, so those tests run the event loop until the answer comes.
 */
#include "editor/block_source.h"

#include "dataMachine/store_fixture.h"
#include "editor/image_alt_text.h"
#include "rich_editor/default_editor/image_node.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using block_source::Source;
using Kind = Source::Kind;

TEST(BlockSource, ParsesEveryForm) {
  struct Case {
    const char *text;
    Kind kind;
    const char *name;
    std::optional<qint64> size;
    const char *remote;
    const char *url;
  };
  const Case cases[] = {
      {"{FILE}/a.png", Kind::file, "a.png", std::nullopt, "", ""},
      {"{FILE}/a.pdf||2048", Kind::file, "a.pdf", 2048, "", ""},
      {"{FILE}/a.pdf||2048||https://oss.example/u/a.pdf", Kind::file, "a.pdf", 2048, "https://oss.example/u/a.pdf", ""},
      // The guide pictures carry an address without a size.
      {"{FILE}/windows.png||https://img.example/w.png", Kind::file, "windows.png", std::nullopt, "https://img.example/w.png", ""},
      {"{FILE}/a.png||12||https://x/?q=a||b", Kind::file, "a.png", 12, "https://x/?q=a||b", ""},
      {"{Link}/https://example.com/v.mp4", Kind::link, "", std::nullopt, "", "https://example.com/v.mp4"},
      {"/home/u/pic.png", Kind::other, "", std::nullopt, "", "/home/u/pic.png"},
      {"", Kind::other, "", std::nullopt, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Source s = block_source::parse(c.text);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.remote, c.remote);
    EXPECT_EQ(s.url, c.url);
    // Every form writes back to the text it was read from.
    EXPECT_EQ(block_source::toText(s), c.text);
  }
}

// A name must be a single path segment, or the answer is empty; otherwise "{FILE}/../db.json"
// would lead out of the file folder to the data beside it. Sources of another kind have no local
// path either, even if they end in a plausible file name.
TEST(BlockSource, LocalPathStaysInTheFileFolder) {
  const QString data = "/data/korvane";
  EXPECT_EQ(block_source::localPath(block_source::parse("{FILE}/a.png||3"), data), "/data/korvane/file/a.png");
  for (const char *bad : {"{FILE}/../db.json", "{FILE}/x/../../db.json", "{FILE}/", "{FILE}/..", "{Link}/a.png", "a.png"})
    EXPECT_EQ(block_source::localPath(block_source::parse(bad), data), "") << bad;
}

// ---- resolvers, alt text, kinds ----


namespace {
// The address of the file host comes first, then the domain that is accepted along with its
// subdomains.
const block_source::CloudConfig kBlockCloud{"https://files.korvane.example/", "korvane.example"};
const QString kBlockRemote = "https://files.korvane.example/u1/p.png";
}  // namespace

TEST(BlockSource, CloudAddressesAreParsedHostsOnTheFileHostOrInsideTheDomain) {
  struct Case {
    const char *text;
    bool cloud;
  } cases[] = {
      {"https://files.korvane.example/u1/p.png", true},
      {"https://img.korvane.example/p.png", true},
      {"https://korvane.example/p.png", true},
      {"https://FILES.Korvane.Example/u/p.png", true},
      {"http://files.korvane.example/u1/p.png", false},  // not the configured scheme
      {"https://other.host/?x=korvane.example", false},
      {"https://korvane.example.evil.host/p.png", false},
      {"https://notkorvane.example/p.png", false},
      {"files.korvane.example/u1/p.png", false},
      {"2048", false},
      {"", false},
  };
  for (const Case &c : cases) EXPECT_EQ(block_source::isCloudAddress(c.text, kBlockCloud), c.cloud) << c.text;
  // A file host on plain http (a loopback test server) is taken with its own scheme.
  const block_source::CloudConfig local{"http://127.0.0.1:8080", ""};
  EXPECT_TRUE(block_source::isCloudAddress("http://127.0.0.1:8080/u/p.png", local));
  EXPECT_FALSE(block_source::isCloudAddress("http://127.0.0.2:8080/u/p.png", local));
  EXPECT_FALSE(block_source::isCloudAddress("https://anything/p.png", {"", ""}));
}

// Puts one small file, here.png, into the file folder. The tests use it as the picture that is
// present and gone.png as the one that is absent. The base SetUp comes first, before the data
// folder is used.
class BlockSourceFiles : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    QDir().mkpath(data + "/file");
    file::writeAbsolute(data + "/file/here.png", "x");
  }
  QString path(const QString &name) const { return data + "/file/" + name; }
};

TEST_F(BlockSourceFiles, TheFileResolverFallsBackToTheCloudCopyOnlyForACloudAddress) {
  struct Case {
    QString source, expected;
  } cases[] = {
      {"{FILE}/here.png", path("here.png")},
      {"{FILE}/here.png||3||" + kBlockRemote, path("here.png")},
      {"{FILE}/gone.png", path("gone.png")},
      {"{FILE}/gone.png||2048", path("gone.png")},  // the size is no address
      {"{FILE}/gone.png||2048||" + kBlockRemote, kBlockRemote},
      {"{FILE}/gone.png||1||https://x/?q||z||" + kBlockRemote, kBlockRemote},  // the last part counts
      {"{FILE}/gone.png||https://other.host/?x=korvane.example", path("gone.png")},
      // Names that are not one path segment resolve to nothing.
      {"{FILE}/../db.json", ""},
      {"{FILE}/", ""},
      {"{FILE}/\\||" + kBlockRemote, ""},
      {"{FILE}/..||" + kBlockRemote, ""},
      {QString("{FILE}/a") + QChar(0) + ".png||" + kBlockRemote, ""},
      {"/etc/passwd", ""},
      {"{Link}/https://example.com/a.png", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(block_source::reduceFileUrl(c.source, data, kBlockCloud), c.expected) << c.source.toStdString();
}

// Unlike the file resolver, this one answers with an empty text while the file is absent, and the
// callback tells the block when to ask again. Requests are joined by target file, so many builds
// of one block share a transfer.
TEST_F(BlockSourceFiles, TheImageResolverFetchesAMissingCloudCopyOncePerFile) {
  block_source::CloudFetcher fetcher;
  fetcher.setDelayMs(20);
  QStringList asked;
  std::function<void(bool)> finishTransfer;
  fetcher.setDownloader([&](const QString &url, const QString &target, std::function<void(bool)> done,
                            std::shared_ptr<TransferWatch>) {
    asked << url + " -> " + target;
    // Keeping the callback holds the transfer open until the test ends it by hand, which makes the
    // request during a running transfer possible.
    finishTransfer = std::move(done);
  });
  int fetched = 0;
  auto count = [&] { ++fetched; };
  EXPECT_EQ(block_source::reduceImageUrl("{FILE}/here.png||" + kBlockRemote, data, kBlockCloud, fetcher, count), path("here.png"));
  // Absent and without a cloud address: nothing to fetch.
  EXPECT_EQ(block_source::reduceImageUrl("{FILE}/gone.png||12", data, kBlockCloud, fetcher, count), "");
  EXPECT_FALSE(fetcher.isFetching(path("gone.png")));
  // Absent with one: "" now, one transfer later however often the block is built.
  const QString source = "{FILE}/gone.png||" + kBlockRemote;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block_source::reduceImageUrl(source, data, kBlockCloud, fetcher, count), "");
  // The transfer starts only after the delay, so the event loop has to run before the downloader
  // is called.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 30000));
  EXPECT_EQ(asked, QStringList{kBlockRemote + " -> " + path("gone.png")});
  EXPECT_EQ(block_source::reduceImageUrl(source, data, kBlockCloud, fetcher, count), "");  // while it runs
  // The waiting callbacks run inside this call: the count is checked right after it, with no event
  // loop in between.
  finishTransfer(false);
  // Three calls came from the loop and one during the transfer. The present file and the source
  // without an address were answered at once and add nothing.
  EXPECT_EQ(fetched, 4);  // every waiting build hears the end, failed or not
  EXPECT_FALSE(fetcher.isFetching(path("gone.png")));
  // An unsafe name fetches nothing and writes nothing.
  EXPECT_EQ(block_source::reduceImageUrl("{FILE}/..||" + kBlockRemote, data, kBlockCloud, fetcher, count), "");
  EXPECT_EQ(fetcher.started(), 1);
}

// A picture the store is still writing (a first start's guide pictures) is
// waited for, never fetched, though its source names a cloud copy.
TEST_F(BlockSourceFiles, AFileStillQueuedWithTheStoreIsWaitedForNotFetched) {
  // The writer must be held before load(), so that the pictures queued by a first start are still
  // unwritten when the resolver asks for one.
  WriterHold held;
  auto m = load();
  block_source::CloudFetcher fetcher;
  fetcher.setDelayMs(1);
  // The fetcher learns from the store which files are still waiting to be written.
  fetcher.setStore(m.get());
  QStringList asked;
  fetcher.setDownloader([&](const QString &url, const QString &, std::function<void(bool)>, std::shared_ptr<TransferWatch>) {
    asked << url;
  });
  int fetched = 0;
  const QString source = "{FILE}/windows.png||" + kBlockRemote;
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(block_source::reduceImageUrl(source, data, kBlockCloud, fetcher, [&] { ++fetched; }), "");
  // A file counts as being fetched while it is only waited for; started() counts real transfers
  // and stays at 0 below.
  EXPECT_TRUE(fetcher.isFetching(path("windows.png")));
  NoteWriter::shared().hold(false);
  // Both builds are called back once the released writer has put the file on disk, and the next
  // call finds it there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fetched == 2; }, 30000));
  EXPECT_EQ(block_source::reduceImageUrl(source, data, kBlockCloud, fetcher, [&] { ++fetched; }), path("windows.png"));
  EXPECT_EQ(fetcher.started(), 0);
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(BlockSourceFiles, WithoutATransferAFetchAnswersFailure) {
  block_source::CloudFetcher fetcher;
  fetcher.setDelayMs(1);
  bool done = false;
  // No downloader is set, yet the callback must still come, or a block would wait for ever. It
  // carries no result; it says only that the attempt is over.
  block_source::reduceImageUrl("{FILE}/gone.png||" + kBlockRemote, data, kBlockCloud, fetcher, [&] { done = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
}

TEST_F(BlockSourceFiles, SavingAPickedImageCopiesItOrSaysWhy) {
  auto m = load();
  QDir().mkpath(base + "/in");
  file::writeAbsolute(base + "/in/photo.2.PNG", "png");
  QObject context;
  // saveImage() answers through a callback, so this helper runs the event loop until the answer is
  // there. If none comes in time, value_or() hands back a default record instead of reading an
  // empty optional.
  auto saveNow = [&](const QString &path) {
    std::optional<block_source::SavedImage> answer;
    block_source::saveImage(*m, path, &context, [&](const block_source::SavedImage &s) { answer = s; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
    return answer.value_or(block_source::SavedImage{});
  };
  const auto saved = saveNow(base + "/in/photo.2.PNG");
  ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
  // The caption stops at the first dot, while the stored name keeps the ending after the last one
  // in its own case: photo.2.PNG gives "photo" and ".PNG".
  EXPECT_EQ(saved.caption, "photo");
  EXPECT_TRUE(saved.ref.endsWith(".PNG"));
  EXPECT_EQ(read("file/" + saved.ref), "png");
  const auto failed = saveNow(base + "/in/missing.png");
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(failed.error.isEmpty());
}

TEST(BlockSource, LinkSourcesAndKinds) {
  EXPECT_EQ(block_source::reduceLinkUrl("{Link}/https://a/b.png"), "https://a/b.png");
  // Only one leading {Link}/ is taken off; a second belongs to the address.
  EXPECT_EQ(block_source::reduceLinkUrl("{Link}/{Link}/https://a"), "{Link}/https://a");
  EXPECT_TRUE(block_source::isVideo("/x/CLIP.MP4"));
  EXPECT_TRUE(block_source::isVideo("/x/a.mov.d/readme"));  // anywhere in the text
  EXPECT_FALSE(block_source::isVideo("/x/a.png"));
  EXPECT_TRUE(block_source::isAudio("{FILE}/r.m4a"));
  // The ending is matched without regard to case and need not close the text, since a size may
  // follow it.
  EXPECT_TRUE(block_source::isDocument("{FILE}/a.PDF||12"));
  EXPECT_FALSE(block_source::isDocument("{FILE}/a.png"));
}

// The alt text reads caption::WIDTHxHEIGHT::side, and each part falls back alone: a bad size gives
// 400x400 but leaves caption and side in force. The two numbers stand or fall together, so
// "100001x1" loses its good height too. Both must be above zero and at most 100000. Text without
// any separator has no caption, and a side other than l or r means centred.
TEST(ImageAltText, ReadsEveryPartAndFallsBackOnAnythingElse) {
  using block_source::ImageAlign;
  struct Case {
    const char *alt;
    const char *caption;
    QSizeF size;
    ImageAlign align;
  } cases[] = {
      {"p::123.5x80::r", "p", {123.5, 80}, ImageAlign::centerRight},
      {"placeholder::::l", "placeholder", {400, 400}, ImageAlign::centerLeft},
      {"no separator", "", {400, 400}, ImageAlign::center},
      {"p::10x20", "p", {10, 20}, ImageAlign::center},  // two parts: centred
      {"p::10x20::x", "p", {10, 20}, ImageAlign::center},
      {"p::x::l", "p", {400, 400}, ImageAlign::centerLeft},
      {"p::1e9x5::l", "p", {400, 400}, ImageAlign::centerLeft},
      {"p::-5x-5::l", "p", {400, 400}, ImageAlign::centerLeft},
      {"p::abcx12::l", "p", {400, 400}, ImageAlign::centerLeft},
      {"p::0x12::l", "p", {400, 400}, ImageAlign::centerLeft},
      {"p::100000x1::l", "p", {100000, 1}, ImageAlign::centerLeft},
      {"p::100001x1::l", "p", {400, 400}, ImageAlign::centerLeft},
      {"p::1x2x3::l", "p", {400, 400}, ImageAlign::centerLeft},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alt);
    EXPECT_EQ(block_source::reduceText(c.alt), c.caption);
    EXPECT_EQ(block_source::reduceSize(c.alt), c.size);
    EXPECT_EQ(block_source::reduceAlignment(c.alt), c.align);
  }
}

TEST(ImageAltText, WritersKeepWhatTheyDoNotChange) {
  using block_source::ImageAlign;
  ImageNode node("i", "", "p::123.5x80::r");
  int notified = 0;
  node.addListener([&] { ++notified; });
  // Sizes are cut to whole numbers, not rounded: 300.9 becomes 300. The next call's 300.2 and
  // 200.7 therefore give the same text, and the node stays silent.
  block_source::changeImageSize(node, {300.9, 200});
  EXPECT_EQ(node.altText(), "p::300x200::r");
  block_source::changeImageSize(node, {300.2, 200.7});
  EXPECT_EQ(notified, 1);  // the same text: no notification
  block_source::changeImageAlign(node, ImageAlign::centerLeft);
  EXPECT_EQ(node.altText(), "p::300x200::l");
  // Centred is written as an empty last part; the separator before it remains.
  block_source::changeImageAlign(node, ImageAlign::center);
  EXPECT_EQ(node.altText(), "p::300x200::");
  ImageNode empty("e", "", "placeholder::::l");
  // The optional third argument replaces the caption; the calls without it keep the one already
  // there.
  block_source::changeImageSize(empty, {900, 675}, QStringLiteral("来自网络"));
  EXPECT_EQ(empty.altText(), "来自网络::900x675::l");
  // Infinity is written as 0, and -2.5 is cut towards zero to -2. The reader takes no such size,
  // so this text would show at the default 400x400.
  block_source::changeImageSize(empty, {qInf(), -2.5});
  EXPECT_EQ(empty.altText(), "来自网络::0x-2::l");
}
