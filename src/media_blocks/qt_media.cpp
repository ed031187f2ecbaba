#include "media_blocks/qt_media.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

Q_LOGGING_CATEGORY(lcMedia, "korvane.media")

namespace {
QUrl urlOf(const QString &text) {
  const QUrl url(text);
  if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) return url;
  return QUrl::fromLocalFile(text);
}

class QtPlayer : public MediaPlayer {
public:
  QtPlayer() {
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);
    connectGuarded(player_, &QMediaPlayer::playbackStateChanged, this, lcMedia, "player state",
                   [this](QMediaPlayer::PlaybackState s) { emit playingChanged(s == QMediaPlayer::PlayingState); });
    connectGuarded(player_, &QMediaPlayer::positionChanged, this, lcMedia, "player position",
                   [this](qint64 ms) { emit positionChanged(ms); });
    connectGuarded(player_, &QMediaPlayer::durationChanged, this, lcMedia, "player duration",
                   [this](qint64 ms) { emit durationChanged(ms); });
    connectGuarded(player_, &QMediaPlayer::errorOccurred, this, lcMedia, "player error",
                   [this](QMediaPlayer::Error, const QString &) { fail(media_text::kNotMedia); });
    connectGuarded(player_, &QMediaPlayer::mediaStatusChanged, this, lcMedia, "player media",
                   [this](QMediaPlayer::MediaStatus s) { onStatus(s); });
    connectGuarded(sink_, &QVideoSink::videoFrameChanged, this, lcMedia, "video frame",
                   [this](const QVideoFrame &f) { onFrame(f); });
  }
  void open(const QString &url) override {
    // The backend may read the file at once; its answer comes on the event
    // loop all the same, when whoever opened it is ready to hear it.
    opening_ = true;
    QTimer::singleShot(0, this, guard(lcMedia, "player open", [this, url] { player_->setSource(urlOf(url)); }));
  }
  void play() override {
    if (!failed_) player_->play();
  }
  void pause() override { player_->pause(); }
  void seek(qint64 ms) override { player_->setPosition(ms); }
  bool isPlaying() const override { return player_->playbackState() == QMediaPlayer::PlayingState; }
  qint64 position() const override { return player_->position(); }
  qint64 duration() const override { return player_->duration(); }
  QSize frameSize() const override { return frame_.size(); }
  QImage frame() const override { return frame_; }

private:
  void onStatus(QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::InvalidMedia) {
      fail(media_text::kNotMedia);
      return;
    }
    if (s != QMediaPlayer::LoadedMedia || !opening_) return;
    opening_ = false;
    if (!player_->hasAudio() && !player_->hasVideo()) {
      fail(media_text::kNotMedia);
      return;
    }
    // Sound goes to the default output when there is one; a video plays silently without.
    if (player_->hasAudio() && !QMediaDevices::defaultAudioOutput().isNull()) {
      if (!output_) output_ = new QAudioOutput(this);
      player_->setAudioOutput(output_);
    } else if (!player_->hasVideo()) {
      fail(media_text::kNoOutput);
      return;
    }
    player_->play();
  }
  void onFrame(const QVideoFrame &f) {
    const QImage image = f.toImage();
    if (image.isNull()) return;
    const bool sized = image.size() != frame_.size();
    frame_ = image;
    if (sized) emit frameSizeChanged(frame_.size());
    emit frameChanged();
  }
  void fail(const QString &reason) {
    if (failed_) return;
    failed_ = true;
    player_->stop();
    emit failed(reason);
  }

  QMediaPlayer *player_;
  QVideoSink *sink_;
  QAudioOutput *output_ = nullptr;
  QImage frame_;
  bool opening_ = false;
  bool failed_ = false;
};

class QtRecorder : public AudioRecorder {
public:
  QtRecorder() {
    session_.setRecorder(&recorder_);
    connectGuarded(&recorder_, &QMediaRecorder::recorderStateChanged, this, lcMedia, "recorder state",
                   [this] { emit stateChanged(); });
    connectGuarded(&recorder_, &QMediaRecorder::errorOccurred, this, lcMedia, "recorder error",
                   [this](QMediaRecorder::Error, const QString &) { emit failed(media_text::kRecordFault); });
  }
  ~QtRecorder() override {
    // Going away while recording finalises the file.
    if (recorder_.recorderState() != QMediaRecorder::StoppedState) recorder_.stop();
  }
  bool hasPermission() const override { return true; }
  bool isEncoderSupported() const override {
    return QMediaFormat(QMediaFormat::MPEG4)
        .supportedAudioCodecs(QMediaFormat::Encode)
        .contains(QMediaFormat::AudioCodec::AAC);
  }
  QString start(const QString &path) override {
    if (QMediaDevices::defaultAudioInput().isNull()) return media_text::kNoInput;
    if (!input_) {
      input_ = std::make_unique<QAudioInput>();
      session_.setAudioInput(input_.get());
    }
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    recorder_.setMediaFormat(format);
    recorder_.setAudioBitRate(128000);
    recorder_.setAudioSampleRate(44100);
    recorder_.setAudioChannelCount(1);
    recorder_.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    recorder_.setOutputLocation(QUrl::fromLocalFile(path));
    path_ = path;
    recorder_.record();
    return {};
  }
  void pause() override { recorder_.pause(); }
  void resume() override { recorder_.record(); }
  QString stop() override {
    if (recorder_.recorderState() == QMediaRecorder::StoppedState) return {};
    recorder_.stop();
    return path_;
  }
  bool isRecording() const override { return recorder_.recorderState() == QMediaRecorder::RecordingState; }
  bool isPaused() const override { return recorder_.recorderState() == QMediaRecorder::PausedState; }

private:
  QMediaCaptureSession session_;
  QMediaRecorder recorder_;
  std::unique_ptr<QAudioInput> input_;
  QString path_;
};
}  // namespace

std::unique_ptr<MediaPlayer> QtMediaFactory::makePlayer() { return std::make_unique<QtPlayer>(); }
std::unique_ptr<AudioRecorder> QtMediaFactory::makeRecorder() { return std::make_unique<QtRecorder>(); }

void QtMediaFactory::chooseBackend() {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
