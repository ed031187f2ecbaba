// Pictures of the PDF output: where a stored or network picture comes from,
// its stored size and alignment read from the alt text ("text::WxH::l|r"),
// and the bytes of network pictures fetched before the mapping runs.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>


namespace pdf_images {

enum class Align { left, center, right };

// The local path of a stored picture: "{FILE}/" + a safe name inside the data
// folder's "file" folder (what follows "||" is ignored); none otherwise.
std::optional<QString> reduceUrl(const QString &source, const QString &dataPath);
// The stored size: W x H from the second "::" part; 400 x 400 when the alt
// text has no such part; none when the part is there but not two positive numbers.
std::optional<QSizeF> reduceSize(const QString &altText);
// Left for "l", right for "r" in the third "::" part, else centre.
Align reduceAlignment(const QString &altText);
// The address of a network picture ("{Link}/" removed), or "" for other sources.
QString linkAddress(const QString &source);
// Whether the source names a video file.
bool isVideo(const QString &source);

// The bytes of network pictures by address; shared read-only by the mapping.
using FetchedImages = std::shared_ptr<const QHash<QString, QByteArray>>;

// Fetches network pictures: https only (plain http to this machine), at most
// 20 MB and 10 s each; a failed one is left out of the answer.
class ImageFetcher : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kMaxBytes = qint64(20) << 20;
  static constexpr int kTimeoutMs = 10000;

  explicit ImageFetcher(QObject *parent = nullptr);
  ~ImageFetcher() override;
  // Fetches every address (each once); `done` gets what arrived, on this thread.
  void fetch(const QStringList &addresses, std::function<void(FetchedImages)> done);

private:
  QObject *manager_ = nullptr;  // web/http.h, made with the first fetch
};

}  // namespace pdf_images
