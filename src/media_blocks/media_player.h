// Playback and recording behind two small interfaces, so the blocks never
// touch a device in tests: MediaPlayer plays a local file or an address
// (sound to the default output, video frames into a QImage the block paints);
// AudioRecorder records one mono AAC file. MediaFactory makes them at first
// use; the Qt implementations live in qt_media.*, the fakes in media_fakes.*.
#pragma once
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

class MediaPlayer : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Opens a local path or an address; opening starts playback.
  virtual void open(const QString &url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(qint64 ms) = 0;
  virtual bool isPlaying() const = 0;
  virtual qint64 position() const = 0;
  virtual qint64 duration() const = 0;
  // The video's frame size, empty until known (and for sound).
  virtual QSize frameSize() const = 0;
  // The last video frame, null before the first.
  virtual QImage frame() const = 0;

signals:
  void playingChanged(bool playing);
  void positionChanged(qint64 ms);
  void durationChanged(qint64 ms);
  void frameSizeChanged(QSize size);
  void frameChanged();
  // Playback stopped on a fault: the file is not media, or no output device.
  void failed(const QString &reason);
};

class AudioRecorder : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual bool hasPermission() const = 0;
  virtual bool isEncoderSupported() const = 0;
  // Starts recording into path (AAC-LC, 128000 bit/s, 44100 Hz, one channel);
  // "" when started, else why not.
  virtual QString start(const QString &path) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Stops and finalises the file; its path, "" when nothing was recorded.
  virtual QString stop() = 0;
  virtual bool isRecording() const = 0;
  virtual bool isPaused() const = 0;

signals:
  void stateChanged();
  void failed(const QString &reason);
};

class MediaFactory {
public:
  virtual ~MediaFactory() = default;
  virtual std::unique_ptr<MediaPlayer> makePlayer() = 0;
  virtual std::unique_ptr<AudioRecorder> makeRecorder() = 0;
};

// Toast texts of playback and recording faults.
namespace media_text {
inline const QString kNoOutput = QStringLiteral("未找到音频输出设备");
inline const QString kNotMedia = QStringLiteral("无法播放此文件");
inline const QString kNoInput = QStringLiteral("未找到任何录音设备");
inline const QString kRecordFault = QStringLiteral("录音异常，请检查录音设备是否正常");
}  // namespace media_text
