// EmojiToolPanel: the text layer's emoji panel, a 374 × 250 white box holding
// the emoji picker and a close button. A pick goes to the select callback
// (PageTaps::selectCallBack), the close button to the close callback. One
// second after it is built it gives an empty recent list the seed emoji.
#pragma once
#include <QWidget>
#include <functional>

class EmojiPicker;
class QToolButton;

class EmojiToolPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 374, kHeight = 250, kSeedDelayMs = 1000;
  struct Callbacks {
    std::function<void(const QString &)> select;
    std::function<void()> close;
  };
  EmojiToolPanel(Callbacks callbacks, QWidget *parent);

  EmojiPicker *picker() const { return picker_; }
  QToolButton *closeButton() const { return close_; }
  // Shows the panel with its top-left at `at` (in the parent).
  void placeAt(QPoint at);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  Callbacks callbacks_;
  EmojiPicker *picker_ = nullptr;
  QToolButton *close_ = nullptr;
};
