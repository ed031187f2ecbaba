// ImageComponent: the block widget of an ImageNode with a source. While the
// file is missing a box with the sync or not-uploaded text; else the picture
// or the video inside the resize frame. Pictures decode at the shown size
// within the allocation limit (a broken or bomb picture shows the frame
// empty); network pictures load over http(s) only, at most 50 MB, with a
// time-out. A picture is read and decoded by a job of the "pictures" pool when
// the block is first painted (so only blocks in view hold pictures), at the
// width it is shown x device pixel ratio, and again when a drag makes it
// wider; a decode is cancelled when the block goes or asks for another. A video
// opens when its block first shows, plays a second and pauses on its frame; its
// frames are painted from the player's image, and while the block is selected
// a control strip plays, pauses and seeks.
#pragma once
#include "base/job.h"
#include "media_blocks/media_player.h"
#include "media_blocks/resize_frame.h"
#include "ui_kit/toast.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ImageNode;
class MediaBlocks;
class VideoControls;
class QIODevice;
class QTimer;

struct ImageInputs {
  std::shared_ptr<ImageNode> node;
  QString url;       // resolved: a local path, a network address, "" while missing
  bool link = false; // a network source
  bool isCloud = false;
  bool isVideo = false;
  bool selected = false;
  QColor selectionColor = Qt::transparent;
  QColor caretColor = Qt::black;
  QPointer<MediaBlocks> blocks;
  std::function<void()> documentChanged;
};

class ImageComponent : public QWidget, private ResizeFrameClient {
  Q_OBJECT
public:
  static constexpr int kBlinkMs = 600;
  static constexpr qint64 kMaxDownload = 50 * 1024 * 1024;
  static constexpr int kDownloadTimeoutMs = 15000;
  static constexpr qint64 kDecodeLimitMb = 256;
  static int &firstPlayMs();  // 1000; tests shorten it

  ImageComponent(const ImageInputs &inputs, QWidget *parent);
  ~ImageComponent() override;
  void setInputs(const ImageInputs &inputs);
  const ImageInputs &inputs() const { return inputs_; }
  // The height the block needs for a width.
  qreal heightFor(qreal width) const;

  ResizeImageFrame *frame() const { return frame_; }
  MediaPlayer *player() const { return player_.get(); }
  bool isPlaying() const { return isPlaying_; }
  bool hasPicture() const { return !picture_.isNull(); }
  const QImage &picture() const { return picture_; }
  VideoControls *videoControls() const { return controls_; }
  // No picture is being fetched or decoded, and a video has paused after its
  // first second (or failed).
  bool isSettled() const;
  QString stateName() const;  // "shown", "missing", "syncing"
  // Decodes a picture file at most at `shown` x dpr pixels; null when broken,
  // cut short or larger than the allocation limit.
  static QImage decode(const QString &path, QSizeF shown, qreal dpr);
  static QImage decode(const QByteArray &bytes, QSizeF shown, qreal dpr);

signals:
  // The block's height changed.
  void heightChanged();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void refresh();
  void loadPicture();
  void startPicture();
  void decodeLater(const QString &path, const QByteArray &bytes, QSizeF shown);
  void pictureDecoded(quint64 serial, const QImage &image);
  QSizeF decodeSize() const;
  void playerInit();
  void onSizeChange(QSizeF size) override;
  void onAlignChange(block_source::ImageAlign align) override;
  void onSave() override;
  void onUpload() override;
  void onPlay() override;
  ResizeFrameInputs frameInputs() const;
  void toast(ToastKind kind, const QString &text) const;

  ImageInputs inputs_;
  ResizeImageFrame *frame_ = nullptr;
  QImage picture_;
  QString loadedUrl_;
  bool pictureWanted_ = false;  // the next paint starts the picture
  bool fetching_ = false;
  quint64 decodeSerial_ = 0;
  jobs::CancelToken decodeJob_;  // the latest decode
  qreal decodedWidth_ = 0;      // the width x dpr the picture was asked at
  VideoControls *controls_ = nullptr;
  bool failed_ = false;
  bool firstPaused_ = false;
  QPointer<QIODevice> reply_;  // a linked picture's download (web/http.h)
  std::unique_ptr<MediaPlayer> player_;
  bool firstPlay_ = true;
  bool isPlaying_ = false;
  std::optional<qreal> ratio_;
  QTimer *blinkTimer_;
  bool blink_ = false;
};
