// Stand-ins of the player and the recorder for tests and tools that must not
// open a device: they change state at once when told and keep what they were
// asked; a test drives their reports through the setters.
#pragma once
#include "media_blocks/media_player.h"

#include <QPointer>
#include <QStringList>

class FakePlayer : public MediaPlayer {
  Q_OBJECT
public:
  using MediaPlayer::MediaPlayer;
  void open(const QString &url) override;
  void play() override { setPlaying(true); }
  void pause() override { setPlaying(false); }
  void seek(qint64 ms) override { setPosition(ms); }
  bool isPlaying() const override { return playing_; }
  qint64 position() const override { return position_; }
  qint64 duration() const override { return duration_; }
  QSize frameSize() const override { return frame_.size(); }
  QImage frame() const override { return frame_; }

  const QStringList &opened() const { return opened_; }
  void setPlaying(bool playing);
  void setPosition(qint64 ms);
  void setFrame(const QImage &frame);
  void fail(const QString &reason);

private:
  QStringList opened_;
  bool playing_ = false;
  qint64 position_ = 0;
  qint64 duration_ = 0;
  QImage frame_;
};

class FakeRecorder : public AudioRecorder {
  Q_OBJECT
public:
  using AudioRecorder::AudioRecorder;
  bool hasPermission() const override { return permitted_; }
  bool isEncoderSupported() const override { return true; }
  QString start(const QString &path) override;
  void pause() override;
  void resume() override;
  QString stop() override;
  bool isRecording() const override { return recording_; }
  bool isPaused() const override { return paused_; }

  void setPermitted(bool permitted) { permitted_ = permitted; }
  // What start() answers; "" starts.
  void setStartError(const QString &error) { startError_ = error; }
  const QString &path() const { return path_; }
  bool stopped() const { return stopped_; }

private:
  bool permitted_ = true;
  QString startError_;
  QString path_;
  bool recording_ = false;
  bool paused_ = false;
  bool stopped_ = false;
};

// Makes fakes and keeps a pointer to the last of each kind.
class FakeMedia : public MediaFactory {
public:
  std::unique_ptr<MediaPlayer> makePlayer() override;
  std::unique_ptr<AudioRecorder> makeRecorder() override;
  FakePlayer *lastPlayer() const { return lastPlayer_.data(); }
  FakeRecorder *lastRecorder() const { return lastRecorder_.data(); }
  int players() const { return players_; }
  int recorders() const { return recorders_; }
  // The recorders' start answer, for recorders made from now on.
  void setStartError(const QString &error) { startError_ = error; }

private:
  QPointer<FakePlayer> lastPlayer_;
  QPointer<FakeRecorder> lastRecorder_;
  int players_ = 0;
  int recorders_ = 0;
  QString startError_;
};
