/*
 * Draws and runs the card of a file block: playback of audio, recording into the block's file,
 * saving a copy and uploading to the cloud. The node's source string decides the kind, size and
 * cloud state shown, while localUrl_ holds the resolved address that the player and recorder open.
 * Handlers change the node or the recording state, and refresh() then derives the visible buttons
 * from both. Player, recorder and transfers answer later, so their callbacks must cope with a card
 * that has gone.
 */
#include "media_blocks/file_card.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/node_watch.h"
#include "media_blocks/media_blocks.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/infrastructure/logging.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

using block_source::kFilePrefix;
using block_source::kSeparator;

namespace file_card {
// Hours are not padded, minutes and seconds take two digits: 3725 seconds give 1:02:05.
QString formatDuration(qint64 seconds) {
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The second part of a source is a byte count when there are three parts, or two parts of which
// the second does not hold the cloud domain. 1572864 bytes give 1.50MB; a source without a
// readable count gives an empty text, which callers take as "no size".
QString sizeText(const QString &source, const QString &cloudDomain) {
  const QStringList parts = source.split(kSeparator);
  const bool sized = parts.size() == 3 ||
                     (parts.size() == 2 && (cloudDomain.isEmpty() || !parts[1].contains(cloudDomain)));
  if (!sized) return {};
  bool ok = false;
  const qint64 bytes = parts[1].toLongLong(&ok);
  if (!ok) return {};
  return QString::number(double(bytes) / 1024 / 1024, 'f', 2) + QStringLiteral("MB");
}

// Only the part before the first separator is tested, in lower case, so a size or cloud address
// behind it cannot affect the kind. The first test that succeeds wins.
Kind kindOf(const QString &source) {
  const QString first = source.split(kSeparator).first().toLower();
  if (block_source::isDocument(first)) return Kind::document;
  if (block_source::isAudio(first)) return Kind::audio;
  if (block_source::isVideo(first)) return Kind::video;
  return Kind::other;
}

// Keeps the name up to its first dot. For m4a and wav, spaces and colons become hyphens, which
// covers the duration that stopRecordDone() appends: "talk 0:01:05" becomes "talk-0-01-05".
QString suggestedName(const QString &name, const QString &extension) {
  QString out = name.section(u'.', 0, 0);
  if (extension == QLatin1String("m4a") || extension == QLatin1String("wav")) {
    out.replace(u' ', u'-');
    out.replace(u':', u'-');
  }
  return out;
}
}  // namespace file_card

// Returns a reference to one shared value, so an assignment through it changes the delay for every
// card. Both the upload and the reset after a recording wait this long.
int &NewFileComponent::stopDelayMs() {
  static int ms = 600;
  return ms;
}

NewFileComponent::NewFileComponent(const FileInputs &inputs, QWidget *parent) : QWidget(parent), inputs_(inputs) {
  setObjectName(QStringLiteral("fileBlock"));
  setFixedHeight(kHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(60, 10, 12, 10);
  row->addStretch(1);
  cloud_ = addButton("cloudButton", QString(), QStyle::SP_DriveNetIcon);
  save_ = addButton("saveButton", QStringLiteral("另存为"), QStyle::SP_DialogSaveButton);
  play_ = addButton("playButton", QStringLiteral("播放"), QStyle::SP_MediaPlay);
  pause_ = addButton("pauseButton", QStringLiteral("暂停"), QStyle::SP_MediaPause);
  record_ = addButton("recordButton", QStringLiteral("开始录音"), QStyle::SP_DialogYesButton);
  pauseRecord_ = addButton("pauseRecordButton", QStringLiteral("暂停录音"), QStyle::SP_MediaPause);
  resumeRecord_ = addButton("resumeRecordButton", QStringLiteral("继续录音"), QStyle::SP_MediaPlay);
  stop_ = addButton("stopButton", QStringLiteral("停止录音"), QStyle::SP_MediaStop);
  connectGuarded(cloud_, &QToolButton::clicked, this, lcEditorGestures, "file upload", [this] { upload(); });
  connectGuarded(save_, &QToolButton::clicked, this, lcEditorGestures, "file save", [this] { saveCopy(); });
  connectGuarded(play_, &QToolButton::clicked, this, lcEditorGestures, "file play", [this] { setIsPlaying(true); });
  connectGuarded(pause_, &QToolButton::clicked, this, lcEditorGestures, "file pause", [this] { setIsPlaying(false); });
  connectGuarded(record_, &QToolButton::clicked, this, lcEditorGestures, "record", [this] { startRecord(); });
  connectGuarded(pauseRecord_, &QToolButton::clicked, this, lcEditorGestures, "record pause", [this] { pauseRecord(); });
  connectGuarded(resumeRecord_, &QToolButton::clicked, this, lcEditorGestures, "record resume",
                 [this] { resumeRecord(); });
  connectGuarded(stop_, &QToolButton::clicked, this, lcEditorGestures, "record stop", [this] { stopRecord(); });

  // Counts the recorded seconds. Pausing stops the clock but leaves seconds_ alone, so the count
  // carries on after a resume.
  clock_ = new QTimer(this);
  clock_->setInterval(1000);
  connectGuarded(clock_, &QTimer::timeout, this, lcEditorGestures, "record clock", [this] {
    ++seconds_;
    refresh();
  });
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setInterval(kBlinkMs);
  connectGuarded(blinkTimer_, &QTimer::timeout, this, lcEditorGestures, "file blink", [this] {
    blink_ = !blink_;
    update();
  });
  if (inputs_.node && inputs_.blocks) {
    localUrl_ = block_source::reduceFileUrl(inputs_.node->src(), inputs_.blocks->dataFolder(), inputs_.blocks->cloud());
  }
  // Must come after the buttons and the blink timer exist, since refresh() uses them without a
  // check.
  refresh();
}

NewFileComponent::~NewFileComponent() {
  guarded(lcEditorLayout, "file card leaves", [&] {
    // A recording that loses its card is stopped so the file is finalised.
    // The document may be gone with the card: the node's own change reaches
    // it when it is still open, so its callback is not called from here.
    inputs_.documentChanged = nullptr;
    // A paused recorder still has an open recording, so it is stopped too. An empty path from
    // stop() means there is no file to enter into the node.
    if (recorder_ && (recorder_->isRecording() || recorder_->isPaused()) && !recorder_->stop().isEmpty())
      stopRecordDone();
  });
}

// The cast relies on the constructor having installed its horizontal layout first. Buttons appear
// in the order of the calls, to the right of the stretch.
QToolButton *NewFileComponent::addButton(const char *name, const QString &tip, QStyle::StandardPixmap icon) {
  auto *b = new QToolButton(this);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  b->setIcon(style()->standardIcon(icon));
  b->setAutoRaise(true);
  b->setFixedSize(30, 30);
  static_cast<QHBoxLayout *>(layout())->addWidget(b);
  return b;
}

QString NewFileComponent::cloudDomain() const { return inputs_.blocks ? inputs_.blocks->cloud().domain : QString(); }

bool NewFileComponent::isAudio() const {
  return inputs_.node && file_card::kindOf(inputs_.node->src()) == file_card::Kind::audio;
}

// The running time is added for display only; the node's name itself changes when the recording is
// finished.
QString NewFileComponent::nameText() const {
  if (!inputs_.node) return {};
  if (inputs_.node->isRecord() && seconds_ > 0) return inputs_.node->name() + u' ' + file_card::formatDuration(seconds_);
  return inputs_.node->name();
}

void NewFileComponent::toast(const QString &text) const {
  if (inputs_.blocks) inputs_.blocks->toast(ToastKind::error, text);
}

void NewFileComponent::setInputs(const FileInputs &inputs) {
  inputs_ = inputs;
  refresh();
}

// Derives all button visibility from the node and the recording and playing flags, so it has to
// run after any of them changes. For a record block, zero seconds without recording offers the
// start button, a running recording offers pause, and a halted one with time on the clock offers
// resume. Stop appears once the first second has been counted.
void NewFileComponent::refresh() {
  if (!inputs_.node) return;
  const bool sel = inputs_.selected, loading = inputs_.node->isLoading();
  const bool recordBlock = inputs_.node->isRecord();
  const bool audio = isAudio() && !recordBlock;
  cloud_->setVisible(!recordBlock && sel && !loading);
  save_->setVisible(!recordBlock && sel && !loading);
  // The test for an empty domain is needed because every string contains the empty string, which
  // would mark each file as uploaded.
  const bool cloud = !cloudDomain().isEmpty() && inputs_.node->src().contains(cloudDomain());
  cloud_->setToolTip(cloud ? QStringLiteral("已上传到云") : QStringLiteral("未上传到云，点击上传"));
  play_->setVisible(audio && sel && !isPlaying_);
  pause_->setVisible(audio && sel && isPlaying_);
  record_->setVisible(recordBlock && !isRecording_ && seconds_ == 0);
  stop_->setVisible(recordBlock && seconds_ > 0);
  pauseRecord_->setVisible(recordBlock && isRecording_);
  resumeRecord_->setVisible(recordBlock && !isRecording_ && seconds_ > 0);
  // Started only when idle: refresh() runs every second while recording, and a restart each time
  // would disturb the blinking.
  if (sel && !blinkTimer_->isActive()) blinkTimer_->start();
  if (!sel) blinkTimer_->stop();
  update();
}

void NewFileComponent::paintEvent(QPaintEvent *) {
  guarded(lcEditorLayout, "file card paint", [&] {
    if (!inputs_.node) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QColor(0xdd, 0xdd, 0xdd));
    p.setBrush(inputs_.selected ? inputs_.selectionColor : QColor(0xf6, 0xf8, 0xfb));
    p.drawRoundedRect(card, 6, 6);
    // Kind icon.
    QStyle::StandardPixmap icon = QStyle::SP_FileIcon;
    switch (file_card::kindOf(inputs_.node->src())) {
      case file_card::Kind::audio: icon = QStyle::SP_MediaVolume; break;
      case file_card::Kind::video: icon = QStyle::SP_MediaPlay; break;
      case file_card::Kind::document: icon = QStyle::SP_FileDialogDetailedView; break;
      case file_card::Kind::other: break;
    }
    p.drawPixmap(QRect(16, 14, 32, 32), style()->standardIcon(icon).pixmap(32, 32));
    // Name, size, status or position, and recorder hint.
    int right = width() - 12;
    // The text area ends 8 pixels before the leftmost visible button, so the layout follows
    // whatever refresh() has shown or hidden.
    for (auto *b : findChildren<QToolButton *>())
      if (b->isVisible()) right = std::min(right, b->x() - 8);
    QStringList tail;
    const QString size = file_card::sizeText(inputs_.node->src(), cloudDomain());
    if (!size.isEmpty()) tail << size;
    // The sign of the progress gives the direction: positive is an upload, negative a download,
    // and zero shows no label.
    const double progress = inputs_.node->progress();
    if (inputs_.node->isLoading() && progress != 0)
      tail << (progress > 0 ? QStringLiteral("上传中") : QStringLiteral("下载中"));
    if (!positionText_.isEmpty()) tail << positionText_;
    if (inputs_.node->isRecord()) {
      tail << (seconds_ == 0 ? QStringLiteral("<-点击开始录音")
                             : isRecording_ ? QStringLiteral("录制中...") : QStringLiteral("录音暂停"));
    }
    const QString tailText = tail.join(QStringLiteral("  "));
    const QFontMetrics fm(font());
    const int tailWidth = fm.horizontalAdvance(tailText);
    // The tail keeps its full width and the name gets the rest, shortened with an ellipsis. With
    // right at 588 and a tail of 100, the name has 588 - 60 - 100 - 12 = 416 pixels; the lower
    // bound of zero covers cards too narrow for both.
    const QRect nameRect(60, 0, std::max(0, right - 60 - tailWidth - 12), height());
    p.setPen(QColor(Qt::black));  // on the light card in both themes
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(nameText(), Qt::ElideRight, nameRect.width()));
    p.setPen(inputs_.node->isRecord() ? QColor(Qt::red) : QColor(0x88, 0x88, 0x88));
    p.drawText(QRect(right - tailWidth, 0, tailWidth, height()), Qt::AlignVCenter | Qt::AlignRight, tailText);
    if (inputs_.node->isLoading()) {
      const QRectF bar(60, height() - 14, std::max(0, right - 60), 3);
      p.fillRect(bar, QColor(0xdd, 0xdd, 0xdd));
      // The bar uses the size of the progress without its sign, capped at the full width: -0.1
      // fills a tenth.
      p.fillRect(QRectF(bar.topLeft(), QSizeF(bar.width() * std::min(1.0, std::abs(progress)), 3)), QColor(0x33, 0x99, 0xff));
    }
    if (inputs_.selected && blink_) {
      const qreal x = inputs_.node->isRight() ? width() - 2 : 0;
      p.fillRect(QRectF(x, 0, 2, height()), inputs_.caretColor);
    }
  });
}

void NewFileComponent::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  update();
}

void NewFileComponent::mousePressEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "file card press", [&] {
    // Selecting goes through the host, and the card changes only when new inputs arrive with the
    // selected flag set.
    if (inputs_.node && !inputs_.selected && inputs_.blocks && inputs_.blocks->host())
      inputs_.blocks->host()->selectMediaBlock(inputs_.node->id());
    event->accept();
  });
}

// ---- playback ----------------------------------------------------------------

void NewFileComponent::setIsPlaying(bool play) {
  // Pausing does not touch isPlaying_ here; the player's playingChanged signal sets it and swaps
  // the buttons.
  if (!play) {
    if (player_) player_->pause();
    return;
  }
  if (!inputs_.node || !inputs_.blocks) return;
  const auto cloud = inputs_.blocks->cloud();
  if (block_source::isCloudAddress(localUrl_, cloud)) {
    // The stand-in transfer answers failure until cloud downloads exist.
    const QString target = block_source::localPath(block_source::parse(inputs_.node->src()), inputs_.blocks->dataFolder());
    // The fetch may end after the card is gone, so its callback tests self before using any
    // member.
    QPointer<NewFileComponent> self(this);
    inputs_.blocks->fetcher().fetchLater(localUrl_, target, [self] {
      if (!self) return;
      guarded(lcEditorGestures, "file fetched", [&] {
        // The source is resolved again after the fetch, and playback starts only if the result now
        // names an existing file.
        self->localUrl_ = block_source::reduceFileUrl(self->inputs_.node->src(), self->inputs_.blocks->dataFolder(),
                                                      self->inputs_.blocks->cloud());
        if (file::isFileExists(self->localUrl_)) self->initPlayer();
        else self->toast(QStringLiteral("下载失败，请稍后重试"));
      });
    }, NodeWatch<FileNode>::of(inputs_.node));
    return;
  }
  if (!file::isFileExists(localUrl_)) {
    toast(QStringLiteral("无法访问到此文件"));
    return;
  }
  initPlayer();
}

void NewFileComponent::initPlayer() {
  // An existing player is reused: the file is opened once, and later calls only continue playing
  // it.
  if (player_) {
    player_->play();
    return;
  }
  if (!inputs_.blocks || !inputs_.blocks->media()) return;
  player_ = inputs_.blocks->media()->makePlayer();
  connectGuarded(player_.get(), &MediaPlayer::playingChanged, this, lcEditorGestures, "file playing",
                 [this](bool playing) {
                   // A repeated report of the same state is dropped, sparing a needless refresh.
                   if (playing == isPlaying_) return;
                   isPlaying_ = playing;
                   refresh();
                 });
  connectGuarded(player_.get(), &MediaPlayer::positionChanged, this, lcEditorGestures, "file position",
                 [this](qint64 ms) {
                   // Positions below one second give an empty text, which removes the position
                   // from the card, for example after a return to the start.
                   const QString text = ms / 1000 == 0 ? QString() : file_card::formatDuration(ms / 1000);
                   // Positions can arrive many times a second but the text changes once: 61000 and
                   // 61999 ms both read 0:01:01, so only the first repaints.
                   if (text == positionText_) return;
                   positionText_ = text;
                   update();
                 });
  connectGuarded(player_.get(), &MediaPlayer::failed, this, lcEditorGestures, "file play failed",
                 [this](const QString &reason) {
                   toast(reason);
                   isPlaying_ = false;
                   refresh();
                 });
  // Opened last, so that a failure or state change reported during the opening already finds its
  // handlers connected.
  player_->open(localUrl_);
}

// ---- recording -----------------------------------------------------------------

void NewFileComponent::startRecord() {
  if (!inputs_.node || !inputs_.blocks || !inputs_.blocks->media()) return;
  // The recorder is made at the first start and kept through pauses; stopRecord() and the check
  // below drop it, and the next start makes a new one.
  if (!recorder_) {
    recorder_ = inputs_.blocks->media()->makeRecorder();
    connectGuarded(recorder_.get(), &AudioRecorder::failed, this, lcEditorGestures, "record failed",
                   [this](const QString &reason) {
                     toast(reason);
                     closeClock();
                     isRecording_ = false;
                     refresh();
                   });
  }
  if (!recorder_->hasPermission()) {
    toast(QStringLiteral("请先授予录音权限"));
    return;
  }
  // start() answers with an error text, empty on success. State and clock change only after
  // success, so a refused start leaves the card as it was.
  const QString error = recorder_->start(localUrl_);
  if (!error.isEmpty()) {
    toast(error.contains(media_text::kNoInput) ? media_text::kNoInput : media_text::kRecordFault);
    return;
  }
  isRecording_ = true;
  seconds_ = 0;
  closeClock();
  clock_->start();
  // A recorder that shows neither recording nor an error within 2 s is faulty.
  QPointer<NewFileComponent> self(this);
  // The check acts only while the card still believes it is recording: pauseRecord() clears
  // isRecording_ and stopRecord() drops the recorder, so neither a pause nor a stop within the two
  // seconds counts as a fault.
  QTimer::singleShot(2000, this, guard(lcEditorGestures, "record check", [self] {
                       if (self && self->recorder_ && self->isRecording_ && !self->recorder_->isRecording() &&
                           !self->recorder_->isPaused()) {
                         self->toast(media_text::kRecordFault);
                         self->recorder_.reset();
                         self->closeClock();
                         self->isRecording_ = false;
                         self->seconds_ = 0;
                         self->refresh();
                       }
                     }));
  refresh();
}

// seconds_ is kept, which is how refresh() tells a paused recording from one not yet started.
void NewFileComponent::pauseRecord() {
  if (!recorder_ || !recorder_->isRecording()) return;
  recorder_->pause();
  isRecording_ = false;
  closeClock();
  refresh();
}

// The clock starts again without resetting seconds_, so a recording paused at 40 seconds goes on
// with 41.
void NewFileComponent::resumeRecord() {
  if (!recorder_ || !recorder_->isPaused()) return;
  recorder_->resume();
  isRecording_ = true;
  closeClock();
  clock_->start();
}

void NewFileComponent::stopRecord() {
  if (!recorder_) {
    stopRecordSimple();
    return;
  }
  // The recorder is stopped before stopRecordDone() runs, because that method reads the size of
  // the finished file. An empty path means nothing was recorded: the card returns to idle and the
  // source and name stay as they are.
  const QString path = recorder_->stop();
  if (path.isEmpty()) {
    recorder_.reset();
    stopRecordSimple();
    return;
  }
  stopRecordDone();
  recorder_.reset();
}

// Enters the finished recording into the node: size into the source, duration into the name. It
// then starts the upload if there is one to make and schedules the reset of the card. The
// destructor calls it as well, so nothing after it may depend on the card living on.
void NewFileComponent::stopRecordDone() {
  if (!inputs_.node) return;
  const QString duration = file_card::formatDuration(seconds_);
  const qint64 size = QFileInfo(localUrl_).size();
  // The source is taken apart and rebuilt with the measured size in the middle. Parts "a.m4a" and
  // a cloud address with a file of 2048 bytes become "a.m4a", "2048" and the address; with "a.m4a"
  // alone the result has just the name and the size.
  QString stripped = inputs_.node->src();
  if (stripped.startsWith(kFilePrefix)) stripped = stripped.mid(kFilePrefix.size());
  const QStringList parts = stripped.split(kSeparator);
  const QString remote = parts.size() > 1 ? parts.last() : QString();
  QString src = kFilePrefix + parts.first() + kSeparator + QString::number(size);
  if (!remote.isEmpty()) src += kSeparator + remote;
  inputs_.node->setSrc(src);
  inputs_.node->setName(inputs_.node->name() + u' ' + duration);
  NoteMachine *store = inputs_.blocks ? inputs_.blocks->store() : nullptr;
  // Only a recording whose source has a cloud address is uploaded.
  if (store && !remote.isEmpty() && NoteServices::of(*store).sync().verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK")) {
    // Set before the delay, so the card already shows as busy while the upload is waiting to
    // start.
    inputs_.node->setIsLoading(true);
    const QString link = src.mid(kFilePrefix.size());
    const QString extension = localUrl_.section(u'.', -1);
    // A weak reference keeps the waiting upload from holding on to a node that has been removed;
    // the upload is then skipped.
    std::weak_ptr<FileNode> weak = inputs_.node;
    QPointer<NoteMachine> storeRef(store);
    // The store is the timer's context, so the upload still starts when the card closes during the
    // delay, but not once the store is destroyed.
    QTimer::singleShot(stopDelayMs(), store, guard(lcEditorGestures, "record upload", [weak, storeRef, link, extension] {
                         auto node = weak.lock();
                         if (!node || !storeRef) return;
                         // The transfer clears the card's loading state when it ends, well or not.
                         NoteServices::of(*storeRef).sync().uploadFile(link, extension, {}, NodeWatch<FileNode>::of(node));
                       }));
  }
  // Called after source and name are both in place, so the listener sees the finished node. The
  // destructor has cleared the callback by then.
  if (inputs_.documentChanged) inputs_.documentChanged();
  std::weak_ptr<FileNode> weak = inputs_.node;
  QPointer<NewFileComponent> self(this);
  // With a store as its context the timer outlives the card. If the card is gone when it fires,
  // only the node's record mark is cleared; otherwise the whole recording state is reset.
  QTimer::singleShot(stopDelayMs(), store ? static_cast<QObject *>(store) : this,
                     guard(lcEditorGestures, "record reset", [self, weak] {
                       if (self) self->stopRecordSimple();
                       else if (auto node = weak.lock()) node->setIsRecord(false);
                     }));
}

// Returns the card to its idle state. Clearing the node's record mark turns the block into an
// ordinary file card, so refresh() can offer playback, saving and uploading in place of the
// recorder buttons.
void NewFileComponent::stopRecordSimple() {
  if (inputs_.node) inputs_.node->setIsRecord(false);
  isRecording_ = false;
  seconds_ = 0;
  closeClock();
  refresh();
}

void NewFileComponent::closeClock() { clock_->stop(); }

// ---- copies and uploads ------------------------------------------------------------

void NewFileComponent::saveCopy() {
  if (!inputs_.node || !inputs_.blocks || !inputs_.blocks->host()) return;
  const QString resolved =
      block_source::reduceFileUrl(inputs_.node->src(), inputs_.blocks->dataFolder(), inputs_.blocks->cloud());
  const QString extension = resolved.section(u'.', -1);
  const QString name = file_card::suggestedName(inputs_.node->name(), extension);
  auto node = inputs_.node;
  // Loading with a negative progress makes the card show a download. Each way out from here has to
  // call idle, or the buttons stay hidden.
  node->setIsLoading(true);
  node->setProgress(-0.1);
  // The lambda shares ownership of the node, so the state is cleared even if the card closes while
  // the host is still saving. The host's answer is ignored: idle runs whatever it says.
  auto idle = [node] {
    node->setIsLoading(false);
    node->setProgress(0);
  };
  // Only a file that exists locally can be copied, so a source that still resolves to a cloud
  // address ends here with a message.
  if (block_source::isCloudAddress(resolved, inputs_.blocks->cloud()) || !file::isFileExists(resolved)) {
    toast(QStringLiteral("下载失败，请稍后重试"));
    idle();
    return;
  }
  inputs_.blocks->host()->saveCopy(resolved, name + u'.' + extension, extension, this,
                                   [idle](const QString &) { idle(); });
}

void NewFileComponent::upload() {
  if (!inputs_.node || !inputs_.blocks || !inputs_.blocks->store()) return;
  NoteMachine *store = inputs_.blocks->store();
  const QString src = inputs_.node->src();
  const QString resolved = block_source::reduceFileUrl(src, inputs_.blocks->dataFolder(), inputs_.blocks->cloud());
  // The extension is what follows the last dot, the base what precedes the first dot of the file
  // name: /data/a.b.png gives "png" and "a".
  const QString extension = resolved.section(u'.', -1);
  const QString base = resolved.section(u'/', -1).section(u'.', 0, 0);
  const QStringList parts = src.split(kSeparator);
  // Stays empty when the source holds no size, which keeps "unknown" apart from zero bytes. With
  // two parts, sizeText() decides whether the second is a size or a cloud address.
  std::optional<qint64> size;
  if (parts.size() == 3 || (parts.size() == 2 && !file_card::sizeText(src, cloudDomain()).isEmpty()))
    size = parts[1].toLongLong();
  const QString link = NoteServices::of(*store).storedFiles().getOldFilePath(base, extension, size);
  auto node = inputs_.node;
  // This does not hold the upload back; it only lets the callback tell a failure without cloud
  // sync from others, and just that one shows a message here.
  const bool canSync = NoteServices::of(*store).sync().verifyCloud().value(QStringLiteral("status")) == QLatin1String("OK");
  // The node is captured by shared pointer and the card by guarded pointer: a finished upload
  // renames the source even after the card has closed, while the document callback and the message
  // need the card.
  QPointer<NewFileComponent> self(this);
  // Only a copy the store took renames the source; otherwise the old source
  // stays and the card is idle again (the transfer clears its state).
  NoteServices::of(*store).sync().uploadFile(link, extension, guard(lcEditorGestures, "file uploaded", [self, node, link, canSync](bool uploaded) {
                      if (uploaded) {
                        node->setSrc(kFilePrefix + link);
                        if (self && self->inputs_.documentChanged) self->inputs_.documentChanged();
                      } else if (self && !canSync) {
                        self->toast(QStringLiteral("请先开启云同步"));
                      }
                    }),
                    NodeWatch<FileNode>::of(node));
}
