/*
 * Passes the picks and close clicks of an EmojiBox on to two callbacks, either of which may be
 * empty.
 */
#include "note_page/emoji_tool_panel.h"

#include "base/connect_guarded.h"
#include "ui_kit/emoji_picker.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmojiToolPanel, "page.emoji_tool_panel", QtWarningMsg)

EmojiToolPanel::EmojiToolPanel(Callbacks callbacks, QWidget *parent)
    : EmojiBox({.shadow = Qt::black, .shadowOffset = {0, 0}, .closeColor = QColor::fromRgba(0xFF484848)}, parent),
      callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("emojiToolPanel"));
  connectGuarded(this, &EmojiBox::picked, this, lcEmojiToolPanel, "emoji pick", [this](const QString &text) {
    if (callbacks_.select) callbacks_.select(text);
  });
  connectGuarded(this, &EmojiBox::closeClicked, this, lcEmojiToolPanel, "emoji close", [this] {
    if (callbacks_.close) callbacks_.close();
  });
}

// Reloads the picker only while the panel is hidden, so call this before showing it. A visible
// panel just moves and keeps its picker as it is.
void EmojiToolPanel::placeAt(QPoint at) {
  move(at);
  if (isHidden()) picker()->reload();
}
