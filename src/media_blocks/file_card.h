// NewFileComponent: the one-line card of a FileNode. An icon for the kind of
// file, the name (with the recording clock), the size, a transfer bar, and by
// kind: save-as and upload while selected; play and pause for audio; start,
// pause, resume and stop for a recording not yet made. The player and the
// recorder are made at first use; a card that goes while recording stops the
// recorder so the file is finalised, and records size and duration in the
// node. A selected card shows the selection tint and a blinking block caret.
#pragma once
#include "media_blocks/media_player.h"

#include <QColor>
#include <QPointer>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <memory>

class FileNode;
class MediaBlocks;
class QTimer;
class QToolButton;

namespace file_card {
enum class Kind { document, audio, video, other };
// 0:00:07, 1:02:03.
QString formatDuration(qint64 seconds);
// "0.02MB" from the source's size part, "" when it has none.
QString sizeText(const QString &source, const QString &cloudDomain);
Kind kindOf(const QString &source);
// The save dialog's suggestion: the name up to its first "."; for recordings
// (m4a, wav) blanks and colons become "-".
QString suggestedName(const QString &name, const QString &extension);
}  // namespace file_card

struct FileInputs {
  std::shared_ptr<FileNode> node;
  bool selected = false;
  QColor selectionColor = Qt::transparent;
  QColor caretColor = Qt::black;
  QPointer<MediaBlocks> blocks;
  std::function<void()> documentChanged;  // the document's change callback
};

class NewFileComponent : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 60;
  static constexpr int kBlinkMs = 600;
  static int &stopDelayMs();  // 600; tests shorten it

  NewFileComponent(const FileInputs &inputs, QWidget *parent);
  ~NewFileComponent() override;

  void setInputs(const FileInputs &inputs);
  const FileInputs &inputs() const { return inputs_; }
  QString localUrl() const { return localUrl_; }
  bool isPlaying() const { return isPlaying_; }
  QString positionText() const { return positionText_; }
  bool isRecording() const { return isRecording_; }
  int seconds() const { return seconds_; }
  MediaPlayer *player() const { return player_.get(); }
  AudioRecorder *recorder() const { return recorder_.get(); }
  QString nameText() const;
  bool isAudio() const;

  // The card's actions (its buttons run them).
  void setIsPlaying(bool play);
  void startRecord();
  void pauseRecord();
  void resumeRecord();
  void stopRecord();
  void saveCopy();
  void upload();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  void refresh();
  void initPlayer();
  void stopRecordDone();
  void stopRecordSimple();
  void closeClock();
  void toast(const QString &text) const;
  QString cloudDomain() const;
  QToolButton *addButton(const char *name, const QString &tip, QStyle::StandardPixmap icon);

  FileInputs inputs_;
  QString localUrl_;
  bool isPlaying_ = false;
  QString positionText_;
  std::unique_ptr<MediaPlayer> player_;
  std::unique_ptr<AudioRecorder> recorder_;
  bool isRecording_ = false;
  int seconds_ = 0;
  QTimer *clock_;
  QTimer *blinkTimer_;
  bool blink_ = false;
  QToolButton *cloud_, *save_, *play_, *pause_, *record_, *stop_, *pauseRecord_, *resumeRecord_;
};
