// One note: its place in the tree, its status, title and summary, and the
// content of its four layers. A record read from the index is a summary record
// (content not loaded); a record read from the note file "entity/<id>.json" is full.
// Note files are written compactly with a fixed key order (see toJson).
#pragma once

#include "base/file.h"
#include "base/json_util.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QObject;

// A stored record holds a value of the wrong kind.
class EntityFormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Arguments of a new note (the version is given separately).
struct EntityNewArgs {
  QString id;  // "" makes a fresh UUID v4
  bool isSecret = false;
  QString parent;
  int status = 0;
  QString title;
};

// Named arguments of update(); fields must be given in this order.
struct EntityUpdate {
  std::optional<QString> title;
  std::optional<QString> summary;
  std::optional<QString> mode;
  std::optional<QString> content;
  std::optional<QStringList> tags;
  std::optional<OJson> messages;
  std::optional<QStringList> children;
  std::optional<QString> parent;
  std::optional<QString> askParentId;
  std::optional<QString> bgFilePath;
  std::optional<QByteArray> mindMapContent;  // UTF-8
  std::optional<QByteArray> flowChartContent;
  std::optional<QStringList> paint;
  std::optional<int> height;
  std::optional<int> status;
  std::optional<bool> isSecret;
  std::optional<bool> isShowBg;
  std::optional<int> width;
  std::optional<qint64> createTime;
  std::optional<qint64> updateTime;
};


class Entity {
public:
  static constexpr int kDefaultWidth = 900;
  static constexpr int kDefaultHeight = 1286;
  static constexpr int kSummaryLength = 60;
  // Titles are bounded where they enter (sync, import, the title field), in
  // UTF-16 units; lists draw at most kShownTitleLength of a title.
  static constexpr int kMaxTitleLength = 1000;
  static constexpr int kShownTitleLength = 300;

  using NewArgs = EntityNewArgs;
  using Update = EntityUpdate;

  Entity() = default;
  // A new note: content "\n\n", both times now.
  explicit Entity(const QString &version, const NewArgs &args = {});

  // Reads a decoded note file or summary record; id, status and version come
  // from the arguments. Throws EntityFormatError on a value of the wrong kind.
  static Entity fromJson(const OJson &obj, const QString &version, const QString &id, int status);

  void update(const Update &u);

  // The note file's compact text (22 keys in a fixed order).
  std::string fileText() const;
  // The size of fileText() in bytes.
  qint64 fileSize() const;
  // The note as messages name it: its title (cut to 40 characters) in
  // quotes, or its id when it has no title.
  QString label() const;
  // The note file object (22 keys).
  OJson toJson() const;
  // The summary record kept in the index (13 keys).
  OJson toSubJson() const;
  // Compact text of toSubJson(), cached while the summary fields are unchanged.
  const std::string &subJsonText() const;
  // That text made on another thread: the summary fields and the cached text
  // taken on the record's thread (summaryCopy), the text made from them on
  // any thread (summaryTextOf: the cached one while the fields are the
  // same), then kept back as the record's cache on its thread, unless the
  // cache changed since the copy (keepSummaryText).
  struct SummaryText;
  struct SummaryCopy {
    std::shared_ptr<const SummaryText> cached;
    std::shared_ptr<const Entity> values;  // the summary fields only
  };
  SummaryCopy summaryCopy() const;
  static std::shared_ptr<const SummaryText> summaryTextOf(const SummaryCopy &copy);
  void keepSummaryText(const SummaryCopy &taken, std::shared_ptr<const SummaryText> made) const;

  // Deletes the note file; false when none was there.
  bool remove() const;
  // Unloads the layers (content none, diagrams "", strokes emptied).
  void clearContent();

  // Relative path of the note file, or "" when the id cannot name a file.
  QString filePath() const;
  static QString filePathFor(const QString &id);

  bool isContentLoaded() const { return content.has_value(); }

  // The summary of a content: line feeds removed, first 60 UTF-16 units,
  // never ending inside a surrogate pair.
  static QString summaryOf(const QString &content);
  // The first units of a text, never ending inside a surrogate pair.
  static QString prefixOf(const QString &text, int length);
  // The title cut to kMaxTitleLength; *cut says whether it was.
  static QString boundedTitle(const QString &title, bool *cut = nullptr);
  static qint64 nowMs();
  // The text form of a stored value: a text as is, null as "null", others as JSON.
  static QString textForm(const OJson &v);
  // The paint list as the note file stores it: the JSON text of the list,
  // written as a JSON string. Kept while the list stays equal, so saving a
  // note with many strokes does not escape them again. A stored field that
  // the list does not give back as read (a damaged field, items that are not
  // texts) is written as it was stored until the list changes.
  const std::string &paintFieldText() const;

  QString id;
  QString version;
  int status = 0;
  QString title;
  QString summary;
  std::optional<QString> content;  // none: not loaded (summary record)
  QStringList tags;
  OJson messages = OJson::array();
  QString mode = QStringLiteral("TEXT");
  bool isSecret = false;
  bool isShowBg = false;
  int height = kDefaultHeight;
  int width = kDefaultWidth;
  QStringList paint;  // stroke records, each a JSON text
  // The stored "paint" could not be read: the note opens with no strokes and
  // the stored field is written back unchanged until the strokes change.
  // Memory only.
  bool paintDamaged = false;
  qint64 createTime = 0;
  qint64 updateTime = 0;
  bool isOpen = false;  // expanded in the tree; memory only
  QStringList children;
  QString parent;
  QString askParentId;
  QString bgFilePath;
  // The diagram layers' texts, in UTF-8 as the note file holds them.
  QByteArray flowChartContent;
  QByteArray mindMapContent;

private:
  // Note files are written by the store's files alone (DataFolderFiles::queueNote).
  friend class DataFolderFiles;
  friend struct NoteMachineTesting;
  // Writes the note file. A full record replaces the file; a summary record
  // rewrites only the summary keys of the stored file (nothing when it cannot
  // be read). Throws file::FileError on a write error and EntityFormatError
  // when the stored file cannot be decoded. Returns whether a file was written.
  bool save();
  // The bytes save() writes: a full record's file text, or the stored file
  // (read through readStored) with its summary keys rewritten; none when
  // nothing is to be written. Throws as save() does, but writes nothing;
  // file::TooLargeError when the bytes would be more than `limit`.
  using StoredReader = std::function<file::ReadResult(const QString &path)>;
  std::optional<QByteArray> fileBytes(const StoredReader &readStored, qint64 limit = file::kMaxNoteFileBytes);

  // The summary text and the summary values it was written from; a copied
  // record starts without it.
  struct SubCache {
    SubCache() = default;
    SubCache(const SubCache &) {}
    SubCache &operator=(const SubCache &) {
      text.reset();
      return *this;
    }
    std::shared_ptr<const SummaryText> text;
  };
  mutable SubCache subCache_;
  // Fills paint from the stored field (fromJson).
  void readPaint(const OJson &stored);
  // The note file's text as written pieces and the large values between them.
  struct FileParts;
  FileParts fileParts() const;
  // paintFieldText() and the list it was written from (shared by copies).
  struct PaintCache {
    QStringList list;
    std::shared_ptr<const std::string> text;
  };
  mutable PaintCache paintCache_;
};

// A summary record's text and the summary values it was written from.
struct Entity::SummaryText {
  Entity values;
  std::string text;
};
