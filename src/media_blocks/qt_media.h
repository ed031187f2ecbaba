// The player and the recorder over Qt Multimedia, whose work is done by the
// module korvane_qt_media (media_engine.h), loaded at the first player or
// recorder. The backend (FFmpeg) is chosen in main before any media object
// exists. Without the module a file cannot be played ("无法播放此文件") and
// recording has no encoder.
#pragma once
#include "media_blocks/media_player.h"

class QtMediaFactory : public MediaFactory {
public:
  std::unique_ptr<MediaPlayer> makePlayer() override;
  std::unique_ptr<AudioRecorder> makeRecorder() override;
  // Sets the media backend for this process; call before any media object.
  static void chooseBackend();
};
