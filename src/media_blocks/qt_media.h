// The player and the recorder over Qt Multimedia. The backend (FFmpeg) is
// chosen in main before any media object exists. Without an audio output a
// sound file fails with "no output device" instead of playing silently with a
// frozen position; a video then plays without sound.
#pragma once
#include "media_blocks/media_player.h"

class QtMediaFactory : public MediaFactory {
public:
  std::unique_ptr<MediaPlayer> makePlayer() override;
  std::unique_ptr<AudioRecorder> makeRecorder() override;
  // Sets the media backend for this process; call before any media object.
  static void chooseBackend();
};
