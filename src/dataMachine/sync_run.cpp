#include "dataMachine/sync_run.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSyncRun, "dataMachine.syncrun", QtWarningMsg)

namespace {
const QString kRunStatus = QStringLiteral("status");
bool runOk(const QVariantMap &m) { return m.value(kRunStatus) == QLatin1String("OK"); }

struct CopyRules {
  bool setsFlag;
  bool successToast;
  bool errorToast;
  bool followUps;
};
CopyRules rulesOf(SyncCopy copy) {
  switch (copy) {
    case SyncCopy::home: return {true, true, true, true};
    case SyncCopy::signin: return {false, true, true, false};
    case SyncCopy::account: return {true, false, true, false};
    case SyncCopy::import: return {false, true, false, false};
  }
  return {};
}
}  // namespace

const char *syncCopyName(SyncCopy copy) {
  switch (copy) {
    case SyncCopy::home: return "home";
    case SyncCopy::signin: return "signin";
    case SyncCopy::account: return "account";
    case SyncCopy::import: return "import";
  }
  return "";
}

std::optional<SyncCopy> syncCopyFromName(const QString &name) {
  for (SyncCopy c : {SyncCopy::home, SyncCopy::signin, SyncCopy::account, SyncCopy::import})
    if (name == QLatin1String(syncCopyName(c))) return c;
  return std::nullopt;
}

SyncRun::Delays &SyncRun::delays() {
  static Delays d;
  return d;
}

SyncRun::SyncRun(NoteMachine &store, SyncCopy copy, std::shared_ptr<SyncRunOutlet> outlet)
    : QObject(&store), store_(store), copy_(copy), outlet_(std::move(outlet)) {
  result_.copy = copy;
}

SyncRun::~SyncRun() = default;

bool SyncRun::accountIsTheSame() const {
  return account_ == NoteServices::of(store_).account().userInfo().value(QStringLiteral("phone")).toString() + QLatin1Char('\n') +
                         NoteServices::of(store_).account().tokenStore().token();
}

void SyncRun::step(const char *what, const std::function<void()> &fn) {
  if (ended_) return;
  try {
    fn();
  } catch (const std::exception &e) {
    qCWarning(lcSyncRun) << "the sync run failed in" << what << ":" << e.what();
    end(false, SyncService::syncServiceError());
  } catch (...) {
    qCWarning(lcSyncRun) << "the sync run failed in" << what;
    end(false, SyncService::syncServiceError());
  }
}

void SyncRun::begin() {
  account_ = NoteServices::of(store_).account().userInfo().value(QStringLiteral("phone")).toString() + QLatin1Char('\n') +
             NoteServices::of(store_).account().tokenStore().token();
  // The run's merges mark the index; it is written once at the end.
  store_.holdIndex();
  holdsIndex_ = true;
  step("start", [this] {
    if (rulesOf(copy_).setsFlag) {
      setFlag_ = true;
      NoteServices::of(store_).sync().setIsUpdating(true);
    }
    // First what other accounts' indexes list and the start's look at the
    // note files (edits a kill kept from the index), both read off the
    // window's thread.
    QPointer<SyncRun> self(this);
    store_.files().whenOtherAccountIdsKnown(this, [self] {
      if (!self) return;
      // A stored key never checked against the account's notes is checked
      // first; then changes stored but not sent go before any note is exchanged.
      NoteServices::of(self->store_).sync().checkStoredKey([self](const QVariantMap &key) {
        if (!self) return;
        self->step("key check", [&] {
          if (!runOk(key)) return self->end(false, key.value(QStringLiteral("msg")).toString());
          NoteServices::of(self->store_).sync().sendUnsent([self](const QVariantMap &r) {
            if (self) self->step("unsent", [&] { self->unsentSent(r); });
          });
        });
      });
    });
  });
}

void SyncRun::unsentSent(const QVariantMap &r) {
  // Changes that could not go up are merged with the service's copies
  // (SyncService::keepUnsent) instead of being replaced by them.
  if (!runOk(r)) qCInfo(lcSyncRun) << "unsent changes not taken:" << r.value(QStringLiteral("msg")).toString();
  QPointer<SyncRun> self(this);
  NoteServices::of(store_).sync().checkUpdateApi([self](const QVariantMap &r) {
    if (self) self->step("check-user", [&] { self->checked(r); });
  });
}

void SyncRun::checked(const QVariantMap &r) {
  if (!runOk(r)) return end(false, r.value(QStringLiteral("msg")).toString());
  if (!r.value(QStringLiteral("isNeedUpdate")).toBool()) return end(true, QStringLiteral("无需同步"), true);
  if (!accountIsTheSame()) return end(false, QStringLiteral("账号已变更，同步已停止"));
  QPointer<SyncRun> self(this);
  NoteServices::of(store_).sync().checkNotesUpdateApi([self](const QVariantMap &r) {
    if (self) self->step("check-all", [&] { self->listed(r); });
  });
}

void SyncRun::listed(const QVariantMap &r) {
  if (!runOk(r)) return end(false, r.value(QStringLiteral("msg")).toString());
  ids_ = r.value(QStringLiteral("docs")).toStringList();
  next_ = 0;
  // The merges skip other accounts' notes: their ids are known first.
  QPointer<SyncRun> self(this);
  store_.files().whenOtherAccountIdsKnown(this, [self] {
    if (self) self->step("batch", [&] { self->nextBatch(); });
  });
}

void SyncRun::nextBatch() {
  if (next_ >= ids_.size()) return end(true, QStringLiteral("同步完成"));
  // A sign-out or another account since the start: nothing more is merged.
  if (!accountIsTheSame()) return end(false, QStringLiteral("账号已变更，同步已停止"));
  const QStringList slice = ids_.mid(next_, kBatch);
  next_ += slice.size();
  QPointer<SyncRun> self(this);
  NoteServices::of(store_).sync().getNotesNewApi(slice, [self](const QVariantMap &r) {
    if (self) self->step("batch", [&] { self->batchDone(r); });
  });
}

void SyncRun::batchDone(const QVariantMap &r) {
  if (!runOk(r)) return end(false, r.value(QStringLiteral("msg")).toString());
  ++result_.batches;
  result_.merged += r.value(QStringLiteral("merged")).toInt();
  // The run's end (the index queued, the upload scan started) on a turn of
  // its own: the window does not hold for it and the last merge at once.
  if (next_ >= ids_.size()) {
    QTimer::singleShot(0, this, [this] { step("end", [this] { nextBatch(); }); });
    return;
  }
  nextBatch();
}

void SyncRun::end(bool ok, const QString &msg, bool nothingToSync) {
  if (ended_) return;
  ended_ = true;
  if (std::exchange(holdsIndex_, false)) guarded(lcSyncRun, "sync run index", [&] { store_.releaseIndex(); });
  const CopyRules rules = rulesOf(copy_);
  result_.ok = ok;
  result_.msg = msg;
  auto show = [&](bool success, const QString &text) {
    result_.toast = text;
    result_.toastIsError = !success;
    if (outlet_) outlet_->toast(success, text);
  };
  guarded(lcSyncRun, "sync run end", [&] {
    if (ok) {
      if (!nothingToSync && rules.successToast) show(true, QStringLiteral("同步完成"));
      return;
    }
    if (rules.errorToast) show(false, msg);
    if (!rules.followUps) return;
    if (msg == SyncService::noSyncPassword() || msg == SyncService::keyRefusedText()) {
      result_.then = QStringLiteral("account");
      if (outlet_) outlet_->openLater(QStringLiteral("/account"), delays().accountPage);
    } else if (msg == QStringLiteral("登录过期") || msg == QStringLiteral("请先登录")) {
      result_.then = QStringLiteral("login");
      NoteServices::of(store_).account().logout(true);
      if (outlet_) outlet_->openLater(QStringLiteral("/login"), delays().loginPage);
    }
  });
  if (setFlag_) {
    setFlag_ = false;
    guarded(lcSyncRun, "sync run flag", [&] { NoteServices::of(store_).sync().setIsUpdating(false); });
  }
  // The batches only marked the index; it is written once, now.
  guarded(lcSyncRun, "index save", [&] { store_.flushIndex(); });
  result_.lastUpdateTime = store_.state().lastUpdateTime;
  // Files stored before sync was possible (signed out, sync off) go up now.
  if (ok) guarded(lcSyncRun, "file upload", [&] { NoteServices::of(store_).sync().allFileSync(); });
  emit finished(result_);
  deleteLater();
}

// ---- SyncRuns -----------------------------------------------------------------

SyncRuns::SyncRuns(NoteMachine &store) : QObject(&store), store_(store) {}

SyncRuns &SyncRuns::of(NoteMachine &store) {
  if (auto *runs = store.findChild<SyncRuns *>(QString(), Qt::FindDirectChildrenOnly)) return *runs;
  return *new SyncRuns(store);
}

SyncRuns::Start SyncRuns::start(SyncCopy copy, std::shared_ptr<SyncRunOutlet> outlet) {
  if (!current_) {
    launch(copy, std::move(outlet));
    return Start::started;
  }
  // A tap on the cloud button during a run does nothing; another copy runs once after it.
  if (copy == SyncCopy::home) return Start::ignored;
  for (const Waiting &w : std::as_const(waiting_))
    if (w.copy == copy) return Start::queued;
  waiting_.append({copy, std::move(outlet)});
  return Start::queued;
}

QList<SyncCopy> SyncRuns::queued() const {
  QList<SyncCopy> out;
  for (const Waiting &w : waiting_) out << w.copy;
  return out;
}

void SyncRuns::launch(SyncCopy copy, std::shared_ptr<SyncRunOutlet> outlet) {
  auto *run = new SyncRun(store_, copy, std::move(outlet));
  current_ = run;
  connect(run, &SyncRun::finished, this, [this, run](const SyncRunResult &result) {
    if (current_ == run) current_ = nullptr;
    emit runFinished(result);
    if (!current_ && !waiting_.isEmpty()) {
      Waiting next = waiting_.takeFirst();
      launch(next.copy, std::move(next.outlet));
    }
  });
  emit runStarted(copy);
  run->begin();
}
