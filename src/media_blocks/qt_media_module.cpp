// The module korvane_qt_media: the player and the recorder over Qt Multimedia
// (media_engine.h). Without an audio output a sound file fails with "no output
// device" instead of playing silently with a frozen position; a video then
// plays without sound.
#include "media_blocks/media_engine.h"
#include "media_blocks/media_player.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
using namespace media_engine;

// Only http and https count as addresses. Everything else is a file path, so "C:/a.mp3", which
// parses with the scheme "c", still opens as a local file.
QUrl urlOf(const QString &text) {
  const QUrl url(text);
  if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) return url;
  return QUrl::fromLocalFile(text);
}

// Playback starts from the status change, not from open(): open() sets the source, LoadedMedia
// leads to onStatus, and that checks the tracks, picks the sound output and plays.
class QtPlayer : public Player {
public:
  explicit QtPlayer(PlayerEvents events) : events_(std::move(events)) {
    player_.setVideoSink(&sink_);
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &context_,
                     [this](QMediaPlayer::PlaybackState s) { events_.playingChanged(s == QMediaPlayer::PlayingState); });
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &context_,
                     [this](qint64 ms) { events_.positionChanged(ms); });
    QObject::connect(&player_, &QMediaPlayer::durationChanged, &context_,
                     [this](qint64 ms) { events_.durationChanged(ms); });
    // One bad file can raise both this error and InvalidMedia; fail() lets only the first through.
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &context_,
                     [this](QMediaPlayer::Error, const QString &) { fail(media_text::kNotMedia); });
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_,
                     [this](QMediaPlayer::MediaStatus s) { onStatus(s); });
    QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_,
                     [this](const QVideoFrame &f) { onFrame(f); });
  }
  void open(const QString &url) override {
    // The backend may read the file at once; its answer comes on the event
    // loop all the same, when whoever opened it is ready to hear it.
    opening_ = true;
    // Tied to context_, so a player destroyed before the event loop runs never sets the source.
    QTimer::singleShot(0, &context_, [this, url] { player_.setSource(urlOf(url)); });
  }
  void play() override {
    // failed_ is never cleared, so a player that has failed stays silent; another try needs a new
    // player.
    if (!failed_) player_.play();
  }
  void pause() override { player_.pause(); }
  void seek(qint64 ms) override { player_.setPosition(ms); }
  bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
  qint64 position() const override { return player_.position(); }
  qint64 duration() const override { return player_.duration(); }
  QSize frameSize() const override { return frame_.size(); }
  QImage frame() const override { return frame_; }

private:
  void onStatus(QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::InvalidMedia) {
      fail(media_text::kNotMedia);
      return;
    }
    // Only the first LoadedMedia after open() starts playback. The status can come again later,
    // for instance after a stop, and must not restart the file.
    if (s != QMediaPlayer::LoadedMedia || !opening_) return;
    opening_ = false;
    // A file that loads but has neither sound nor picture is treated as not media.
    if (!player_.hasAudio() && !player_.hasVideo()) {
      fail(media_text::kNotMedia);
      return;
    }
    // Sound goes to the default output when there is one; a video plays silently without.
    if (player_.hasAudio() && !QMediaDevices::defaultAudioOutput().isNull()) {
      // Made at the first need and owned here, since the player only borrows its output.
      if (!output_) output_ = std::make_unique<QAudioOutput>();
      player_.setAudioOutput(output_.get());
    } else if (!player_.hasVideo()) {
      // Sound alone with no output device would have nothing to play to, so it fails here.
      fail(media_text::kNoOutput);
      return;
    }
    player_.play();
  }
  void onFrame(const QVideoFrame &f) {
    const QImage image = f.toImage();
    // A frame that cannot be converted is skipped and the last good picture stays.
    if (image.isNull()) return;
    // The old size is read before frame_ changes, and the signals follow the change, so a listener
    // that asks for frameSize() or frame() gets the new values.
    const bool sized = image.size() != frame_.size();
    frame_ = image;
    if (sized) events_.frameSizeChanged(frame_.size());
    events_.frameChanged();
  }
  void fail(const QString &reason) {
    if (failed_) return;
    // Set before stop(), so an error raised while stopping does not report a second failure.
    failed_ = true;
    player_.stop();
    events_.failed(reason);
  }

  // Members are destroyed from the last to the first: player_ goes before the sink and the output
  // it points to, and events_ outlives them all. Keep this order.
  PlayerEvents events_;
  std::unique_ptr<QAudioOutput> output_;
  QVideoSink sink_;
  QMediaPlayer player_;
  QImage frame_;
  bool opening_ = false;
  bool failed_ = false;
  // Declared last, so it goes first: nothing the player says while it goes is heard.
  QObject context_;
};

class QtRecorder : public Recorder {
public:
  explicit QtRecorder(RecorderEvents events) : events_(std::move(events)) {
    session_.setRecorder(&recorder_);
    QObject::connect(&recorder_, &QMediaRecorder::recorderStateChanged, &context_, [this] { events_.stateChanged(); });
    QObject::connect(&recorder_, &QMediaRecorder::errorOccurred, &context_,
                     [this](QMediaRecorder::Error, const QString &) { events_.failed(media_text::kRecordFault); });
  }
  // In the destructor's body context_ and events_ still exist, so a state change raised by this
  // stop is still passed on.
  ~QtRecorder() override {
    // Going away while recording finalises the file.
    if (recorder_.recorderState() != QMediaRecorder::StoppedState) recorder_.stop();
  }
  bool isEncoderSupported() const override {
    // Recording needs AAC encoding inside an MPEG-4 container; support for either alone is not
    // enough.
    return QMediaFormat(QMediaFormat::MPEG4)
        .supportedAudioCodecs(QMediaFormat::Encode)
        .contains(QMediaFormat::AudioCodec::AAC);
  }
  QString start(const QString &path) override {
    // Checked before anything is set, so a refused start leaves the earlier path and settings as
    // they were.
    if (QMediaDevices::defaultAudioInput().isNull()) return media_text::kNoInput;
    // The input is made once and kept for later recordings.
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
    // The empty answer below means only that recording was asked for; faults the recorder reports
    // arrive through the failed callback.
    recorder_.record();
    return {};
  }
  void pause() override { recorder_.pause(); }
  // record() on a paused recorder continues the same file.
  void resume() override { recorder_.record(); }
  QString stop() override {
    // With nothing running there is no file to name, so a second stop() answers an empty path.
    if (recorder_.recorderState() == QMediaRecorder::StoppedState) return {};
    recorder_.stop();
    return path_;
  }
  bool isRecording() const override { return recorder_.recorderState() == QMediaRecorder::RecordingState; }
  bool isPaused() const override { return recorder_.recorderState() == QMediaRecorder::PausedState; }

private:
  RecorderEvents events_;
  QMediaCaptureSession session_;
  QMediaRecorder recorder_;
  std::unique_ptr<QAudioInput> input_;
  QString path_;
  QObject context_;
};

// A static table of plain function pointers; the lambdas capture nothing, which lets them convert.
// Callers get a pointer to it and must not free it.
const Engines kEngines{
    [](PlayerEvents events) -> std::unique_ptr<Player> { return std::make_unique<QtPlayer>(std::move(events)); },
    [](RecorderEvents events) -> std::unique_ptr<Recorder> { return std::make_unique<QtRecorder>(std::move(events)); },
};
}  // namespace

// C linkage keeps the exported name unmangled; it must match kEntry, by which the program looks it
// up.
extern "C" Q_DECL_EXPORT const Engines *korvane_media_engines() { return &kEngines; }
