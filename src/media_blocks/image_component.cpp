/*
 * Shows one picture or video block: it turns the node's source into a frame and writes size,
 * alignment and upload results back to the node. Each input change goes through refresh(), which
 * hides the frame while the node is loading, and otherwise marks a changed picture as wanted or
 * opens the video player. A wanted picture starts at the next paint: a stored file goes straight
 * to the decode pool, a link is downloaded first. Results return to this object, where
 * decodeSerial_ and reply_ tell current ones from stale ones. Player signals feed the same frame
 * with pictures, ratio and play state.
 */
#include "media_blocks/image_component.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"
#include "editor/node_watch.h"
#include "media_blocks/media_blocks.h"
#include "media_blocks/video_controls.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/infrastructure/logging.h"
#include "web/http.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

using block_source::kFilePrefix;

namespace {
// A PNG ends with its IEND chunk and a JPEG with its end marker: a file cut
// short lacks them (the decoders would fill the rest in grey).
bool looksComplete(const QByteArray &format, const QByteArray &tail) {
  if (format == "png") return tail.contains("IEND");
  // The length is given because these are two raw bytes, not text; the search covers the whole
  // tail, so bytes after the marker do no harm.
  if (format == "jpeg" || format == "jpg") return tail.contains(QByteArray::fromRawData("\xff\xd9", 2));
  return true;
}

// Shared by both decode() overloads. A null image means refused or unreadable, and callers pass it
// on as an empty picture.
QImage decodeFrom(QImageReader &reader, const QByteArray &tail, QSizeF shown, qreal dpr) {
  reader.setAllocationLimit(int(ImageComponent::kDecodeLimitMb));
  const QSize full = reader.size();
  // A format that can't tell its size before decoding skips the scaling and the pixel check; the
  // reader's allocation limit still holds for it.
  if (full.isValid() && !full.isEmpty()) {
    // The target is in device pixels: 400 x 300 shown at a ratio of 2 asks for 800 wide, so a 4000
    // x 3000 picture is read at 800 x 600. A shown width of zero leaves the full size.
    const QSize target = (shown * dpr).toSize();
    // Never above the picture's own size; the ratio stays.
    if (target.width() > 0 && target.width() < full.width())
      reader.setScaledSize(QSize(target.width(), std::max(1, int(qint64(full.height()) * target.width() / full.width()))));
    // A picture that claims more pixels than the limit allows, even scaled, is refused.
    const QSize out = reader.scaledSize().isValid() ? reader.scaledSize() : full;
    // Four bytes are counted for a pixel. The product is taken in 64 bits because 40000 x 30000 x
    // 4 is 4.8 billion, past the range of int.
    if (qint64(out.width()) * out.height() * 4 > ImageComponent::kDecodeLimitMb * 1024 * 1024) return {};
  }
  if (!looksComplete(reader.format(), tail)) return {};
  return reader.read();
}

constexpr qint64 kTail = 1024;

// Made with the first linked picture; it goes with the application.
QObject *network() {
  static QObject *const manager = http::newManager(QCoreApplication::instance());
  return manager;
}
}  // namespace

// Returned by reference so the delay can be changed; the value is read when a video first starts,
// not when the block is made.
int &ImageComponent::firstPlayMs() {
  static int ms = 1000;
  return ms;
}

QImage ImageComponent::decode(const QString &path, QSizeF shown, qreal dpr) {
  QByteArray tail;
  QFile file(path);
  // A file shorter than the tail is read from its start. One that can't be opened leaves the tail
  // empty, so a PNG or JPEG is then refused.
  if (file.open(QIODevice::ReadOnly) && file.seek(std::max<qint64>(0, file.size() - kTail))) tail = file.read(kTail);
  file.close();
  QImageReader reader(path);
  return decodeFrom(reader, tail, shown, dpr);
}

// The buffer has to outlive the reader that points to it, which holds because the picture is fully
// read before this returns.
QImage ImageComponent::decode(const QByteArray &bytes, QSizeF shown, qreal dpr) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return decodeFrom(reader, bytes.right(kTail), shown, dpr);
}

ImageComponent::ImageComponent(const ImageInputs &inputs, QWidget *parent) : QWidget(parent), inputs_(inputs) {
  setObjectName(QStringLiteral("imageBlock"));
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setInterval(kBlinkMs);
  connectGuarded(blinkTimer_, &QTimer::timeout, this, lcEditorGestures, "image blink", [this] {
    blink_ = !blink_;
    update();
  });
  // Comes after the timer is made, since refresh() starts or stops it.
  refresh();
}

ImageComponent::~ImageComponent() {
  if (reply_) http::abort(reply_);
  decodeJob_.cancel();
}

// The inputs are replaced as a whole, even when only the selection changed; loadPicture() compares
// the source, so the same picture isn't loaded again.
void ImageComponent::setInputs(const ImageInputs &inputs) {
  inputs_ = inputs;
  refresh();
}

QString ImageComponent::stateName() const {
  if (inputs_.node && inputs_.node->isLoading()) return inputs_.isCloud ? QStringLiteral("syncing") : QStringLiteral("missing");
  return QStringLiteral("shown");
}

// Needs a node; size, alignment and text are parsed afresh from its alt text on each call, so the
// node stays their only source.
ResizeFrameInputs ImageComponent::frameInputs() const {
  ResizeFrameInputs f;
  const QString alt = inputs_.node->altText();
  f.size = block_source::reduceSize(alt);
  if (inputs_.isVideo) f.size.setHeight(f.size.height() - 100);
  f.ratio = ratio_;
  f.video = inputs_.isVideo;
  f.alignment = block_source::reduceAlignment(alt);
  f.text = block_source::reduceText(alt);
  f.link = inputs_.link;
  f.isCloud = inputs_.isCloud;
  f.progress = inputs_.node->progress();
  f.hideTools = !inputs_.selected;
  f.isPlaying = isPlaying_;
  return f;
}

void ImageComponent::refresh() {
  if (!inputs_.node) return;
  const bool loading = inputs_.node->isLoading();
  if (loading) {
    if (frame_) frame_->hide();
  } else {
    if (!frame_) {
      frame_ = new ResizeImageFrame(frameInputs(), this, this);
      connect(frame_, &ResizeImageFrame::shownSizeChanged, this, [this] {
        guarded(lcEditorLayout, "image size", [&] {
          emit heightChanged();
          // The row of a video follows its frame (the ratio arrives from the player).
          if (inputs_.isVideo) updateGeometry();
        });
      });
      // The block may already have its size when the frame is made, and resizeEvent() reaches only
      // an existing frame, so both values are set here too.
      frame_->setGeometry(rect());
      frame_->setBlockWidth(width());
    } else {
      frame_->setInputs(frameInputs());
    }
    frame_->show();
    // A video opens once its block shows (not in a page that is going away).
    if (inputs_.isVideo) {
      // A block that is still hidden gets its player from showEvent() instead.
      if (isVisible()) playerInit();
    } else {
      loadPicture();
    }
  }
  // Starting a running timer would restart its interval, so frequent input changes would hold back
  // the blink.
  if (inputs_.selected && !blinkTimer_->isActive()) blinkTimer_->start();
  if (!inputs_.selected) blinkTimer_->stop();
  update();
}

void ImageComponent::loadPicture() {
  // refresh() gets here on every input change; without this test a mere selection would clear the
  // picture and fetch it again.
  if (inputs_.url == loadedUrl_) return;
  loadedUrl_ = inputs_.url;
  ++decodeSerial_;  // a result for the old source is dropped
  decodeJob_.cancel();
  if (reply_) http::abort(reply_);
  fetching_ = false;
  picture_ = QImage();
  decodedWidth_ = 0;
  frame_->setPicture(picture_);
  // Nothing is read here. The first paint picks this up, so a picture never scrolled into view
  // costs no download or decode.
  pictureWanted_ = true;
  update();
}

// A failed load counts as settled, and so does a picture still waiting for its first paint. A
// video settles without a player, on failure, or after its first pause.
bool ImageComponent::isSettled() const {
  if (fetching_) return false;
  if (inputs_.isVideo) return !player_ || failed_ || firstPaused_;
  return true;
}

// Gives logical pixels: a picture of 800 x 600 in a block 400 wide is decoded for 400 x 300.
QSizeF ImageComponent::decodeSize() const {
  QSizeF shown = frame_ ? frame_->shownSize() : block_source::reduceSize(inputs_.node->altText());
  // Never wider than the block shows it.
  if (width() > 0 && shown.width() > width()) shown = QSizeF(width(), shown.height() * width() / shown.width());
  return shown;
}

void ImageComponent::startPicture() {
  // Cleared before any early return, so each source gets one attempt and a failure isn't repeated
  // by every later paint.
  pictureWanted_ = false;
  if (!frame_ || inputs_.url.isEmpty()) return;
  const QSizeF shown = decodeSize();
  if (!inputs_.link) {
    decodeLater(inputs_.url, {}, shown);
    return;
  }
  const QUrl url(inputs_.url);
  // A link with another scheme is not fetched; the block keeps its empty picture.
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return;
  reply_ = http::get(network(), {.url = url, .transferTimeoutMs = kDownloadTimeoutMs});
  fetching_ = true;
  QPointer<QIODevice> reply = reply_;
  http::onDownloadProgress(reply, this, guard(lcEditorLayout, "picture progress", [reply](qint64 received, qint64 total) {
                             // Both numbers are checked: the total stops a large download early,
                             // the received count stops one whose total is unknown.
                             if (reply && (received > kMaxDownload || total > kMaxDownload)) http::abort(reply);
                           }));
  http::onFinished(reply, this, guard(lcEditorLayout, "picture loaded", [this, reply, shown] {
                     if (!reply) return;
                     // Comes before the next test so that a reply replaced by a newer one is freed
                     // as well.
                     reply->deleteLater();
                     if (reply != reply_) return;
                     fetching_ = false;
                     if (http::error(reply) != http::kNoError) return;
                     // The size is the one taken when the download began; this call sets fetching_
                     // again, so isSettled() stays false between download and decode.
                     decodeLater({}, reply->readAll(), shown);
                   }));
}

// Either the path or the bytes are given; an empty path selects the bytes. The worker gets copies
// and never touches the widget.
void ImageComponent::decodeLater(const QString &path, const QByteArray &bytes, QSizeF shown) {
  const quint64 serial = ++decodeSerial_;
  const qreal dpr = devicePixelRatioF();
  // Kept in device pixels and set before the result arrives; onSizeChange() compares against it.
  decodedWidth_ = shown.width() * dpr;
  fetching_ = true;
  // A decode not started yet is dropped once a newer one is asked for or the block goes.
  decodeJob_.cancel();
  decodeJob_ = jobs::start<QImage>(
      {.pool = jobs::Pool::pictures, .context = this},
      [path, bytes, shown, dpr](jobs::Job &) { return path.isEmpty() ? decode(bytes, shown, dpr) : decode(path, shown, dpr); },
      [this, serial](const QImage &image) { pictureDecoded(serial, image); });
}

void ImageComponent::pictureDecoded(quint64 serial, const QImage &image) {
  // Cancelling may come too late for a decode already running. If number 5 ends after number 6 was
  // asked for, it is dropped and fetching_ stays true for 6.
  if (serial != decodeSerial_) return;
  fetching_ = false;
  picture_ = image;
  if (frame_) frame_->setPicture(picture_);
}

void ImageComponent::playerInit() {
  // Both refresh() and showEvent() call this, so an existing player ends it at once. The frame
  // must exist by now, as the controls are built on it.
  if (player_ || !inputs_.blocks || !inputs_.blocks->media() || inputs_.url.isEmpty()) return;
  player_ = inputs_.blocks->media()->makePlayer();
  connectGuarded(player_.get(), &MediaPlayer::playingChanged, this, lcEditorGestures, "video playing",
                 [this](bool playing) {
                   if (playing && firstPlay_) {
                     // Only the first start is cut short, after firstPlayMs(), 1000 by default.
                     // Clearing the flag first lets later starts play on, and firstPaused_ then
                     // makes the block settled.
                     firstPlay_ = false;
                     QPointer<ImageComponent> self(this);
                     QTimer::singleShot(firstPlayMs(), this, guard(lcEditorGestures, "video first pause", [self] {
                                          if (!self || !self->player_) return;
                                          self->player_->pause();
                                          self->firstPaused_ = true;
                                        }));
                   }
                   if (playing == isPlaying_) return;
                   isPlaying_ = playing;
                   if (frame_) frame_->setInputs(frameInputs());
                 });
  connectGuarded(player_.get(), &MediaPlayer::frameSizeChanged, this, lcEditorGestures, "video size",
                 [this](QSize size) {
                   // An empty size would divide by zero below. A video of 1920 x 1080 gives a
                   // ratio of 0.5625.
                   if (size.isEmpty()) return;
                   ratio_ = qreal(size.height()) / size.width();
                   if (frame_) frame_->setInputs(frameInputs());
                 });
  connectGuarded(player_.get(), &MediaPlayer::frameChanged, this, lcEditorGestures, "video frame", [this] {
    if (frame_) frame_->setPicture(player_->frame());
  });
  connectGuarded(player_.get(), &MediaPlayer::failed, this, lcEditorGestures, "video failed",
                 [this](const QString &reason) {
                   // Both flags change even for a hidden block, so isSettled() doesn't wait for a
                   // pause that won't come.
                   firstPlay_ = false;
                   failed_ = true;
                   // A block of a page already replaced says nothing.
                   if (isVisible()) toast(ToastKind::error, reason);
                 });
  controls_ = new VideoControls(frame_);
  controls_->setPlayer(player_.get());
  frame_->setVideoControls(controls_);
  // Opened last, so that no signal of the player is missed by the connections above.
  player_->open(inputs_.url);
}

// The width passed in is ignored, since the frame already knows its block width. The 200 equals
// the height of the notice box that paintEvent() draws while loading.
qreal ImageComponent::heightFor(qreal) const {
  if (!inputs_.node || inputs_.node->isLoading() || !frame_) return 200;
  return frame_->shownSize().height();
}

void ImageComponent::paintEvent(QPaintEvent *) {
  guarded(lcEditorLayout, "image paint", [&] {
    // The first paint shows the block is in view: its picture is wanted now.
    if (pictureWanted_) startPicture();
    QPainter p(this);
    if (inputs_.selected) p.fillRect(rect(), inputs_.selectionColor);
    if (inputs_.node && inputs_.node->isLoading()) {
      const QRect box(0, 0, 400, 200);
      p.fillRect(box, QColor(0xf0, 0xf0, 0xf0));
      p.setPen(QColor(0x66, 0x66, 0x66));
      const QString text = inputs_.isCloud
                               ? QStringLiteral("图片/视频同步中...\n若长时间未加载请在原设备点击图片上传按钮或删除后重新插入")
                               : QStringLiteral("原文件未上传到云\n请在原设备点击上传按钮或删除后重新插入");
      p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    if (inputs_.selected && blink_) {
      // The caret is 2 pixels wide: in a block 800 wide it starts at 798 when the node's caret is
      // on the right, else at 0.
      const qreal x = inputs_.node && inputs_.node->isRight() ? width() - 2 : 0;
      p.fillRect(QRectF(x, 0, 2, height()), inputs_.caretColor);
    }
  });
}

void ImageComponent::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  guarded(lcEditorLayout, "image shown", [&] {
    if (inputs_.isVideo && frame_ && inputs_.node && !inputs_.node->isLoading()) playerInit();
  });
}

void ImageComponent::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (frame_) {
    frame_->setGeometry(rect());
    frame_->setBlockWidth(width());
  }
}

void ImageComponent::mousePressEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "image press", [&] {
    if (inputs_.node && !inputs_.selected && inputs_.blocks && inputs_.blocks->host())
      inputs_.blocks->host()->selectMediaBlock(inputs_.node->id());
    // Accepted even when the block is already selected, so the press doesn't travel on to the
    // parent widget.
    event->accept();
  });
}

void ImageComponent::toast(ToastKind kind, const QString &text) const {
  if (inputs_.blocks) inputs_.blocks->toast(kind, text);
}

// Decoding again helps only if the last decode was scaled down. With 800 asked for and 800
// received, growing to 600 at a ratio of 2 needs 1200 and decodes again; a picture only 500 wide
// is already at full size. The 1 absorbs rounding.
void ImageComponent::onSizeChange(QSizeF size) {
  if (!inputs_.node) return;
  // A picture shown wider than it was decoded is decoded again (a stored file only).
  if (!inputs_.isVideo && !inputs_.link && !picture_.isNull() && picture_.width() + 1 >= int(decodedWidth_) &&
      size.width() * devicePixelRatioF() > decodedWidth_ + 1)
    decodeLater(inputs_.url, {}, size);
  // The node is changed before the callback runs, so the document is reported with the new size in
  // place.
  block_source::changeImageSize(*inputs_.node, size);
  if (inputs_.documentChanged) inputs_.documentChanged();
}

void ImageComponent::onAlignChange(block_source::ImageAlign align) {
  if (!inputs_.node) return;
  block_source::changeImageAlign(*inputs_.node, align);
  if (inputs_.documentChanged) inputs_.documentChanged();
}

// Does nothing before the block has been shown, because the player is made only then.
void ImageComponent::onPlay() {
  if (player_) player_->play();
}

// A linked picture has no stored file to copy, so its address goes to the clipboard; a stored one
// goes through the host's save.
void ImageComponent::onSave() {
  if (!inputs_.node || !inputs_.blocks) return;
  if (inputs_.link) {
    QGuiApplication::clipboard()->setText(block_source::reduceLinkUrl(inputs_.node->imageUrl()));
    toast(ToastKind::success, QStringLiteral("图片/视频链接已复制到粘贴板"));
    return;
  }
  if (!inputs_.blocks->host()) return;
  // Hyphens stand in the time as well, since Windows file names can't hold colons.
  QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
  const QString extension = inputs_.url.section(u'.', -1);
  QPointer<ImageComponent> self(this);
  inputs_.blocks->host()->saveCopy(inputs_.url, name + u'.' + extension, extension, this,
                                   [self](const QString &answer) {
                                     // The answer may arrive after the block is gone, hence the
                                     // guarded pointer. An empty answer or an error shows no
                                     // message here.
                                     if (self && !answer.isEmpty() && !answer.startsWith(QLatin1String("Error: ")))
                                       self->toast(ToastKind::success, QStringLiteral("保存成功"));
                                   });
}

void ImageComponent::onUpload() {
  if (inputs_.link || !inputs_.node || !inputs_.blocks || !inputs_.blocks->store()) return;
  NoteMachine *store = inputs_.blocks->store();
  const QString extension = inputs_.url.section(u'.', -1);
  // The base name ends at the first dot while the extension starts after the last:
  // "/x/abc.tmp.png" gives "abc" and "png".
  const QString base = inputs_.url.section(u'/', -1).section(u'.', 0, 0);
  const QString link = NoteServices::of(*store).storedFiles().getOldFilePath(base, extension);
  auto node = inputs_.node;
  // Read before the upload starts and used only to choose the message if it fails; it doesn't stop
  // the upload.
  const bool canSync = NoteServices::of(*store).sync().verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK");
  QPointer<ImageComponent> self(this);
  // Only a copy the store took renames the source; otherwise the old source
  // stays and the block is idle again (the transfer clears its state).
  NoteServices::of(*store).sync().uploadFile(link, extension, guard(lcEditorGestures, "picture uploaded", [self, node, link, canSync](bool uploaded) {
                      if (uploaded) {
                        // Uses the captured node, not the widget, so an upload that ends after the
                        // block is gone still renames the source; only the change callback needs
                        // the block.
                        node->setImageUrl(kFilePrefix + link);
                        if (self && self->inputs_.documentChanged) self->inputs_.documentChanged();
                      } else if (self && !canSync) {
                        self->toast(ToastKind::error, QStringLiteral("请先开启云同步"));
                      }
                    }),
                    NodeWatch<ImageNode>::of(node));
}
