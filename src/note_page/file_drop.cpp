/*
 * Sorts dropped addresses by kind and turns each into a step of the sink, spread over turns of the
 * event loop. drop() appends to queue_ and starts a single-shot timer; runTurn takes addresses
 * from the front and handle() picks the step, until the time is used up or the queue is empty. The
 * sink is held by reference, so it must live as long as files are queued.
 */
#include "note_page/file_drop.h"

#include "base/guarded.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcFileDrop, "note_page.file_drop", QtWarningMsg)

namespace file_drop {

bool isMediaName(const QString &fileName) {
  static const char *const kExtensions[] = {
      // pictures
      "jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng",
      // videos
      "mp4", "wmv", "asf", "asx", "rm", "rmvb", "3gp", "mov", "avi", "m4v", "mkv", "flv"};
  // Only the part after the last "." counts: "trip.old.PNG" gives "png" and is media, while "png"
  // alone is not.
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0) return false;
  const QString extension = fileName.mid(dot + 1).toLower();
  for (const char *known : kExtensions)
    if (extension == QLatin1String(known)) return true;
  return false;
}

Item classify(const QUrl &url) {
  if (!url.isLocalFile() || url.toLocalFile().isEmpty())
    return {Item::Kind::notLocal, QString(), url.toDisplayString(QUrl::RemovePassword | QUrl::PreferLocalFile)};
  // A folder may be dropped with a trailing "/": its name is the last part that is not empty.
  QString path = url.toLocalFile();
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  const QFileInfo info(path);
  // The root "/" has an empty file name, so the path itself names it.
  const QString name = info.fileName().isEmpty() ? path : info.fileName();
  // A path that does not exist is no folder either; it goes on as media or file by its name.
  if (info.isDir()) return {Item::Kind::folder, path, name};
  return {isMediaName(name) ? Item::Kind::media : Item::Kind::file, path, name};
}

std::pair<QString, QString> nameAndExtension(const QString &fileName) {
  // "archive.tar.gz" gives "archive" and "gz"; ".profile" gives "" and "profile".
  return {fileName.section(u'.', 0, 0), fileName.section(u'.', -1)};
}

}  // namespace file_drop

// Returned by reference, so one assignment changes the budget of all queues.
int &FileDropQueue::budgetMs() {
  static int ms = 12;
  return ms;
}

FileDropQueue::FileDropQueue(FileDropSink &sink, QObject *parent) : QObject(parent), sink_(sink) {
  // A zero timer, not a posted call: posted calls that post the next one run
  // back to back before input and timers get their turn.
  turns_ = new QTimer(this);
  turns_->setSingleShot(true);
  turns_->setInterval(0);
  connect(turns_, &QTimer::timeout, this, [this] { guarded(lcFileDrop, "dropped files", [this] { runTurn(); }); });
}

void FileDropQueue::drop(const QList<QUrl> &urls) {
  if (urls.isEmpty()) return;
  sink_.showTextLayer();
  queue_.insert(queue_.end(), urls.begin(), urls.end());
  schedule();
}

void FileDropQueue::schedule() {
  // A drop that comes while a turn is already waiting joins that turn.
  if (!queue_.empty() && !turns_->isActive()) turns_->start();
}

void FileDropQueue::runTurn() {
  QElapsedTimer turn;
  turn.start();
  // The queue is never empty here, as schedule() starts the timer only for a filled one. Time is
  // checked after each file: with a budget of 12 and files of 5 ms each, three run (5, 10, 15).
  do {
    const QUrl url = queue_.front();
    queue_.pop_front();
    // A file whose step failed is behind us: the next ones still run.
    guarded(lcFileDrop, "dropped file", [&] { handle(url); });
  } while (!queue_.empty() && turn.elapsed() < budgetMs());
  // Copies the sink has started may still be under way when drained is emitted.
  if (queue_.empty()) emit drained();
  else schedule();
}

void FileDropQueue::handle(const QUrl &url) {
  using file_drop::Item;
  const Item item = file_drop::classify(url);
  switch (item.kind) {
  case Item::Kind::notLocal:
    sink_.refuse(QStringLiteral("无法插入“%1”：只能插入本机上的文件").arg(item.shown));
    return;
  case Item::Kind::folder:
    sink_.refuse(QStringLiteral("无法插入“%1”：这是一个文件夹").arg(item.shown));
    return;
  case Item::Kind::media:
    // The copy may answer after the queue is gone, so the callback holds a QPointer and checks it
    // before using the sink.
    sink_.saveNewImage(item.path, [queue = QPointer<FileDropQueue>(this)](const QString &stored) {
      if (queue && !stored.isEmpty()) queue->sink_.insertEndImage(QStringLiteral("{FILE}/") + stored);
    });
    return;
  case Item::Kind::file: {
    const auto [name, extension] = file_drop::nameAndExtension(item.shown);
    sink_.saveEndFile(item.path, QFileInfo(item.path).size(), name, extension);
    return;
  }
  }
}
