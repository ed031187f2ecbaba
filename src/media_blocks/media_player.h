// Playback and recording behind two small interfaces, so the blocks never
// touch a device in tests: MediaPlayer plays a local file or an address
// (sound to the default output, video frames into a QImage the block paints);
// AudioRecorder records one mono AAC file. MediaFactory makes them at first
// use; the Qt implementations live in qt_media.*, the fakes in media_fakes.*.
#pragma once
#include "media_blocks/media_engine.h"

#include <QObject>

class MediaPlayer : public QObject, public media_engine::Player {
  Q_OBJECT
public:
  using QObject::QObject;
  // Opens a local path or an address; opening starts playback. frameSize() is
  // the video's frame size, empty until known (and for sound); frame() the last
  // video frame, null before the first.

signals:
  void playingChanged(bool playing);
  void positionChanged(qint64 ms);
  void durationChanged(qint64 ms);
  void frameSizeChanged(QSize size);
  void frameChanged();
  // Playback stopped on a fault: the file is not media, or no output device.
  void failed(const QString &reason);
};

class AudioRecorder : public QObject, public media_engine::Recorder {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual bool hasPermission() const = 0;
  // start() records into path (AAC-LC, 128000 bit/s, 44100 Hz, one channel)
  // and answers "" when started, else why not; stop() finalises the file and
  // answers its path, "" when nothing was recorded.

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
