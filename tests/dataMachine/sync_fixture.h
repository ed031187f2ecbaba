// A store signed in at the fake service with sync on and a sync password:
// the setting of the full sync and single-note exchange tests.
#pragma once
#include "store_fixture.h"
#include "dataMachine/note_services.h"
#include "dataMachine/sync_run.h"
#include "support/fake_service.h"
#include "user_fields.h"
#include "web/encrypt_data.h"

class SyncTest : public StoreTest {
protected:
  using Fault = FakeService::Fault;
  using Json = FakeNotes::Json;
  static constexpr const char *kAccount = "13800000000";

  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(fake.listen());
    fake.setStampChangeSends(false);
    // No upload, renumbering or usage report of its own lands in the middle of a test's run.
    NoteMachine::delays().renumber = 600000;
    NoteMachine::delays().newNoteUpload = 600000;
    NoteMachine::delays().analysis = 600000;
    SyncRun::delays() = SyncRun::Delays{};
  }

  // A store on the data folder that talks to the loopback service, as it is.
  NoteServices::Owned freshStore() {
    auto m = NoteServices::make(NoteMachine::Options{.startInit = false, .keyring = [] {
      return std::unique_ptr<SecretKeyring>();
    }});
    m->init();
    Deployment d;
    d.setSiteUrl(fake.url());
    d.setFileHostUrl(fake.url());
    NoteServices::of(*m).setDeployment(d);
    return m;
  }

  // A store on the data folder, signed in, sync on, with that sync password
  // ("" none).
  NoteServices::Owned machine(const QString &password = QStringLiteral("secret1")) {
    auto m = freshStore();
    if (NoteServices::of(*m).account().tokenStore().token().isEmpty()) {
      const QVariantMap r = call([&](auto done) { NoteServices::of(*m).account().loginApi(kAccount, FakeService::code(), done); });
      EXPECT_EQ(r.value("status"), "OK");
    }
    setUserFields(*m, {{"cloud", true}});
    if (!password.isEmpty()) NoteServices::of(*m).sync().setMd5key(password);
    return m;
  }

  // One run of that copy to its end.
  SyncRunResult run(NoteMachine &m, SyncCopy copy = SyncCopy::home, std::shared_ptr<SyncRunOutlet> outlet = {}) {
    std::optional<SyncRunResult> result;
    SyncRuns &runs = SyncRuns::of(m);
    auto c = QObject::connect(&runs, &SyncRuns::runFinished, [&](const SyncRunResult &r) {
      if (!result) result = r;
    });
    EXPECT_EQ(runs.start(copy, std::move(outlet)), SyncRuns::Start::started);
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
    QObject::disconnect(c);
    return result.value_or(SyncRunResult{});
  }

  // The bodies of the requests to an "/api" path.
  QList<OJson> bodies(const QString &path) const {
    QList<OJson> out;
    for (const auto &r : fake.requestsTo("/api" + path)) out << OJson::parse(r.body.toStdString(), nullptr, false);
    return out;
  }

  QString account() const { return kAccount; }

  // A note as the service would return it (content in plain text, encrypted here).
  static Json returned(const QString &id, int status = 0, const QString &parent = "0") {
    return Json{{"docId", id.toStdString()}, {"status", status}, {"parentId", parent.toStdString()}};
  }
  static Json contents(const QStringList &paragraphs, const QString &key = EncryptData::generateMD5("secret1")) {
    Json list = Json::array();
    for (int i = 0; i < paragraphs.size(); ++i)
      list.push_back(Json{{"index", i},
                          {"content", paragraphs[i].isEmpty() ? std::string("{{SPACE}}")
                                                              : EncryptData::encryptAES(paragraphs[i], key,
                                                                                        Deployment::defaultCounterBlock())
                                                                    .toStdString()}});
    return list;
  }
  // A scripted service reply with code 0 and this data.
  static FakeService::Reply ok(const Json &data) {
    return {Fault::none, 200, QByteArray::fromStdString(Json{{"code", 0}, {"message", ""}, {"data", data}}.dump())};
  }

  // The program pointed at the data folder of that device, made on first use
  // (a fresh folder named after `prefix` and the device).
  void useDevice(const QString &device, const QString &prefix) {
    NoteWriter::shared().drain();
    const QString base = devices_.contains(device) ? devices_[device] : testenv::freshDir(prefix + device);
    devices_[device] = base;
    QDir().mkpath(base + "/korvane");
    file::writeAbsolute(file::locationDir() + "/base_data.json",
                        QStringLiteral(R"({"basePath":"%1","dbFile":"db.json"})").arg(base).toUtf8());
    file::resetCache();
    data = file::localPath();
    QDir().mkpath(data + "/entity");
  }

  FakeService fake;
  QHash<QString, QString> devices_;
};

// Records what a run shows and opens.
class RecordingOutlet : public SyncRunOutlet {
public:
  void toast(bool success, const QString &text) override { toasts << (success ? "success:" : "error:") + text; }
  void openLater(const QString &route, int ms) override { opened << route + "@" + QString::number(ms); }
  QStringList toasts, opened;
};
