/*
 * Paints a white rounded box and places an emoji picker and a close button in it at fixed
 * positions, passing their signals on as its own. It handles no input itself: picking, tabs and
 * the recent list belong to the picker. The one delayed step is a single-shot timer started in the
 * constructor, which seeds the recent list and may then refresh the picker.
 */
#include "ui_kit/emoji_box.h"

#include "base/guarded.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcEmojiBox, "ui.emoji_box", QtWarningMsg)

namespace {

// The circled cross, 20 px, in the box's close colour.
class CloseButton : public QAbstractButton {
public:
  CloseButton(QColor color, QWidget *parent) : QAbstractButton(parent), color_(color) {
    setObjectName(QStringLiteral("emojiClose"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("关闭"));
    setAccessibleName(QStringLiteral("关闭"));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    guarded(lcEmojiBox, "paint close", [&] {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(color_, 1.6));
      // In a 20 by 40 button the circle runs from (2, 12) to (18, 28), which leaves room for half
      // the pen's width.
      const QRectF circle(QPointF(width() / 2.0 - 8, height() / 2.0 - 8), QSizeF(16, 16));
      p.drawEllipse(circle);
      const QPointF m = circle.center();
      p.drawLine(m + QPointF(-3.5, -3.5), m + QPointF(3.5, 3.5));
      p.drawLine(m + QPointF(3.5, -3.5), m + QPointF(-3.5, 3.5));
    });
  }

private:
  QColor color_;
};

}  // namespace

EmojiBox::EmojiBox(const Look &look, QWidget *parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  picker_ = new EmojiPicker(this);
  picker_->setGeometry(6, 6, kPickerWidth, kHeight - 12);
  close_ = new CloseButton(look.closeColor, this);
  // The picker ends at 6 + 340 = 346 and the button at 366, leaving 8 at the right; its top is
  // (250 - 40) / 2 = 105.
  close_->setGeometry(6 + kPickerWidth, (kHeight - 40) / 2, 20, 40);
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(6);
  shadow->setOffset(look.shadowOffset);
  shadow->setColor(look.shadow);
  setGraphicsEffect(shadow);
  connect(picker_, &EmojiPicker::picked, this, &EmojiBox::picked);
  connect(close_, &QAbstractButton::clicked, this, &EmojiBox::closeClicked);
  QPointer<EmojiPicker> picker(picker_);
  QTimer::singleShot(kSeedDelayMs, this, guard(lcEmojiBox, "emoji seed", [picker] {
                       // Tab 0 is the recent list, the one tab that seeding changes. The others
                       // are left alone, because reload() would also reset their scroll position.
                       if (emoji::seedRecents() && picker && picker->isVisible() && picker->tab() == 0) picker->reload();
                     }));
}

void EmojiBox::paintEvent(QPaintEvent *) {
  guarded(lcEmojiBox, "paint", [&] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFFE7E7E7), 1.0));
    p.setBrush(Qt::white);
    // A 1 px pen centred on half coordinates covers whole pixels, so the straight edges stay
    // sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  });
}
