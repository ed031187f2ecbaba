// VideoControls: the strip along the bottom of a video block while it is
// selected: play or pause, a seek slider over the duration, and the position
// as "0:00:03 / 0:00:10". It follows one player's reports and tells it what
// the user asks; it never owns it.
#pragma once
#include <QPointer>
#include <QWidget>

class MediaPlayer;
class QLabel;
class QSlider;
class QToolButton;

class VideoControls : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 30;
  explicit VideoControls(QWidget *parent);
  // Follows this player from now on (null: none).
  void setPlayer(MediaPlayer *player);
  QString timeText() const;

private:
  void refresh();

  QPointer<MediaPlayer> player_;
  QToolButton *play_, *pause_;
  QSlider *slider_;
  QLabel *time_;
};
