#include "mind_editor/widget/emoji_panel.h"

#include "base/guarded.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcEmojiPanel, "mind.emoji", QtWarningMsg)

namespace {

// The circled cross of the close button.
class CloseButton : public QToolButton {
public:
  explicit CloseButton(QWidget *parent) : QToolButton(parent) {
    setFixedSize(20, 40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("关闭"));
    setAccessibleName(QStringLiteral("关闭"));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = QColor::fromRgba(0xDE000000);
    p.setPen(QPen(c, 1.6));
    const QRectF circle(2, 12, 16, 16);
    p.drawEllipse(circle);
    const QPointF m = circle.center();
    p.drawLine(m + QPointF(-3.5, -3.5), m + QPointF(3.5, 3.5));
    p.drawLine(m + QPointF(3.5, -3.5), m + QPointF(-3.5, 3.5));
  }
};

}  // namespace

const QStringList &EmojiPanel::commonEmoji() {
  static const QStringList list{
      QStringLiteral("🕘"), QStringLiteral("🕕"), QStringLiteral("🕒"), QStringLiteral("🕛"),
      QStringLiteral("1️⃣"), QStringLiteral("2️⃣"), QStringLiteral("3️⃣"), QStringLiteral("4️⃣"),
      QStringLiteral("5️⃣"), QStringLiteral("6️⃣"), QStringLiteral("☎️"), QStringLiteral("⚠️"),
      QStringLiteral("⛔"), QStringLiteral("🔔"), QStringLiteral("⭐"), QStringLiteral("❤️"),
      QStringLiteral("🧡"), QStringLiteral("💛"), QStringLiteral("💚"), QStringLiteral("📂"),
      QStringLiteral("📁"), QStringLiteral("📙"), QStringLiteral("📘"), QStringLiteral("📗"),
      QStringLiteral("❎"), QStringLiteral("✅"), QStringLiteral("🚩"), QStringLiteral("🚀")};
  return list;
}

EmojiPanel::EmojiPanel(MindPolicySet &policy, const QString &componentId, QWidget *parent)
    : QWidget(parent), policy_(&policy), componentId_(componentId) {
  setObjectName(QStringLiteral("emojiPanel"));
  setFixedSize(374, 250);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(0);
  auto *picker = new QWidget(this);
  picker->setFixedWidth(340);
  auto *column = new QVBoxLayout(picker);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto *recent = new QLabel(QStringLiteral("没有最近使用的表情"), picker);
  recent->setAlignment(Qt::AlignCenter);
  QFont hint = recent->font();
  hint.setPixelSize(20);
  recent->setFont(hint);
  recent->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 66);"));
  column->addWidget(recent);
  auto *grid = new QGridLayout();
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  const QStringList &emoji = commonEmoji();
  for (int i = 0; i < emoji.size(); ++i) {
    auto *b = new QToolButton(picker);
    b->setText(emoji[i]);
    b->setAccessibleName(emoji[i]);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(340 / 9, 34);
    QFont f = b->font();
    f.setPixelSize(20);
    b->setFont(f);
    const QString e = emoji[i];
    connect(b, &QToolButton::clicked, this, guard(lcEmojiPanel, "emoji pick", [this, e] { pick(e); }));
    grid->addWidget(b, i / 9, i % 9);
  }
  column->addLayout(grid);
  column->addStretch(1);
  row->addWidget(picker, 0, Qt::AlignTop);
  auto *closeButton = new CloseButton(this);
  connect(closeButton, &QToolButton::clicked, this, guard(lcEmojiPanel, "emoji panel close", [this] { closePanel(); }));
  row->addWidget(closeButton, 0, Qt::AlignVCenter);
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(6);
  shadow->setOffset(0, 6);
  shadow->setColor(QColor(0, 0, 0, 31));
  setGraphicsEffect(shadow);
}

void EmojiPanel::showEvent(QShowEvent *) { raise(); }

void EmojiPanel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor::fromRgba(0xFFE7E7E7), 1.0));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 6, 6);
}

void EmojiPanel::pick(const QString &emoji) {
  if (policy_) policy_->putSymbol(componentId_, emoji);
}

void EmojiPanel::closePanel() {
  if (policy_) policy_->closeCallBack(componentId_);
}
