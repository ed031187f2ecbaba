// Block sources: the text that names the file or address behind an image,
// file or video block (and a note's background file).
//   stored file:      "{FILE}/" name ["||" size] ["||" remote address]
//   network resource: "{Link}/" address
// "{FILE}" stands for the data folder's "file" folder.
#pragma once
#include <QString>
#include <optional>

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

}  // namespace block_source
