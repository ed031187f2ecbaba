/*
 * Holds both UTF-8 converters to Qt's own: each direction runs over fixed edge cases, and decoding
 * also over random byte strings, with the matching Qt call as the expected value. Malformed input
 * must therefore come out just as Qt gives it, and a failed decode prints its bytes in hex.
 */
#include <gtest/gtest.h>

#include <random>

#include "markdown/utf8.h"

namespace {

TEST(MarkdownUtf8, BytesDecodeAsQtDecodesThem) {
  const std::vector<QByteArray> cases = {
      "", "plain ascii, longer than eight bytes", "\xE4\xB8\xAD\xE6\x96\x87 mixed \xC3\xA9",
      "\xF0\x9F\x98\x80", "\xEF\xBB\xBF" "after a byte order mark", "\xEF\xBF\xBE\xEF\xB7\x90",
      "\xC0\xAF", "\xE0\x80\xAF", "\xF0\x80\x80\xAF",        // overlong
      "\xED\xA0\x80", "\xED\xBF\xBF",                        // surrogates
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",        // past U+10FFFF, never a lead
      "abc\xE4\xB8", "abcdefgh\x80", "\xC3", QByteArray("a\0b", 3)};
  for (const QByteArray &bytes : cases)
    EXPECT_EQ(markdown::fromUtf8(bytes), QString::fromUtf8(bytes)) << bytes.toHex().constData();

  // Random bytes, mostly well formed, with every kind of damage somewhere.
  std::mt19937 random(75);
  // The order matters: the first five pieces are whole characters and the last three are broken,
  // so an index below 5 gives valid text and one below 8 may add damage.
  const char *pieces[] = {"a", "word ", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\x80", "\xE4\xB8", "\xF8"};
  for (int round = 0; round < 300; ++round) {
    QByteArray bytes;
    const int clean = round % 2 ? 5 : 8;  // half of them well formed
    for (int k = int(random() % 40); k > 0; --k) bytes += pieces[random() % clean];
    EXPECT_EQ(markdown::fromUtf8(bytes), QString::fromUtf8(bytes)) << bytes.toHex().constData();
  }
}

TEST(MarkdownUtf8, TextEncodesAsQtEncodesIt) {
  const std::vector<QString> cases = {
      {}, QStringLiteral("ascii"), QStringLiteral("中文 é ß"), QStringLiteral("\U0001F600 pair"),
      QString(QChar(0xD800)) + u'x', u'x' + QString(QChar(0xDC00)), QString(QChar(0xFFFF)) + QChar(0x7FF) + QChar(0x800)};
  for (const QString &text : cases) EXPECT_EQ(markdown::toUtf8(text), text.toUtf8()) << text.toStdString();
}

}  // namespace
