#include "editor/block_source.h"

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

TEST(BlockSource, LocalPathStaysInTheFileFolder) {
  const QString data = "/data/korvane";
  EXPECT_EQ(block_source::localPath(block_source::parse("{FILE}/a.png||3"), data), "/data/korvane/file/a.png");
  for (const char *bad : {"{FILE}/../db.json", "{FILE}/x/../../db.json", "{FILE}/", "{FILE}/..", "{Link}/a.png", "a.png"})
    EXPECT_EQ(block_source::localPath(block_source::parse(bad), data), "") << bad;
}
