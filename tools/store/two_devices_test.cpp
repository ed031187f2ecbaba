// Two data folders of one account, each with its own home, syncing through the
// loopback service. Every step runs the developer tools as a person would from
// a shell: korvane-store for the store, the sync and the change sends,
// korvane-page to open a note and type in it. The devices take turns; nothing
// either of them typed may be lost, and a note only opened is never rewritten.
#include "support/fake_service.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QProcess>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
using Json = nlohmann::json;
constexpr const char *kAccount = "13900000000";

struct Device {
  QString name, home, data;
};

class TwoDevices : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fake.listen());
    fake.setAccount({.openSync = true});
    for (Device *d : {&a, &b}) {
      d->home = QDir::homePath() + "/device-" + d->name;
      d->data = d->home + "/data";
      ASSERT_TRUE(QDir().mkpath(d->data));
      ASSERT_EQ(store(*d, {"account", "login", kAccount, FakeService::code()}).rc, 0);
      ASSERT_EQ(store(*d, {"account", "info"}).rc, 0);
      ASSERT_EQ(store(*d, {"crypt", "set-password", "secret1"}).rc, 0);
    }
  }

  struct Ran {
    int rc = -1;
    QByteArray out, err;
  };
  // One tool run on a device's folder, the service answering meanwhile; it
  // is to exit with rc.
  Ran tool(const Device &d, const char *program, QStringList args, int rc = 0) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", d.home);
    env.insert("XDG_CONFIG_HOME", d.home + "/.config");
    env.insert("XDG_DATA_HOME", d.home + "/.local/share");
    env.insert("XDG_CACHE_HOME", d.home + "/.cache");
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(program), QStringList{"--data", d.data, "--server", fake.url()} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    const bool ended = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 90000);
    EXPECT_TRUE(ended) << program << " " << args.join(' ').toStdString();
    if (!ended) p.kill();
    Ran r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
    EXPECT_EQ(r.rc, rc) << d.name.toStdString() << ": " << args.join(' ').toStdString() << "\n"
                       << r.out.toStdString() << r.err.toStdString();
    return r;
  }
  Ran store(const Device &d, QStringList args, int rc = 0) { return tool(d, KORVANE_STORE_BIN, std::move(args), rc); }
  // The note opened in its page; the actions run, and the tool ends once
  // the change loop's sends are answered. Unless told to keep the loop's own
  // period, the loop ticks every 50 ms after the actions rather than every
  // two seconds.
  Ran page(const Device &d, const QString &id, QStringList actions = {}, int rc = 0, bool quickTicks = true) {
    const QStringList ticks = quickTicks ? QStringList{"--tick", "50"} : QStringList{};
    return tool(d, KORVANE_PAGE_BIN, QStringList{"--note", id} + ticks + actions, rc);
  }
  void sync(const Device &d) {
    const Ran r = store(d, {"sync"});
    const Json j = Json::parse(r.out.toStdString(), nullptr, false);
    EXPECT_EQ(j.value("status", ""), "OK") << d.name.toStdString() << ": " << r.out.toStdString();
  }

  QByteArray noteBytes(const Device &d, const QString &id) const {
    QFile f(d.data + "/entity/" + id + ".json");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  Json note(const Device &d, const QString &id) const {
    return Json::parse(noteBytes(d, id).toStdString(), nullptr, false);
  }
  QString content(const Device &d, const QString &id) const {
    const Json n = note(d, id);
    return n.is_object() && n.contains("content") && n["content"].is_string()
               ? QString::fromStdString(n["content"].get<std::string>())
               : QString();
  }
  // The content's paragraphs, blank ones left out.
  QStringList paragraphs(const Device &d, const QString &id) const {
    return content(d, id).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
  }
  // The device's index (the signed-in account's).
  Json index(const Device &d) const {
    QFile f(d.data + "/" + kAccount + "-db.json");
    return f.open(QIODevice::ReadOnly) ? Json::parse(f.readAll().toStdString(), nullptr, false) : Json();
  }
  static bool listed(const Json &index, const char *list, const QString &id) {
    if (!index.is_object() || !index.contains(list) || !index[list].is_array()) return false;
    for (const Json &v : index[list])
      if (v.is_string() && v.get<std::string>() == id.toStdString()) return true;
    return false;
  }

  FakeService fake;
  Device a{"a"}, b{"b"};
};

QString firstLine(const QByteArray &out) { return QString::fromUtf8(out).section('\n', 0, 0).trimmed(); }
}  // namespace

TEST_F(TwoDevices, EachEditsOpensAndSyncsInTurnAndNothingTypedIsLost) {
  // A writes a note and syncs; B takes it.
  const QString id = firstLine(store(a, {"add", "共享笔记"}).out);
  ASSERT_FALSE(id.isEmpty());
  page(a, id, {"--type", "甲的第一段"});
  ASSERT_EQ(paragraphs(a, id), QStringList{"甲的第一段"});
  sync(a);
  sync(b);
  ASSERT_EQ(paragraphs(b, id), QStringList{"甲的第一段"});

  // A changes it and syncs; B only opens its older copy (the service's
  // answer to the opening's check is lost), which stays as it was, then both
  // sync: A's change holds on both.
  page(a, id, {"--type", "", "--key", "Key_Return", "--keys", "甲的第二段"});
  const QStringList afterA{"甲的第一段", "甲的第二段"};
  ASSERT_EQ(paragraphs(a, id), afterA);
  sync(a);
  const QByteArray bBefore = noteBytes(b, id);
  // The tool gives up on the unanswered check after 3 s, not the default 20.
  fake.script("/api/doc/check", {FakeService::Fault::silence});
  page(b, id, {"--timeout", "3000"});
  EXPECT_EQ(noteBytes(b, id).toStdString(), bBefore.toStdString()) << "opening the note rewrote it";
  sync(b);
  sync(a);
  EXPECT_EQ(paragraphs(a, id), afterA);
  EXPECT_EQ(paragraphs(b, id), afterA);
  // Opened again with the service answering, B's copy is the service's as it is.
  page(b, id);
  EXPECT_EQ(note(b, id)["updateTime"], std::to_string((*fake.notes().note(kAccount, id))["updateTime"].get<qint64>()));

  // B types a paragraph after the first; the change sends alone bring it to
  // A's next sync.
  page(b, id, {"--type", "", "--key", "Key_Return", "--keys", "乙的段落"});
  const QStringList afterB{"甲的第一段", "乙的段落", "甲的第二段"};
  ASSERT_EQ(paragraphs(b, id), afterB);
  sync(a);
  EXPECT_EQ(paragraphs(a, id), afterB);

  // A imports a note larger than 1 MB and tags the shared one; B takes both.
  QString big;
  for (int i = 0; big.size() < 1'500'000; ++i) big += QStringLiteral("第%1行的文字，导入的长笔记\n\n").arg(i);
  const QString bigFile = a.home + "/长笔记.txt";
  {
    QFile f(bigFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big.toUtf8());
  }
  const QString bigId = firstLine(store(a, {"import", bigFile}).out);
  ASSERT_FALSE(bigId.isEmpty());
  const QString bigContent = content(a, bigId);
  ASSERT_GT(bigContent.toUtf8().size(), 1 << 20);
  store(a, {"tag", id, "工作"});
  sync(a);
  sync(b);
  EXPECT_EQ(content(b, bigId), bigContent);
  EXPECT_EQ(note(b, id).value("tags", Json()), Json::array({"工作"}));

  // B sends a favourite and moves the large note into the recycle bin; A takes both.
  store(b, {"send", "fav", id, "true"});
  store(b, {"delete", bigId});
  sync(b);
  sync(a);
  EXPECT_TRUE(listed(index(a), "favList", id));
  EXPECT_TRUE(listed(index(a), "recycleList", bigId));
  EXPECT_FALSE(listed(index(a), "allNoteList", bigId));

  // A drops a picture into the shared note; its sync uploads the file, and B
  // fetches the same bytes through the link it receives.
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString picturePath = a.home + "/图.png";
  ASSERT_TRUE(picture.save(picturePath));
  // The loop's own period: the dropped file is stored and sent on timers of
  // the page that the tool does not wait for.
  page(a, id, {"--drop", picturePath}, 0, false);
  sync(a);
  sync(a);
  sync(b);
  static const QRegularExpression stored(QStringLiteral("(\\{FILE\\}/([^|)]+)\\|\\|[^)]+)\\)"));
  const QRegularExpressionMatch link = stored.match(content(b, id));
  ASSERT_TRUE(link.hasMatch()) << content(b, id).toStdString();
  EXPECT_EQ(store(b, {"file", "fetch", link.captured(1)}).rc, 0);
  QFile sent(a.data + "/file/" + link.captured(2)), fetched(b.data + "/file/" + link.captured(2));
  ASSERT_TRUE(sent.open(QIODevice::ReadOnly) && fetched.open(QIODevice::ReadOnly));
  EXPECT_EQ(fetched.readAll(), sent.readAll());
  const QStringList withPicture = paragraphs(a, id);

  // Each opens the shared note once more and syncs: still every paragraph on both.
  for (Device *d : {&a, &b}) {
    const QByteArray before = noteBytes(*d, id);
    page(*d, id);
    EXPECT_EQ(noteBytes(*d, id).toStdString(), before.toStdString()) << d->name.toStdString();
    sync(*d);
  }
  for (Device *d : {&a, &b}) {
    EXPECT_EQ(paragraphs(*d, id), withPicture) << d->name.toStdString();
    EXPECT_EQ(note(*d, id).value("tags", Json()), Json::array({"工作"})) << d->name.toStdString();
  }
  // Nothing of it left the machines in plain text.
  const auto held = fake.notes().note(kAccount, id);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->dump().find("的段落"), std::string::npos);
}

// The store tool ends after the work its command started: a new note's
// upload and the tree's reports reach the service, and a cleaning's removals
// and the reload of the anonymous store are on disk.
TEST_F(TwoDevices, TheStoreToolEndsAfterTheWorkItStarted) {
  const QString id = firstLine(store(a, {"add", "工具的笔记"}).out);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_TRUE(fake.notes().note(kAccount, id).has_value());
  const QString second = firstLine(store(a, {"add", "第二条"}).out);
  ASSERT_FALSE(second.isEmpty());
  const qsizetype reports = fake.requestsTo("/api/doc/extra-save").size();
  store(a, {"move", id, "-", "--sibling"});
  EXPECT_GT(fake.requestsTo("/api/doc/extra-save").size(), reports);

  store(a, {"account", "logout", "--clean"});
  EXPECT_FALSE(QFile::exists(a.data + "/entity/" + id + ".json"));
  EXPECT_FALSE(QFile::exists(a.data + "/entity/" + second + ".json"));
  QFile anonymous(a.data + "/db.json");
  ASSERT_TRUE(anonymous.open(QIODevice::ReadOnly));
  const Json reloaded = Json::parse(anonymous.readAll().toStdString(), nullptr, false);
  ASSERT_TRUE(reloaded.is_object());
  EXPECT_EQ(reloaded["allNoteList"].size(), 6u);  // the guide notes of an empty store
}

// One program per data folder: while another program holds a device's
// folder, the tools say so and touch nothing (no leftover of an interrupted
// write removed, no index written, nothing sent); once it is free they work.
TEST_F(TwoDevices, AToolOnAFolderInUseSaysSoAndTouchesNothing) {
  const QString id = firstLine(store(a, {"add", "笔记"}).out);
  ASSERT_FALSE(id.isEmpty());
  const QString leftover = a.data + "/" + kAccount + "-db.json.Ab12cd";  // an interrupted index write's
  {
    QFile f(leftover);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{");
  }
  auto snapshot = [&] {
    QStringList out;
    QDirIterator it(a.data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo info(it.next());
      out << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(
                 info.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
  };
  const int other = ::open(QFile::encodeName(a.data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const QStringList before = snapshot();
  const qsizetype requests = fake.requests().size();
  for (const QStringList &args : {QStringList{"load"}, QStringList{"add", "不该写入"},
                                  QStringList{"account", "logout", "--clean"}, QStringList{"sync"}}) {
    const Ran r = store(a, args, 1);
    EXPECT_TRUE(r.err.contains("in use by another program")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
  EXPECT_TRUE(page(a, id, {}, 1).err.contains("in use by another program"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(fake.requests().size(), requests);
  ::close(other);

  store(a, {"load"});
  EXPECT_FALSE(QFile::exists(leftover));
}

// "account login" takes the sign-in page's steps: on a device that has
// been used without an account, the notes made so far become the account's
// (its index lists them, the anonymous index is left empty) and the next
// sync sends them.
TEST_F(TwoDevices, TheToolsSignInTakesTheAnonymousNotesIntoTheAccount) {
  Device c{"c"};
  c.home = QDir::homePath() + "/device-c";
  c.data = c.home + "/data";
  ASSERT_TRUE(QDir().mkpath(c.data));
  const QString id = firstLine(store(c, {"add", "登录前的笔记"}).out);
  ASSERT_FALSE(id.isEmpty());
  const Ran login = store(c, {"account", "login", kAccount, FakeService::code()});
  const Json answer = Json::parse(login.out.toStdString(), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << login.out.toStdString();
  EXPECT_EQ(answer.value("status", ""), "OK");
  EXPECT_EQ(answer["user"].value("phone", ""), kAccount);
  EXPECT_TRUE(listed(index(c), "allNoteList", id));
  QFile anonymous(c.data + "/db.json");
  ASSERT_TRUE(anonymous.open(QIODevice::ReadOnly));
  const Json emptied = Json::parse(anonymous.readAll().toStdString(), nullptr, false);
  ASSERT_TRUE(emptied.is_object());
  EXPECT_TRUE(emptied["allNoteList"].empty());
  ASSERT_EQ(store(c, {"crypt", "set-password", "secret1"}).rc, 0);
  sync(c);
  EXPECT_TRUE(fake.notes().note(kAccount, id).has_value());
}
