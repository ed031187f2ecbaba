// A fresh data folder per test: "base_data.json" points the program at a new
// folder below the temporary home, and the signed-in user's keys are cleared.
#pragma once

#include "base/file.h"
#include "dataMachine/note_services.h"
#include "base/note_writer.h"
#include "base/preferences.h"
#include "dataMachine/machine.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <functional>

// The keys of a stored object in their order.
inline std::vector<std::string> keysOf(const OJson &j) {
  std::vector<std::string> k;
  for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
  return k;
}

// Holds the store's writer (its jobs queue, none is written) while it lives;
// drained when it goes.
struct WriterHold {
  WriterHold() { NoteWriter::shared().hold(true); }
  ~WriterHold() { NoteWriter::shared().drain(); }
  WriterHold(const WriterHold &) = delete;
  WriterHold &operator=(const WriterHold &) = delete;
};

class StoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    base = testenv::freshDir(QStringLiteral("store"));
    QDir().mkpath(base + "/korvane");
    QDir().mkpath(file::locationDir());
    file::writeAbsolute(file::locationDir() + "/base_data.json",
                        QStringLiteral(R"({"basePath":"%1","dbFile":"db.json"})").arg(base).toUtf8());
    file::resetCache();
    data = file::localPath();
    QDir().mkpath(data + "/entity");
    for (const char *k : {"user_name", "user_token", "user_phone", "user_id", "user_cloud", "user_totalSpace",
                          "user_useSpace"})
      preferences::remove(QLatin1String(k));
    NoteMachine::delays() = NoteMachine::Delays{};
    file::testing::setWritesFail(false);
  }

  NoteServices::Owned load() {
    auto m = NoteServices::make(NoteMachine::Options{.startInit = false});
    m->init();
    return m;
  }
  // load(), then the writer's work waited for: the guide notes' pictures of
  // a first start are whole in the file folder (tests that look at it, or
  // make its writes fail).
  NoteServices::Owned loadWritten() {
    auto m = load();
    m->waitForWrites();
    return m;
  }

  // The data folder and its note folder made read-only. File modes do not
  // stop a privileged user: the file layer then fails the writes as a
  // read-only file system would.
  void makeReadOnly() const {
    NoteWriter::shared().drain();
    const auto ro = QFile::ReadOwner | QFile::ExeOwner;
    QFile::setPermissions(data + "/entity", ro);
    QFile::setPermissions(data, ro);
    QTemporaryFile probe(data + "/probe-XXXXXX");
    if (probe.open()) file::testing::setWritesFail(true);
  }
  void makeWritable() const {
    file::testing::setWritesFail(false);
    const auto rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(data, rw);
    QFile::setPermissions(data + "/entity", rw);
  }

  // Reads and writes wait for the store's queued writes first (the writer
  // is asynchronous).
  QByteArray read(const QString &rel) const {
    NoteWriter::shared().drain();
    QFile f(data + "/" + rel);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }
  OJson readJson(const QString &rel) const { return OJson::parse(read(rel).toStdString(), nullptr, false); }
  void write(const QString &rel, const QByteArray &bytes) const {
    NoteWriter::shared().drain();
    file::writeAbsolute(data + "/" + rel, bytes);
  }
  void writeJson(const QString &rel, const OJson &j) const { write(rel, QByteArray::fromStdString(j.dump())); }

  // Writes a full note file and gives the record.
  Entity note(const QString &id, const QString &title, int status = 0, const QString &parent = QString(),
              const QString &content = QStringLiteral("\n\n")) const {
    Entity e(QStringLiteral("2.7.0"), {.id = id, .parent = parent, .status = status, .title = title});
    e.update({.content = content});
    writeJson(Entity::filePathFor(id), e.toJson());
    return e;
  }

  // An index holding the given live notes (all top level) and recycled notes.
  OJson index(const QList<Entity> &live, const QList<Entity> &recycled = {}) const {
    OJson j = OJson::object();
    j["version"] = "2.7.0";
    j["fontSize"] = 16.0;
    OJson all = OJson::array(), fold = OJson::array(), rec = OJson::array(), vos = OJson::object();
    for (const auto &e : live) {
      all.push_back(e.id.toStdString());
      if (e.parent.isEmpty()) fold.push_back(e.id.toStdString());
      vos[e.id.toStdString()] = e.toSubJson();
    }
    for (const auto &e : recycled) {
      rec.push_back(e.id.toStdString());
      vos[e.id.toStdString()] = e.toSubJson();
    }
    j["foldList"] = fold;
    j["recycleList"] = rec;
    j["allNoteList"] = all;
    j["entityVos"] = vos;
    return j;
  }

  // True when each note of ids carries its position in the list.
  static bool numbered(const NoteMachine &m, const QStringList &ids) {
    for (int i = 0; i < ids.size(); ++i) {
      ConstEntityPtr e = m.getEntityById(ids[i]);
      if (!e || e->askParentId != QString::number(i)) return false;
    }
    return true;
  }

  // Runs the event loop until cond holds or ms pass; true when it held.
  template <class Cond> static bool waitFor(Cond cond, int ms = 30000) { return QTest::qWaitFor(cond, ms); }

  // Runs an operation of the store and waits for its answer.
  static QVariantMap call(const std::function<void(NoteMachine::ResultDone)> &op, int ms = 30000) {
    QVariantMap result;
    op([&](const QVariantMap &r) { result = r; });
    EXPECT_TRUE(waitFor([&] { return !result.isEmpty(); }, ms));
    return result;
  }

  // Runs the event loop for ms milliseconds: only for checking that something
  // does not happen.
  static void spin(int ms) {
    QDeadlineTimer t(ms);
    while (!t.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  QString base;
  QString data;
};
