// A full sync run: the stored key's check, the changes stored but not sent
// (SyncService::sendUnsent), check-user, check-all, then the named notes in
// batches of ten through "/doc/list". The four copies of the run (the home window's, the
// sign-in page's, the account page's and the import page's) are one run with
// the copy as data (SyncCopy): it decides whether the sync-in-progress flag is
// set, which toasts show and what follows a failure.
//
// SyncRuns keeps one run at a time per store: start() begins a run, or, while
// one lasts, ignores a home run (a second tap on the cloud button) and queues
// any other copy once, to start after the current run. Each run is an object
// of its own (a child of the store) that reports through the caller's
// SyncRunOutlet (toasts, a route opened later) and ends with finished(). Every
// end, whatever ended it, clears the flag the run set; a run that ended well
// starts the upload of stored files without a cloud copy (allFileSync).
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class NoteMachine;

enum class SyncCopy { home, signin, account, import };

// "home", "signin", "account" or "import", and back (none for other text).
const char *syncCopyName(SyncCopy copy);
std::optional<SyncCopy> syncCopyFromName(const QString &name);

// What a run shows and opens, for the caller to carry out.
class SyncRunOutlet {
public:
  virtual ~SyncRunOutlet() = default;
  virtual void toast(bool success, const QString &text) = 0;
  // Opens the route ("/account" or "/login") after ms milliseconds.
  virtual void openLater(const QString &route, int ms) = 0;
};

// How a run ended.
struct SyncRunResult {
  SyncCopy copy = SyncCopy::home;
  bool ok = true;
  QString msg;                  // the failure text, or what the run found
  std::optional<QString> toast; // what the user was shown
  bool toastIsError = false;
  int batches = 0;              // batches merged
  int merged = 0;               // notes merged
  qint64 lastUpdateTime = 0;
  QString then;                 // "account", "login" or "" (nothing opened)
};

class SyncRun : public QObject {
  Q_OBJECT
public:
  struct Delays {
    int accountPage = 1000;  // the account page after the missing-password refusal
    int loginPage = 1600;    // "/login" after an expired login
  };
  static Delays &delays();

  // The batch size of "/doc/list".
  static constexpr int kBatch = 10;

  SyncCopy copy() const { return copy_; }

signals:
  void finished(const SyncRunResult &result);

private:
  friend class SyncRuns;
  SyncRun(NoteMachine &store, SyncCopy copy, std::shared_ptr<SyncRunOutlet> outlet);
  ~SyncRun() override;
  void begin();
  void unsentSent(const QVariantMap &result);
  void checked(const QVariantMap &result);
  void listed(const QVariantMap &result);
  void nextBatch();
  void batchDone(const QVariantMap &result);
  // Ends the run once: the flag it set cleared, toasts and follow-ups shown,
  // finished() emitted, the object deleted later.
  void end(bool ok, const QString &msg, bool nothingToSync = false);
  // Runs a step of the run; an exception ends it with an error.
  void step(const char *what, const std::function<void()> &fn);
  bool accountIsTheSame() const;

  NoteMachine &store_;
  SyncCopy copy_;
  std::shared_ptr<SyncRunOutlet> outlet_;
  QString account_;
  QStringList ids_;
  qsizetype next_ = 0;
  bool setFlag_ = false;
  bool holdsIndex_ = false;
  bool ended_ = false;
  SyncRunResult result_;
};

// The runs of one store (a child object of it, made on first use).
class SyncRuns : public QObject {
  Q_OBJECT
public:
  enum class Start { started, queued, ignored };

  static SyncRuns &of(NoteMachine &store);

  // Starts a run of that copy, or queues or ignores it while one lasts.
  Start start(SyncCopy copy, std::shared_ptr<SyncRunOutlet> outlet = {});
  // The run now in progress, or null.
  SyncRun *current() const { return current_; }
  // Copies waiting for the current run to end, in order.
  QList<SyncCopy> queued() const;

signals:
  void runStarted(SyncCopy copy);
  void runFinished(const SyncRunResult &result);

private:
  explicit SyncRuns(NoteMachine &store);
  void launch(SyncCopy copy, std::shared_ptr<SyncRunOutlet> outlet);
  NoteMachine &store_;
  SyncRun *current_ = nullptr;
  struct Waiting {
    SyncCopy copy;
    std::shared_ptr<SyncRunOutlet> outlet;
  };
  QList<Waiting> waiting_;
};
