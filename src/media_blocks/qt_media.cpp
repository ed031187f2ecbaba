/*
 * Wraps the engines of the separately loaded module as the MediaPlayer and AudioRecorder the
 * blocks use. Calls go down to engine_, and the engine's callbacks come back up as Qt signals of
 * the same name. If the module cannot be resolved, engine_ stays null and each method gives a
 * neutral answer or a fault text, so callers need no check of their own.
 */
#include "media_blocks/qt_media.h"

#include "base/guarded.h"
#include "base/lazy_module.h"
#include "media_blocks/media_engine.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcMedia, "korvane.media")

namespace {
const media_engine::Engines *engines() {
  // The resolved symbol is cast without a check, so the module's entry must keep exactly the
  // signature of media_engine::Entry.
  auto entry = reinterpret_cast<media_engine::Entry>(lazy_module::resolve(media_engine::kModule, media_engine::kEntry));
  return entry ? entry() : nullptr;
}

// Each callback of the engine becomes the signal of the same name.
template <typename Fn> auto said(const char *what, Fn fn) {
  // Takes whatever arguments the callback has and runs fn within guarded, with the label naming
  // the event in the log category.
  return [what, fn](auto &&...args) { guarded(lcMedia, what, [&] { fn(args...); }); };
}

class QtPlayer : public MediaPlayer {
public:
  QtPlayer() {
    if (const media_engine::Engines *e = engines()) {
      engine_ = e->makePlayer({
          .playingChanged = said("player state", [this](bool p) { emit playingChanged(p); }),
          .positionChanged = said("player position", [this](qint64 ms) { emit positionChanged(ms); }),
          .durationChanged = said("player duration", [this](qint64 ms) { emit durationChanged(ms); }),
          .frameSizeChanged = said("video frame size", [this](QSize s) { emit frameSizeChanged(s); }),
          .frameChanged = said("video frame", [this] { emit frameChanged(); }),
          .failed = said("player error", [this](const QString &reason) { emit failed(reason); }),
      });
    }
  }
  // The engine goes while this object is still a whole QtPlayer, so a callback during its
  // destruction can still emit.
  ~QtPlayer() override { engine_.reset(); }
  void open(const QString &url) override {
    if (engine_) return engine_->open(url);
    // The failure is emitted from the event loop, not inside open(), so a caller that connects
    // right after opening still hears it. With this as context, the timer is dropped if the player
    // goes first.
    QTimer::singleShot(0, this, guard(lcMedia, "player open", [this] { emit failed(media_text::kNotMedia); }));
  }
  void play() override {
    if (engine_) engine_->play();
  }
  void pause() override {
    if (engine_) engine_->pause();
  }
  void seek(qint64 ms) override {
    if (engine_) engine_->seek(ms);
  }
  bool isPlaying() const override { return engine_ && engine_->isPlaying(); }
  qint64 position() const override { return engine_ ? engine_->position() : 0; }
  qint64 duration() const override { return engine_ ? engine_->duration() : 0; }
  QSize frameSize() const override { return engine_ ? engine_->frameSize() : QSize(); }
  QImage frame() const override { return engine_ ? engine_->frame() : QImage(); }

private:
  std::unique_ptr<media_engine::Player> engine_;
};

class QtRecorder : public AudioRecorder {
public:
  QtRecorder() {
    if (const media_engine::Engines *e = engines()) {
      engine_ = e->makeRecorder({
          .stateChanged = said("recorder state", [this] { emit stateChanged(); }),
          .failed = said("recorder error", [this](const QString &reason) { emit failed(reason); }),
      });
    }
  }
  // Going away while recording finalises the file (and says so).
  ~QtRecorder() override { engine_.reset(); }
  bool hasPermission() const override { return true; }
  bool isEncoderSupported() const override { return engine_ && engine_->isEncoderSupported(); }
  // A missing engine is reported as a recording fault, because an empty answer would mean that
  // recording started.
  QString start(const QString &path) override { return engine_ ? engine_->start(path) : media_text::kRecordFault; }
  void pause() override {
    if (engine_) engine_->pause();
  }
  void resume() override {
    if (engine_) engine_->resume();
  }
  QString stop() override { return engine_ ? engine_->stop() : QString(); }
  bool isRecording() const override { return engine_ && engine_->isRecording(); }
  bool isPaused() const override { return engine_ && engine_->isPaused(); }

private:
  std::unique_ptr<media_engine::Recorder> engine_;
};
}  // namespace

std::unique_ptr<MediaPlayer> QtMediaFactory::makePlayer() { return std::make_unique<QtPlayer>(); }
std::unique_ptr<AudioRecorder> QtMediaFactory::makeRecorder() { return std::make_unique<QtRecorder>(); }

void QtMediaFactory::chooseBackend() {
  // A backend already set in the environment wins; an unset or empty variable gets ffmpeg.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
