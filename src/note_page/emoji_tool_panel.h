// EmojiToolPanel: the text layer's emoji panel, an EmojiBox with a black
// shadow and a dark grey close glyph. A pick goes to the select callback
// (PageTaps::selectCallBack), the close button to the close callback.
#pragma once
#include "ui_kit/emoji_box.h"

#include <functional>

class EmojiToolPanel : public EmojiBox {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void(const QString &)> select;
    std::function<void()> close;
  };
  EmojiToolPanel(Callbacks callbacks, QWidget *parent);

  // Shows the panel with its top-left at `at` (in the parent).
  void placeAt(QPoint at);

private:
  Callbacks callbacks_;
};
