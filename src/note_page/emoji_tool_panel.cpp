#include "note_page/emoji_tool_panel.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"

#include <QGraphicsDropShadowEffect>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcEmojiToolPanel, "page.emoji_tool_panel", QtWarningMsg)

EmojiToolPanel::EmojiToolPanel(Callbacks callbacks, QWidget *parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("emojiToolPanel"));
  resize(kWidth, kHeight);
  picker_ = new EmojiPicker(this);
  picker_->setGeometry(6, 6, 340, kHeight - 12);
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("emojiClose"));
  close_->setAutoRaise(true);
  close_->setText(QStringLiteral("⊗"));
  close_->setStyleSheet(QStringLiteral("QToolButton{color:#484848;font-size:20px;padding:0;border:none}"));
  close_->setGeometry(6 + 340, (kHeight - 40) / 2, 20, 40);
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(6);
  shadow->setOffset(0);
  shadow->setColor(Qt::black);
  setGraphicsEffect(shadow);
  connectGuarded(picker_, &EmojiPicker::picked, this, lcEmojiToolPanel, "emoji pick", [this](const QString &text) {
    if (callbacks_.select) callbacks_.select(text);
  });
  connectGuarded(close_, &QToolButton::clicked, this, lcEmojiToolPanel, "emoji close", [this] {
    if (callbacks_.close) callbacks_.close();
  });
  QPointer<EmojiPicker> picker(picker_);
  QTimer::singleShot(kSeedDelayMs, this, guard(lcEmojiToolPanel, "emoji seed", [picker] {
                       if (emoji::seedRecents() && picker && picker->tab() == 0) picker->reload();
                     }));
}

void EmojiToolPanel::placeAt(QPoint at) {
  move(at);
  if (isHidden()) picker_->reload();
}

void EmojiToolPanel::paintEvent(QPaintEvent *) {
  guarded(lcEmojiToolPanel, "paint", [&] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xE7, 0xE7, 0xE7));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  });
}
