// The player and the recorder over Qt Multimedia as plain calls and callbacks.
// They live in the module korvane_qt_media (qt_media_module.cpp), loaded at the
// first player or recorder, so the program starts without Qt Multimedia;
// QtMediaFactory (qt_media.h) turns them into a MediaPlayer and an
// AudioRecorder. Callbacks run on the window's thread.
#pragma once
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace media_engine {

struct PlayerEvents {
  std::function<void(bool)> playingChanged;
  std::function<void(qint64)> positionChanged;
  std::function<void(qint64)> durationChanged;
  std::function<void(QSize)> frameSizeChanged;
  std::function<void()> frameChanged;
  std::function<void(const QString &)> failed;
};

// A player's calls (MediaPlayer, media_player.h, adds their signals).
class Player {
public:
  virtual ~Player() = default;
  virtual void open(const QString &url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 ms) = 0;
  virtual bool isPlaying() const = 0;
  virtual qint64 position() const = 0;
  virtual qint64 duration() const = 0;
  virtual QSize frameSize() const = 0;
  virtual QImage frame() const = 0;
};

struct RecorderEvents {
  std::function<void()> stateChanged;
  std::function<void(const QString &)> failed;
};

// A recorder's calls (AudioRecorder, media_player.h, adds their signals).
class Recorder {
public:
  virtual ~Recorder() = default;
  virtual bool isEncoderSupported() const = 0;
  virtual QString start(const QString &path) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual QString stop() = 0;
  virtual bool isRecording() const = 0;
  virtual bool isPaused() const = 0;
};

struct Engines {
  std::unique_ptr<Player> (*makePlayer)(PlayerEvents events);
  std::unique_ptr<Recorder> (*makeRecorder)(RecorderEvents events);
};

// The module and its entry point, a `const Engines *()`.
inline constexpr char kModule[] = "korvane_qt_media";
inline constexpr char kEntry[] = "korvane_media_engines";
using Entry = const Engines *(*)();

}  // namespace media_engine
