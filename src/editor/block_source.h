// Block sources: the text that names the file or address behind an image,
// file or video block (and a note's background file).
//   stored file:      "{FILE}/" name ["||" size] ["||" remote address]
//   network resource: "{Link}/" address
// "{FILE}" stands for the data folder's "file" folder. The resolvers turn a
// source into a local path or an address that can be opened; a stored name
// that is not one path segment resolves to nothing. Image alt text (caption,
// size and alignment) is read and written in image_alt_text.h.
#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class NoteMachine;
class TransferWatch;

namespace block_source {

inline const QString kFilePrefix = QStringLiteral("{FILE}/");
inline const QString kLinkPrefix = QStringLiteral("{Link}/");
inline const QString kSeparator = QStringLiteral("||");

struct Source {
  enum class Kind { file, link, other };
  Kind kind = Kind::other;
  QString name;                 // file: the stored file name
  std::optional<qint64> size;   // file: size in bytes, when given
  QString remote;               // file: address of the cloud copy, "" when none
  QString url;                  // link: the address; other: the whole text

  bool operator==(const Source &) const = default;
};

Source parse(const QString &text);
// The text form of a stored file reference.
QString fileRef(const QString &name, std::optional<qint64> size = std::nullopt,
                const QString &remote = QString());
QString linkRef(const QString &url);
QString toText(const Source &source);
// The absolute path of a stored file inside dataFolder's "file" folder, or ""
// when the source is not a stored file or its name could leave that folder.
QString localPath(const Source &source, const QString &dataFolder);

// Where cloud copies live: the file host's address and the maker's web domain.
struct CloudConfig {
  QString fileHost;  // "https://files.example.com", with or without a final "/"
  QString domain;    // "example.com" (an address given here counts by its host)
  // The deployment's values.
  static CloudConfig fromDeployment();
};

// Whether text is the address of a cloud copy: a URL with the https scheme (or
// the file host's own) whose host is the file host's or lies inside the domain.
bool isCloudAddress(const QString &text, const CloudConfig &cloud);

// The file block's resolver: the local path when the file is there, else the
// cloud copy's address when the source's last part is one, else the local
// path although nothing is there; "" for a source that names no stored file.
QString reduceFileUrl(const QString &source, const QString &dataFolder, const CloudConfig &cloud);
// The address of a network source: the text without its first "{Link}/".
QString reduceLinkUrl(const QString &source);

// Kinds by extension, anywhere in the text, letters in any case.
bool isVideo(const QString &text);
bool isAudio(const QString &text);
bool isDocument(const QString &text);

// Fetches the cloud copies of missing pictures, 1500 ms after they were asked
// for, at most one transfer per target file at a time. The transfer is a seam:
// until one is installed every fetch answers failure.
class CloudFetcher : public QObject {
  Q_OBJECT
public:
  // Fetches url into targetPath and calls done(true) on completion, done(false)
  // on an error; may answer later on the event loop. The watch (may be null)
  // shows the transfer on its block.
  using Downloader = std::function<void(const QString &url, const QString &targetPath,
                                        std::function<void(bool)> done, std::shared_ptr<TransferWatch> watch)>;
  static constexpr int kDelayMs = 1500;

  explicit CloudFetcher(QObject *parent = nullptr);
  void setDownloader(Downloader downloader) { downloader_ = std::move(downloader); }
  // The store whose files still queued with its writer (a first start's
  // guide pictures) are waited for, never fetched; none: nothing is waited for.
  void setStore(const NoteMachine *store);
  // When the store is still writing the file at targetPath, done joins the
  // target's waiters and runs once the writer has answered; true then.
  bool waitForStore(const QString &targetPath, std::function<void()> done);
  void setDelayMs(int ms) { delayMs_ = ms; }
  // Fetches url into targetPath after the delay (kDelayMs); done runs when that fetch ends,
  // well or not. A target already asked for only adds done to its waiters.
  void fetchLater(const QString &url, const QString &targetPath, std::function<void()> done,
                  std::shared_ptr<TransferWatch> watch = {});
  bool isFetching(const QString &targetPath) const { return waiters_.contains(targetPath); }
  // How many transfers were started (tests).
  int started() const { return started_; }

private:
  void start(const QString &url, const QString &targetPath, std::shared_ptr<TransferWatch> watch);
  void finish(const QString &targetPath);

  Downloader downloader_;
  QPointer<const NoteMachine> store_;
  int delayMs_ = kDelayMs;
  QHash<QString, QList<std::function<void()>>> waiters_;
  int started_ = 0;
};

// The image block's resolver: the local path when the file is there, else ""
// (the block shows its missing state). A file the fetcher's store is still
// writing is waited for; otherwise, when the source carries a cloud address,
// its copy is fetched into the file folder under the stored name. fetched()
// runs when the wait or the fetch ends.
QString reduceImageUrl(const QString &source, const QString &dataFolder, const CloudConfig &cloud,
                       CloudFetcher &fetcher, std::function<void()> fetched);

// A picked picture copied into the file folder.
struct SavedImage {
  QString ref;      // what follows "{FILE}/" in the new source; "" when nothing was copied
  QString caption;  // the picked file's name up to its first "."
  QString error;    // why nothing was copied, for the user
  bool ok() const { return !ref.isEmpty(); }
};
// The store's download of cloud copies as a fetcher's transfer.
CloudFetcher::Downloader storeDownloader(NoteMachine *store);

// Copies the picked file (stored name: a new UUID and its extension) off the
// window's thread; done hears the result on `context` when the copy is whole
// (never when `context` went first), and one second later the copy goes to
// the store's upload. A failed copy is a result: the caller keeps the
// block's empty source.
void saveImage(NoteMachine &store, const QString &path, QObject *context, std::function<void(const SavedImage &)> done);

}  // namespace block_source
