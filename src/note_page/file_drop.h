// Files dropped from the desktop onto the note: each becomes a block at the
// end of the note's text, in drop order. A picture or a video (its file name
// ends in one of the media extensions, letters in any case) is copied into the
// data folder and shown by an image block; any other file goes in as a file
// block. A folder or an address that is not a local file is refused with a
// message naming it; a file that vanished, cannot be read or cannot be copied
// is refused by the copy step, which says why. Nothing is inserted for a
// refused file and the files after it are still handled.
//
// FileDropQueue works through the dropped files a few at a time, at most
// budgetMs() of work per turn of the event loop, so a drop of many pictures
// never holds the window for long. Its steps go to a FileDropSink (the note
// page's insert commands and layer switch).
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <utility>

class QTimer;

namespace file_drop {

// Whether a file name ends in ".jpg", ".png", ".mp4" ... (pictures and videos).
bool isMediaName(const QString &fileName);

// What a dropped address is.
struct Item {
  enum class Kind { media, file, folder, notLocal };
  Kind kind = Kind::notLocal;
  QString path;  // the local path ("" for notLocal)
  QString shown;  // how a message names it: the file name, or the address
};
Item classify(const QUrl &url);

// A file block's name and extension: the file name before its first "." and
// after its last "." (the whole name for both when it holds no ".").
std::pair<QString, QString> nameAndExtension(const QString &fileName);

}  // namespace file_drop

// The steps a drop takes on the open note.
class FileDropSink {
public:
  virtual ~FileDropSink() = default;
  // The note shows its text layer (before the first block is added).
  virtual void showTextLayer() = 0;
  // Copies a picture or video into the data folder; done hears its stored
  // link text when the copy is whole, "" when it was not copied (the sink
  // has said why). Copies answer in the order asked.
  virtual void saveNewImage(const QString &path, std::function<void(const QString &stored)> done) = 0;
  // An image block with `url` after the note's last non-blank node.
  virtual void insertEndImage(const QString &url) = 0;
  // Copies a file and adds its file block after the last non-blank node (a
  // file that cannot be copied: the sink says why, no block).
  virtual void saveEndFile(const QString &path, qint64 size, const QString &name, const QString &extension) = 0;
  // A dropped item that is not handled, with the reason for the user.
  virtual void refuse(const QString &message) = 0;
};

class FileDropQueue : public QObject {
  Q_OBJECT
public:
  // Work per turn of the event loop, in milliseconds (at least one file a turn).
  static int &budgetMs();

  explicit FileDropQueue(FileDropSink &sink, QObject *parent = nullptr);

  // Queues the dropped addresses after those not handled yet; the note shows
  // its text layer at once, the files follow on later turns.
  void drop(const QList<QUrl> &urls);
  // Dropped addresses not handled yet.
  int pending() const { return int(queue_.size()); }

signals:
  // The last queued file was handled.
  void drained();

private:
  void schedule();
  void runTurn();
  void handle(const QUrl &url);

  FileDropSink &sink_;
  std::deque<QUrl> queue_;
  QTimer *turns_ = nullptr;
};
