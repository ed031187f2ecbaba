#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "user_fields.h"
#include "web/encrypt_data.h"

#include <QTimer>
#include <sys/stat.h>

namespace {
const QString kKey = EncryptData::generateMD5("secret1");
const QString kOtherKey = EncryptData::generateMD5("another");
const QByteArray kBlock = Deployment::defaultCounterBlock();
const QString &marker() { return NoteCipher::failMarker(); }
QString enc(const QString &text, const QString &key = kKey) { return EncryptData::encryptAES(text, key, kBlock); }
}  // namespace

TEST(NoteCipher, UploadCutsAtEveryBlankLineAndDownloadJoinsExactly) {
  const NoteCipher c(kKey, kBlock);
  EXPECT_TRUE(c.convertContent(std::nullopt).isEmpty());
  const struct {
    QString content;
    QStringList plainItems;  // "" marks an encrypted item
  } cases[] = {
      {"a\n\n\n\nb", {"", "{{SPACE}}", ""}},
      {"\n\n", {"{{SPACE}}", "{{SPACE}}"}},
      {"", {"{{SPACE}}"}},
      {"# 标题\n\n正文\n行二\n\n", {"", "", "{{SPACE}}"}},
      {"a\n\n\nb", {"", ""}},  // "\n\n" then "\nb"
  };
  for (const auto &k : cases) {
    const ParagraphItems items = c.convertContent(k.content);
    ASSERT_EQ(items.size(), k.plainItems.size()) << k.content.toStdString();
    for (int i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].index, i);
      if (k.plainItems[i].isEmpty()) EXPECT_NO_THROW(EncryptData::decryptAES(items[i].content, kKey, kBlock));
      else EXPECT_EQ(items[i].content, k.plainItems[i]);
    }
    // Up and down again gives the same content: no blank line is added.
    EXPECT_EQ(c.convertContentToString(items), k.content) << k.content.toStdString();
  }
  // A paragraph typed as the placeholder is encrypted and comes back as typed.
  const ParagraphItems typed = c.convertContent(QStringLiteral("{{SPACE}}"));
  EXPECT_NE(typed[0].content, NoteCipher::space());
  EXPECT_EQ(c.convertContentToString(typed), "{{SPACE}}");
  // An empty list is a new note's content.
  EXPECT_EQ(c.convertContentToString({}), "\n\n");
  // Items are read in list order; their indexes are not consulted.
  EXPECT_EQ(c.convertContentToString({{5, enc("b")}, {0, enc("a")}}), "b\n\na");
}

TEST(NoteCipher, UndecryptableParagraphsKeepTheirCipherTextBehindTheMarker) {
  const NoteCipher c(kKey, kBlock);
  const QString foreign = enc("written elsewhere", kOtherKey);
  // Downloaded under another password: the cipher text may come out garbled
  // instead (the filling check is the only test), but this one fails.
  ASSERT_THROW(EncryptData::decryptAES(foreign, kKey, kBlock), CryptoError);
  const QString content = c.convertContentToString({{0, enc("plain")}, {1, foreign}, {2, "not base64"}});
  EXPECT_EQ(content, "plain\n\n" + marker() + foreign + "\n\n" + marker() + "not base64");
  // A cipher text goes back unchanged, the marker removed; text that is no
  // cipher text goes up encrypted, marker and all.
  const ParagraphItems up = c.convertContent(content);
  EXPECT_EQ(up[1].content, foreign);
  EXPECT_EQ(c.convertToString(up[2].content), marker() + "not base64");
  EXPECT_TRUE(marker().endsWith("://"));

  // Without a key, downloaded texts stay as they came.
  const NoteCipher none(QString(), kBlock);
  EXPECT_EQ(none.convertToString(foreign), foreign);
  EXPECT_EQ(none.convertToString("{{SPACE}}"), "");
  EXPECT_EQ(none.secretSummary("summary"), "summary");
  EXPECT_THROW(none.convertContent(QStringLiteral("text")), CryptoError);
}

namespace {
// The cipher text of `wanted` made from that of `plain` without the key:
// counter mode lets the bytes be changed one by one.
QString withBytes(const QString &cipher, const QByteArray &plain, const QByteArray &wanted) {
  QByteArray bytes = QByteArray::fromBase64(cipher.toLatin1());
  for (qsizetype i = 0; i < wanted.size(); ++i) bytes[i] = char(bytes[i] ^ plain[i] ^ wanted[i]);
  return QString::fromLatin1(bytes.toBase64());
}
}  // namespace

TEST(NoteCipher, ADownloadThatIsNotUtf8FailsAndARetryUnderTheRightKeyRestoresIt) {
  const NoteCipher c(kKey, kBlock);
  const QString foreign = enc("under another key", kOtherKey);
  const struct {
    const char *why;
    QString text;
    bool fails;
  } cases[] = {
      {"good key", enc("正文"), false},
      {"wrong key, bad filling", foreign, true},
      {"good filling, invalid UTF-8", withBytes(enc("abc"), "abc", "a\xff" "c"), true},
      {"good filling, a UTF-16 surrogate", withBytes(enc("abc"), "abc", "\xed\xa0\x80"), true},
      {"good filling, an overlong form", withBytes(enc("abc"), "abc", "\xc0\x80" "c"), true},
      {"not Base64", "not base64", true},
  };
  for (const auto &k : cases) {
    const QString got = c.convertToString(k.text);
    if (k.fails) EXPECT_EQ(got, marker() + k.text) << k.why;
    else EXPECT_EQ(got, "正文") << k.why;
  }
  // A text that starts with a byte order mark keeps it.
  EXPECT_EQ(c.convertToString(enc(QStringLiteral("\uFEFFx"))), QStringLiteral("\uFEFFx"));

  // Many paragraphs downloaded under a wrong password: the filling check
  // passes for some, every one is kept marked all the same, and the retry
  // under the right password gives back every text. Whether a cipher text
  // under the other key passes the filling check under this one: counter
  // mode gives this key's stream from its own cipher text of the same text.
  auto passesFilling = [](const QString &text, const QString &cipher) {
    const QByteArray mine = QByteArray::fromBase64(enc(text).toLatin1());
    QByteArray plain = text.toUtf8();
    const int fill = 16 - int(plain.size() % 16);
    plain.append(fill, char(fill));
    QByteArray out = QByteArray::fromBase64(cipher.toLatin1());
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ mine[i] ^ plain[i]);
    const int pad = uchar(out.back());
    return pad >= 1 && pad <= 16 && out.endsWith(QByteArray(pad, char(pad)));
  };
  ParagraphItems items;
  QStringList texts;
  int passedFilling = 0;
  for (int i = 0; i < 2000; ++i) {
    texts << QString(i + 1, QChar(u'a' + i % 26));  // every length: every filling and block count
    items.append({i, enc(texts.back(), kOtherKey)});
    if (passesFilling(texts.back(), items.back().content)) ++passedFilling;
  }
  ASSERT_GT(passedFilling, 0);
  const QString content = c.convertContentToString(items);
  const QStringList pieces = content.split("\n\n");
  ASSERT_EQ(pieces.size(), texts.size());
  for (int i = 0; i < pieces.size(); ++i) ASSERT_EQ(pieces[i], marker() + items[i].content) << i;
  // Sent back, each goes up as it came.
  EXPECT_EQ(c.convertContent(content), items);
  const std::optional<QString> restored = NoteCipher(kOtherKey, kBlock).retryMarked(content);
  ASSERT_TRUE(restored);
  EXPECT_EQ(*restored, texts.join("\n\n"));
}

TEST(NoteCipher, OnlyTheMarkerFollowedByOneCipherTextGoesUpUnencrypted) {
  const NoteCipher c(kKey, kBlock);
  const QString cipher = enc("kept as it failed", kOtherKey);
  const QString longCipher = enc(QString(40, u'x'), kOtherKey);  // 48 bytes: no "=" filling
  const struct {
    const char *why;
    QString paragraph;
    bool unchanged;  // goes up as the cipher text alone, else encrypted whole
  } cases[] = {
      {"plain text", "正文", false},
      {"marker + cipher", marker() + cipher, true},
      {"marker + long cipher", marker() + longCipher, true},
      {"marker alone", marker(), false},
      {"marker + cipher + text", marker() + cipher + "typed after", false},
      {"marker + cipher + line", marker() + cipher + "\ntyped after", false},
      {"marker + long cipher + Base64 letters", marker() + longCipher + "abcd", false},
      {"marker + two cipher texts", marker() + cipher + cipher, false},
      {"quoted marker", "引用：" + marker() + cipher, false},
      {"marker + text", marker() + "not a cipher text", false},
      {"marker + empty Base64", marker() + "====", false},
  };
  for (const auto &k : cases) {
    const QString up = c.paragraphForUpload(k.paragraph);
    if (k.unchanged) {
      EXPECT_EQ(up, k.paragraph.sliced(marker().size())) << k.why;
      continue;
    }
    EXPECT_FALSE(up.contains(marker())) << k.why;
    // Encrypted: the right key reads back exactly what was typed.
    EXPECT_EQ(EncryptData::decryptAES(up, kKey, kBlock), k.paragraph) << k.why;
  }
}

TEST(NoteCipher, SummariesAndStrokes) {
  const NoteCipher c(kKey, kBlock);
  EXPECT_EQ(c.secretSummary(""), "");
  EXPECT_EQ(c.convertToString(c.secretSummary(QStringLiteral("摘要"))), QStringLiteral("摘要"));
  const QStringList strokes{R"({"type":"pen"})", R"({"type":"line"})"};
  const ParagraphItems items = NoteCipher::convertPaint(strokes);
  EXPECT_EQ(items, (ParagraphItems{{0, strokes[0]}, {1, strokes[1]}}));
  EXPECT_EQ(NoteCipher::convertPaintToData(items), strokes);
}

TEST(ParagraphItems, ADownloadWithABadItemIsRefusedWhole) {
  EXPECT_EQ(paragraph_items::toJson({{0, "x"}}), OJson::parse(R"([{"index":0,"content":"x"}])"));
  const auto good = paragraph_items::readContents(OJson::parse(R"([{"index":3,"content":"a"},{"content":"b"}])"));
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, (ParagraphItems{{3, "a"}, {1, "b"}}));
  for (const char *bad : {R"({"content":"a"})", R"([{"content":"a"},{"index":1}])", R"([{"content":null}])",
                          R"([{"content":5}])", R"([{"content":{"a":1}}])", R"(["a"])", "null"}) {
    QString why;
    EXPECT_FALSE(paragraph_items::readContents(OJson::parse(bad), &why)) << bad;
    EXPECT_FALSE(why.isEmpty());
  }
  // A stroke given as an object is taken as its JSON text; a missing one is refused.
  const auto paints = paragraph_items::readPaints(OJson::parse(R"([{"index":0,"content":{"a":1}},{"content":"s"}])"));
  ASSERT_TRUE(paints);
  EXPECT_EQ(NoteCipher::convertPaintToData(*paints), (QStringList{R"({"a":1})", "s"}));
  EXPECT_FALSE(paragraph_items::readPaints(OJson::parse(R"([{"index":0}])")));
}

TEST_F(StoreTest, SyncPasswordDigest) {
  OJson idx = index({note("a-1", "A")});
  idx["lastUpdateTime"] = 5;
  writeJson("db.json", idx);
  auto m = load();
  setUserFields(*m, {{"cloud", true}});
  EXPECT_FALSE(NoteServices::of(*m).sync().verifyMd5key(""));  // no password set: nothing passes
  EXPECT_EQ(NoteServices::of(*m).sync().verifyCloud().value("msg"), SyncService::noSyncPassword());

  EXPECT_TRUE(NoteServices::of(*m).sync().setMd5key("secret1"));
  EXPECT_EQ(m->state().md5key, kKey);
  EXPECT_GT(m->state().lastUpdateTime, 5);
  EXPECT_EQ(readJson("db.json")["md5key"], kKey.toStdString());
  EXPECT_TRUE(NoteServices::of(*m).sync().verifyMd5key("secret1"));
  EXPECT_FALSE(NoteServices::of(*m).sync().verifyMd5key("secret2"));
  EXPECT_EQ(NoteServices::of(*m).sync().verifyCloud().value("status"), "OK");
  // The index holds the digest: its owner's alone.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(data + "/db.json").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The same password again saves nothing.
  ASSERT_TRUE(m->waitForWrites());
  m.reset();
  idx["md5key"] = kKey.toStdString();
  writeJson("db.json", idx);
  m = load();
  EXPECT_FALSE(NoteServices::of(*m).sync().setMd5key("secret1"));
  EXPECT_EQ(m->state().lastUpdateTime, 5);
}

TEST_F(StoreTest, ADamagedDigestCountsAsNoPassword) {
  for (const QString &stored : {QString(kKey).toUpper(), QStringLiteral("k"), kKey + "0"}) {
    OJson idx = index({note("a-1", "A", 0, "", "x\n\n" + marker() + enc("y"))});
    idx["md5key"] = stored.toStdString();
    writeJson("db.json", idx);
    auto m = load();
    setUserFields(*m, {{"cloud", true}});
    EXPECT_EQ(m->state().md5key, stored);  // kept as stored
    EXPECT_EQ(NoteServices::of(*m).sync().syncKey(), "");
    EXPECT_FALSE(NoteServices::of(*m).sync().verifyMd5key("secret1"));
    EXPECT_EQ(NoteServices::of(*m).sync().verifyCloud().value("msg"), SyncService::noSyncPassword());
    EXPECT_EQ(NoteServices::of(*m).sync().convertToString(enc("y")), enc("y"));  // never used as a key
    m->save();
    EXPECT_EQ(readJson("db.json")["md5key"], stored.toStdString());
    // Setting the password again mends it.
    EXPECT_TRUE(NoteServices::of(*m).sync().setMd5key("secret1"));
    EXPECT_TRUE(NoteServices::of(*m).sync().verifyMd5key("secret1"));
  }
}

TEST_F(StoreTest, RetryRewritesOnlyNotesWhoseMarkedParagraphsNowDecrypt) {
  const QString mendable = "head\n\n" + marker() + enc("secret text") + "\n\n\n\ntail";
  const QString foreign = "x\n\n" + marker() + enc("other", kOtherKey);
  Entity a = note("a-1", "A", 0, "", mendable);
  Entity b = note("b-1", "B", 0, "", "plain\n\ntext");
  Entity c = note("c-1", "C", 0, "", foreign);
  Entity bin = note("d-1", "D", 1, "", mendable);
  OJson idx = index({a, b, c}, {bin});
  idx["md5key"] = kKey.toStdString();
  idx["curEntity"] = "b-1";
  writeJson("db.json", idx);
  auto m = load();
  ASSERT_EQ(m->state().curEntityId, "b-1");
  const QByteArray bBefore = read("entity/b-1.json"), cBefore = read("entity/c-1.json"),
                   binBefore = read("entity/d-1.json");

  std::optional<QStringList> rewritten;
  NoteServices::of(*m).sync().checkAllNoteDecrypt([&](const QStringList &ids) { rewritten = ids; });
  EXPECT_FALSE(rewritten);  // it runs on the event loop
  ASSERT_TRUE(waitFor([&] { return rewritten.has_value(); }));
  EXPECT_EQ(*rewritten, QStringList{"a-1"});

  const OJson aFile = readJson("entity/a-1.json");
  EXPECT_EQ(aFile["content"], "head\n\nsecret text\n\n\n\ntail");  // nothing appended
  EXPECT_EQ(aFile["summary"], "headsecret texttail");
  EXPECT_GT(QString::fromStdString(aFile["updateTime"].get<std::string>()).toLongLong(), a.updateTime);
  EXPECT_FALSE(m->getEntityById("c-1")->isContentLoaded());  // read for the retry, not kept in memory
  EXPECT_EQ(read("entity/b-1.json"), bBefore);
  EXPECT_EQ(read("entity/c-1.json"), cBefore);
  EXPECT_EQ(read("entity/d-1.json"), binBefore);  // the recycle bin is not visited
  // The first live note opens and the page is asked to reload.
  EXPECT_EQ(m->state().curEntityId, "a-1");
  EXPECT_TRUE(m->state().changeCurRefresh);

  // Run again with the first note open: the last one opens; nothing is written.
  m->setChangeCurRefresh();
  rewritten.reset();
  NoteServices::of(*m).sync().checkAllNoteDecrypt([&](const QStringList &ids) { rewritten = ids; });
  ASSERT_TRUE(waitFor([&] { return rewritten.has_value(); }));
  EXPECT_TRUE(rewritten->isEmpty());
  EXPECT_EQ(m->state().curEntityId, "c-1");
  EXPECT_TRUE(m->state().changeCurRefresh);
}

TEST_F(StoreTest, RetryYieldsBetweenNotesAndKeepsANewerSave) {
  NoteMachine::delays().decryptSlice = 0;  // one note per turn of the event loop
  Entity a = note("a-1", "A", 0, "", marker() + enc("one"));
  Entity b = note("b-1", "B", 0, "", marker() + enc("two"));
  // In their places: the start changes no record, so the first change of a-1 is the walk's.
  a.askParentId = "0";
  b.askParentId = "1";
  OJson idx = index({a, b});
  idx["md5key"] = kKey.toStdString();
  idx["curEntity"] = "b-1";
  writeJson("db.json", idx);
  auto m = load();
  ASSERT_TRUE(m->state().currentEntity->isContentLoaded());

  // While the walk is at the first note, the open note is edited and saved,
  // as the autosave does, on the event loop.
  bool edited = false;
  QObject::connect(m.get(), &NoteMachine::notesChanged, m.get(), [&](const QStringList &ids) {
    if (!ids.contains("a-1") || edited) return;
    QTimer::singleShot(0, m.get(), [&] {
      const ConstEntityPtr open = m->state().currentEntity;
      m->saveEditedEntity(open, {.content = "new first line\n\n" + *open->content});
      edited = true;
    });
  });
  std::optional<QStringList> rewritten;
  NoteServices::of(*m).sync().checkAllNoteDecrypt([&](const QStringList &ids) {
    EXPECT_TRUE(edited);  // the edit ran between two notes
    rewritten = ids;
  });
  ASSERT_TRUE(waitFor([&] { return rewritten.has_value(); }));
  EXPECT_EQ(*rewritten, (QStringList{"a-1", "b-1"}));
  EXPECT_EQ(readJson("entity/a-1.json")["content"], "one");
  EXPECT_EQ(readJson("entity/b-1.json")["content"], "new first line\n\ntwo");
}
