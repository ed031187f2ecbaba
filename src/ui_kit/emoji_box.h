// EmojiBox: the emoji picker in a 374 × 250 white box (a 1-px border in
// 0xFFE7E7E7, corners of radius 6, a drop shadow, padded 6) with a
// circled-cross close button 20 × 40 at its right, centred vertically. The
// shadow and the close glyph's colour are the owner's. One second after the
// box is built it gives an empty recent list the seed emoji (shown at once
// when the picker is).
// The panels of the note page and of a mind-map node are built on it.
#pragma once
#include <QColor>
#include <QPointF>
#include <QWidget>

class EmojiPicker;
class QAbstractButton;

class EmojiBox : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 374, kHeight = 250, kPickerWidth = 340, kSeedDelayMs = 1000;
  struct Look {
    QColor shadow;
    QPointF shadowOffset;
    QColor closeColor;
  };
  explicit EmojiBox(const Look &look, QWidget *parent = nullptr);

  EmojiPicker *picker() const { return picker_; }
  QAbstractButton *closeButton() const { return close_; }

signals:
  // An emoji was picked (it is already first in the recent list).
  void picked(const QString &text);
  void closeClicked();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  EmojiPicker *picker_ = nullptr;
  QAbstractButton *close_ = nullptr;
};
