/*
 * Plays and records without a device by changing plain fields and emitting the matching signals at
 * once, inside the call. Setters skip the signal when nothing changes, and the factory remembers
 * the last player and recorder it made so a test can drive them.
 */
#include "media_blocks/media_fakes.h"

#include <QFile>

void FakePlayer::open(const QString &url) {
  opened_ << url;
  setPlaying(true);
}

void FakePlayer::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  emit playingChanged(playing_);
}

void FakePlayer::setPosition(qint64 ms) {
  if (position_ == ms) return;
  position_ = ms;
  emit positionChanged(ms);
}

void FakePlayer::setFrame(const QImage &frame) {
  // Compared before frame_ is replaced; the size signal goes out before the frame signal, as in
  // the real player.
  const bool sized = frame.size() != frame_.size();
  frame_ = frame;
  if (sized) emit frameSizeChanged(frame_.size());
  emit frameChanged();
}

void FakePlayer::fail(const QString &reason) {
  setPlaying(false);
  emit failed(reason);
}

QString FakeRecorder::start(const QString &path) {
  if (!startError_.isEmpty()) return startError_;
  path_ = path;
  recording_ = true;
  paused_ = false;
  QFile f(path);
  // Leaves a real file of 2048 bytes at the path, so code that looks at the recording finds one.
  if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(2048, 'a'));
  emit stateChanged();
  return {};
}

void FakeRecorder::pause() {
  if (!recording_) return;
  recording_ = false;
  paused_ = true;
  emit stateChanged();
}

void FakeRecorder::resume() {
  if (!paused_) return;
  recording_ = true;
  paused_ = false;
  emit stateChanged();
}

QString FakeRecorder::stop() {
  if (!recording_ && !paused_) return {};
  recording_ = paused_ = false;
  stopped_ = true;
  emit stateChanged();
  return path_;
}

std::unique_ptr<MediaPlayer> FakeMedia::makePlayer() {
  auto p = std::make_unique<FakePlayer>();
  // The caller owns the player; this guarded pointer turns null once it is deleted.
  lastPlayer_ = p.get();
  ++players_;
  return p;
}

std::unique_ptr<AudioRecorder> FakeMedia::makeRecorder() {
  auto r = std::make_unique<FakeRecorder>();
  r->setStartError(startError_);
  lastRecorder_ = r.get();
  ++recorders_;
  return r;
}
