#include "media_blocks/image_component.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "media_blocks/media_blocks.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/infrastructure/logging.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTimer>

using block_source::kFilePrefix;

namespace {
QImage decodeFrom(QImageReader &reader, QSizeF shown, qreal dpr) {
  reader.setAllocationLimit(int(ImageComponent::kDecodeLimitMb));
  const QSize full = reader.size();
  if (full.isValid() && !full.isEmpty()) {
    const QSize target = (shown * dpr).toSize();
    // Never above the picture's own size; the ratio stays.
    if (target.width() > 0 && target.width() < full.width())
      reader.setScaledSize(QSize(target.width(), std::max(1, int(qint64(full.height()) * target.width() / full.width()))));
    // A picture that claims more pixels than the limit allows, even scaled, is refused.
    const QSize out = reader.scaledSize().isValid() ? reader.scaledSize() : full;
    if (qint64(out.width()) * out.height() * 4 > ImageComponent::kDecodeLimitMb * 1024 * 1024) return {};
  }
  QImage image = reader.read();
  return image;
}

QNetworkAccessManager &network() {
  static QNetworkAccessManager manager;
  return manager;
}
}  // namespace

int &ImageComponent::firstPlayMs() {
  static int ms = 1000;
  return ms;
}

QImage ImageComponent::decode(const QString &path, QSizeF shown, qreal dpr) {
  QImageReader reader(path);
  return decodeFrom(reader, shown, dpr);
}

QImage ImageComponent::decode(const QByteArray &bytes, QSizeF shown, qreal dpr) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return decodeFrom(reader, shown, dpr);
}

ImageComponent::ImageComponent(const ImageInputs &inputs, QWidget *parent) : QWidget(parent), inputs_(inputs) {
  setObjectName(QStringLiteral("imageBlock"));
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setInterval(kBlinkMs);
  connectGuarded(blinkTimer_, &QTimer::timeout, this, lcEditorGestures, "image blink", [this] {
    blink_ = !blink_;
    update();
  });
  refresh();
}

ImageComponent::~ImageComponent() {
  if (reply_) reply_->abort();
}

void ImageComponent::setInputs(const ImageInputs &inputs) {
  inputs_ = inputs;
  refresh();
}

QString ImageComponent::stateName() const {
  if (inputs_.node && inputs_.node->isLoading()) return inputs_.isCloud ? QStringLiteral("syncing") : QStringLiteral("missing");
  return QStringLiteral("shown");
}

ResizeFrameInputs ImageComponent::frameInputs() const {
  ResizeFrameInputs f;
  const QString alt = inputs_.node->altText();
  f.size = block_source::reduceSize(alt);
  if (inputs_.isVideo) f.size.setHeight(f.size.height() - 100);
  f.ratio = ratio_;
  f.video = inputs_.isVideo;
  f.alignment = block_source::reduceAligment(alt);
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
      frame_ = new MKResizeImage(frameInputs(), this, this);
      connect(frame_, &MKResizeImage::shownSizeChanged, this, [this] {
        guarded(lcEditorLayout, "image size", [&] {
          updateGeometry();
          emit heightChanged();
        });
      });
      frame_->setGeometry(rect());
      frame_->setBlockWidth(width());
    } else {
      frame_->setInputs(frameInputs());
    }
    frame_->show();
    if (inputs_.isVideo) playerInit();
    else loadPicture();
  }
  if (inputs_.selected && !blinkTimer_->isActive()) blinkTimer_->start();
  if (!inputs_.selected) blinkTimer_->stop();
  update();
}

void ImageComponent::loadPicture() {
  if (inputs_.url == loadedUrl_) return;
  loadedUrl_ = inputs_.url;
  const QSizeF shown = block_source::reduceSize(inputs_.node->altText());
  const qreal dpr = devicePixelRatioF();
  if (!inputs_.link) {
    picture_ = decode(inputs_.url, shown, dpr);
    frame_->setPicture(picture_);
    return;
  }
  const QUrl url(inputs_.url);
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return;
  QNetworkRequest request(url);
  request.setTransferTimeout(kDownloadTimeoutMs);
  reply_ = network().get(request);
  QPointer<QNetworkReply> reply = reply_;
  connectGuarded(reply.data(), &QNetworkReply::downloadProgress, this, lcEditorLayout, "picture progress",
                 [reply](qint64 received, qint64 total) {
                   if (reply && (received > kMaxDownload || total > kMaxDownload)) reply->abort();
                 });
  connectGuarded(reply.data(), &QNetworkReply::finished, this, lcEditorLayout, "picture loaded",
                 [this, reply, shown, dpr] {
                   if (!reply) return;
                   reply->deleteLater();
                   if (reply->error() != QNetworkReply::NoError) return;
                   picture_ = decode(reply->readAll(), shown, dpr);
                   if (frame_) frame_->setPicture(picture_);
                 });
}

void ImageComponent::playerInit() {
  if (player_ || !inputs_.blocks || !inputs_.blocks->media() || inputs_.url.isEmpty()) return;
  player_ = inputs_.blocks->media()->makePlayer();
  connectGuarded(player_.get(), &MediaPlayer::playingChanged, this, lcEditorGestures, "video playing",
                 [this](bool playing) {
                   if (playing && firstPlay_) {
                     firstPlay_ = false;
                     QPointer<ImageComponent> self(this);
                     QTimer::singleShot(firstPlayMs(), this, guard(lcEditorGestures, "video first pause", [self] {
                                          if (self && self->player_) self->player_->pause();
                                        }));
                   }
                   if (playing == isPlaying_) return;
                   isPlaying_ = playing;
                   if (frame_) frame_->setInputs(frameInputs());
                 });
  connectGuarded(player_.get(), &MediaPlayer::frameSizeChanged, this, lcEditorGestures, "video size",
                 [this](QSize size) {
                   if (size.isEmpty()) return;
                   ratio_ = qreal(size.height()) / size.width();
                   if (frame_) frame_->setInputs(frameInputs());
                 });
  connectGuarded(player_.get(), &MediaPlayer::frameChanged, this, lcEditorGestures, "video frame", [this] {
    if (frame_) frame_->setPicture(player_->frame());
  });
  connectGuarded(player_.get(), &MediaPlayer::failed, this, lcEditorGestures, "video failed",
                 [this](const QString &reason) {
                   firstPlay_ = false;
                   toast(ToastKind::error, reason);
                 });
  player_->open(inputs_.url);
}

qreal ImageComponent::heightFor(qreal) const {
  if (!inputs_.node || inputs_.node->isLoading() || !frame_) return 200;
  return frame_->shownSize().height();
}

void ImageComponent::paintEvent(QPaintEvent *) {
  guarded(lcEditorLayout, "image paint", [&] {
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
      const qreal x = inputs_.node && inputs_.node->isRight() ? width() - 2 : 0;
      p.fillRect(QRectF(x, 0, 2, height()), inputs_.caretColor);
    }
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
    event->accept();
  });
}

void ImageComponent::toast(ToastKind kind, const QString &text) const {
  if (inputs_.blocks) inputs_.blocks->toast(kind, text);
}

void ImageComponent::onSizeChange(QSizeF size) {
  if (!inputs_.node) return;
  block_source::changeImageSize(*inputs_.node, size);
  if (inputs_.documentChanged) inputs_.documentChanged();
}

void ImageComponent::onAlignChange(block_source::ImageAlign align) {
  if (!inputs_.node) return;
  block_source::changeImageAlign(*inputs_.node, align);
  if (inputs_.documentChanged) inputs_.documentChanged();
}

void ImageComponent::onPlay() {
  if (player_) player_->play();
}

void ImageComponent::onSave() {
  if (!inputs_.node || !inputs_.blocks) return;
  if (inputs_.link) {
    QGuiApplication::clipboard()->setText(block_source::reduceLinkUrl(inputs_.node->imageUrl()));
    toast(ToastKind::success, QStringLiteral("图片/视频链接已复制到粘贴板"));
    return;
  }
  if (!inputs_.blocks->host()) return;
  QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
  const QString extension = inputs_.url.section(u'.', -1);
  QPointer<ImageComponent> self(this);
  inputs_.blocks->host()->saveCopy(inputs_.url, name + u'.' + extension, extension, this,
                                   [self](const QString &answer) {
                                     if (self && !answer.isEmpty() && !answer.startsWith(QLatin1String("Error: ")))
                                       self->toast(ToastKind::success, QStringLiteral("保存成功"));
                                   });
}

void ImageComponent::onUpload() {
  if (inputs_.link || !inputs_.node || !inputs_.blocks || !inputs_.blocks->store()) return;
  NoteMachine *store = inputs_.blocks->store();
  const QString extension = inputs_.url.section(u'.', -1);
  const QString base = inputs_.url.section(u'/', -1).section(u'.', 0, 0);
  const QString link = store->getOldFilePath(base, extension);
  if (store->upLoadFile(link, extension)) {
    inputs_.node->setImageUrl(kFilePrefix + link);
    if (inputs_.documentChanged) inputs_.documentChanged();
  } else {
    // A refused upload keeps the old source and leaves the block idle.
    inputs_.node->setIsLoading(false);
    inputs_.node->setProgress(0);
    toast(ToastKind::error, QStringLiteral("请先开启云同步"));
  }
}
