/*
 * Mirrors a MediaPlayer in a row of buttons, a slider and a label, and passes clicks and slider
 * drags back to it. Control goes one way each: the widgets only call the player, and the player's
 * signals lead to refresh(), which rereads its whole state. A click therefore changes no button
 * itself; the buttons swap when the player reports. player_ is a QPointer, so each use checks it
 * for null.
 */
#include "media_blocks/video_controls.h"

#include "base/connect_guarded.h"
#include "media_blocks/file_card.h"
#include "media_blocks/media_player.h"
#include "rich_editor/infrastructure/logging.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <climits>

VideoControls::VideoControls(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("videoControls"));
  setFixedHeight(kHeight);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 0, 160));
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 8, 0);
  auto button = [&](const char *name, const QString &tip, QStyle::StandardPixmap icon) {
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setIcon(style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setFixedSize(kHeight, kHeight);
    row->addWidget(b);
    return b;
  };
  play_ = button("videoPlay", QStringLiteral("播放"), QStyle::SP_MediaPlay);
  pause_ = button("videoPause", QStringLiteral("暂停"), QStyle::SP_MediaPause);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("videoSeek"));
  row->addWidget(slider_, 1);
  time_ = new QLabel(this);
  time_->setObjectName(QStringLiteral("videoTime"));
  row->addWidget(time_);
  connectGuarded(play_, &QToolButton::clicked, this, lcEditorGestures, "video play", [this] {
    if (player_) player_->play();
  });
  connectGuarded(pause_, &QToolButton::clicked, this, lcEditorGestures, "video pause", [this] {
    if (player_) player_->pause();
  });
  // sliderMoved fires only when the user drags, unlike valueChanged, so the setValue in refresh()
  // cannot send the player a seek. The slider counts in milliseconds.
  connectGuarded(slider_, &QSlider::sliderMoved, this, lcEditorGestures, "video seek", [this](int ms) {
    if (player_) player_->seek(ms);
  });
  refresh();
}

void VideoControls::setPlayer(MediaPlayer *player) {
  if (player_ == player) return;
  // Without this the former player's signals would keep triggering refresh() here.
  if (player_) disconnect(player_, nullptr, this, nullptr);
  player_ = player;
  if (player_) {
    auto follow = [this] { refresh(); };
    connectGuarded(player_.data(), &MediaPlayer::playingChanged, this, lcEditorGestures, "video controls", follow);
    connectGuarded(player_.data(), &MediaPlayer::positionChanged, this, lcEditorGestures, "video controls", follow);
    connectGuarded(player_.data(), &MediaPlayer::durationChanged, this, lcEditorGestures, "video controls", follow);
  }
  refresh();
}

QString VideoControls::timeText() const { return time_->text(); }

void VideoControls::refresh() {
  const bool playing = player_ && player_->isPlaying();
  play_->setVisible(!playing);
  pause_->setVisible(playing);
  const qint64 duration = player_ ? std::max<qint64>(0, player_->duration()) : 0;
  const qint64 position = player_ ? std::max<qint64>(0, player_->position()) : 0;
  // The range comes before the value, because QSlider clamps a value to the range it has.
  // Durations over INT_MAX milliseconds, about 24.8 days, are cut to fit.
  slider_->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
  // While the user holds the slider it is left alone, or playback would pull it away; the time
  // text still follows the player.
  if (!slider_->isSliderDown()) slider_->setValue(int(std::min(position, duration)));
  // Integer division drops the fraction: 3500 of 10000 ms is formatted from 3 and 10 seconds.
  time_->setText(file_card::formatDuration(position / 1000) + QStringLiteral(" / ") +
                 file_card::formatDuration(duration / 1000));
}
