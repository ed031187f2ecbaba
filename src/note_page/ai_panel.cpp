/*
 * Builds the question box and keeps its field in step with a shared TextController in both
 * directions: typing goes through textChanged to setText(), and a controller change comes back
 * through showField(). Both paths share the flag syncing_, which stops one from setting off the
 * other. Button clicks, Enter and a mouse release on the report label leave as signals, so the
 * owner decides what they do. Focus also runs both ways: a FocusNode request focuses the field,
 * and eventFilter() reports the field's focus changes back.
 */
#include "note_page/ai_panel.h"

#include "base/connect_guarded.h"
#include "base/focus_node.h"
#include "base/guarded.h"
#include "base/text_controller.h"
#include "ui_kit/small_outline_btn.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAiPanel, "note_page.ai_panel", QtWarningMsg)

namespace {
constexpr int kInset = 14, kBottom = 4, kColumn = 80, kReportWidth = 140;

// A circled cross of size 20.
QIcon closeIcon(const QColor &color) {
  // 40 device pixels at ratio 2 make a 20 x 20 drawing area. The circle spans 1.5 to 18.5, so half
  // of the 1.6 wide pen still fits inside the edge.
  QPixmap pm(40, 40);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.6));
  p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
  p.drawLine(QPointF(7, 7), QPointF(13, 13));
  p.drawLine(QPointF(13, 7), QPointF(7, 13));
  return QIcon(pm);
}
}  // namespace

AiPanel::AiPanel(TextController *field, FocusNode *focusNode, const QString &hint, QWidget *parent)
    : QWidget(parent), controller_(field), focusNode_(focusNode) {
  setObjectName(QStringLiteral("aiPanel"));
  setAutoFillBackground(true);
  setFixedHeight(kHeight);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, 0, kInset, kBottom);
  column->setSpacing(0);

  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("aiBox"));
  box_->setFixedHeight(kBoxHeight);
  box_->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the border on the box itself; a rule without it would also apply to the
  // child widgets.
  box_->setStyleSheet(QStringLiteral("#aiBox { border: 1px solid #616161; border-radius: 6px; }"));
  auto *row = new QHBoxLayout(box_);
  row->setContentsMargins(10, 1, 1, 1);
  row->setSpacing(6);

  edit_ = new QPlainTextEdit(box_);
  edit_->setObjectName(QStringLiteral("aiField"));
  edit_->setPlaceholderText(hint);
  edit_->setFrameShape(QFrame::NoFrame);
  // Tab moves on to the next widget instead of putting a tab character into the question.
  edit_->setTabChangesFocus(true);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont f = edit_->font();
  f.setPixelSize(14);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  edit_->setFont(f);
  // Four lines show; more scroll.
  edit_->setFixedHeight(std::min(kBoxHeight - 4, QFontMetrics(f).lineSpacing() * 4 + 12));
  QPalette ep = edit_->palette();
  ep.setColor(QPalette::Base, Qt::transparent);
  edit_->setPalette(ep);
  edit_->installEventFilter(this);
  row->addWidget(edit_, 1, Qt::AlignVCenter);

  auto *buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  close_ = new QToolButton(box_);
  close_->setObjectName(QStringLiteral("aiClose"));
  close_->setToolTip(QStringLiteral("关闭"));
  close_->setAutoRaise(true);
  close_->setFixedSize(40, 40);
  close_->setIconSize(QSize(20, 20));
  close_->setIcon(closeIcon(QColor(0xFF616161)));
  send_ = new SmallOutlineBtn({.width = 80, .height = 40, .text = QStringLiteral("发送"), .fontSize = 14, .fontWeight = 700},
                              [this] { emit sendRequested(); }, box_);
  send_->setObjectName(QStringLiteral("aiSend"));
  buttons->addWidget(close_, 0, Qt::AlignRight);
  buttons->addSpacing(16);
  buttons->addWidget(send_, 0, Qt::AlignRight);
  buttons->addSpacing(4);
  auto *buttonBox = new QWidget(box_);
  buttonBox->setFixedWidth(kColumn);
  buttonBox->setLayout(buttons);
  row->addWidget(buttonBox, 0, Qt::AlignRight | Qt::AlignBottom);
  column->addWidget(box_);

  auto *bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  quota_ = new QLabel(this);
  quota_->setObjectName(QStringLiteral("aiQuota"));
  quota_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont qf = quota_->font();
  qf.setPixelSize(12);
  qf.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  quota_->setFont(qf);
  report_ = new QLabel(QStringLiteral("<u>举报AI内容</u>"), this);
  report_->setObjectName(QStringLiteral("aiReport"));
  report_->setToolTip(QStringLiteral("举报AI内容"));
  report_->setFont(qf);
  report_->setAlignment(Qt::AlignCenter);
  report_->setFixedWidth(kReportWidth);
  report_->setCursor(Qt::PointingHandCursor);
  // The text is underlined but holds no anchor, so the label has no link to activate;
  // eventFilter() catches the mouse release instead.
  report_->installEventFilter(this);
  bottom->addWidget(quota_, 1);
  bottom->addWidget(report_);
  column->addLayout(bottom, 1);

  connectGuarded(close_, &QToolButton::clicked, this, [this] { emit closeRequested(); });
  // With syncing_ set, the listener's showField() returns at once, so typing does not reset the
  // text or move the cursor. In the other direction showField() sets the flag, and this handler
  // ignores the text it puts in.
  connectGuarded(edit_, &QPlainTextEdit::textChanged, this, [this] {
    if (syncing_ || !controller_) return;
    syncing_ = true;
    controller_->setText(edit_->toPlainText());
    syncing_ = false;
  });
  // The controller and the focus node may each be null; the matching connection is then left out
  // and the field still takes input.
  if (controller_)
    listener_ = controller_->addListener([this] { guarded(lcAiPanel, "field change", [this] { showField(); }); });
  if (focusNode_)
    connectGuarded(focusNode_, &FocusNode::focusRequested, this, [this] { edit_->setFocus(Qt::OtherFocusReason); });
  // Takes over text the controller already held before the panel was made.
  showField();
}

// Both pointers are raw and used here, so the controller and the focus node must outlive the
// panel. The listener captures this and has to go with it. The focus node is told now, as this
// panel's filter will no longer be there to report the field's FocusOut.
AiPanel::~AiPanel() {
  if (controller_) controller_->removeListener(listener_);
  if (focusNode_ && edit_->hasFocus()) focusNode_->setHasFocus(false);
}

// Equal text is left alone because setPlainText() drops the undo history and puts the cursor at
// the start; after a real change the cursor goes to the end.
void AiPanel::showField() {
  if (!controller_ || syncing_ || edit_->toPlainText() == controller_->text()) return;
  syncing_ = true;
  edit_->setPlainText(controller_->text());
  edit_->moveCursor(QTextCursor::End);
  syncing_ = false;
}

// A width of 900 gives a panel of 912; a negative width counts as 0 and gives 12.
void AiPanel::setTextWidth(int width) { setFixedWidth(std::max(0, width) + 12); }

void AiPanel::setReadOnly(bool readOnly) { edit_->setReadOnly(readOnly); }

void AiPanel::setQuota(const QString &text) {
  if (text == quotaText_) return;
  quotaText_ = text;
  elideQuota();
}

void AiPanel::setColors(const Colors &colors) {
  // The palette itself remembers the last colours, so a repeated call with the same background and
  // text stops here.
  if (palette().color(QPalette::Window) == colors.background && palette().color(QPalette::Text) == colors.text) return;
  QPalette p = palette();
  p.setColor(QPalette::Window, colors.background);
  p.setColor(QPalette::WindowText, colors.text);
  p.setColor(QPalette::Text, colors.text);
  setPalette(p);
}

// Elides from the full text in quotaText_, not from what the label shows, so a wider panel gets
// the cut part back. Hence both a new quota and a resize end here.
void AiPanel::elideQuota() {
  const int space = std::max(0, width() - 148);
  quota_->setText(quota_->fontMetrics().elidedText(quotaText_, Qt::ElideRight, space));
}

void AiPanel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  elideQuota();
}

// Returning true consumes the event, so Enter never reaches the field as a line break. Modifiers
// are not looked at, and a read-only field still sends, because the filter runs before the field
// does. Focus events are only noted and go on to the field.
bool AiPanel::eventFilter(QObject *watched, QEvent *event) {
  bool handled = false;
  guarded(lcAiPanel, "panel event", [&] {
    if (watched == edit_) {
      if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter is the field's send action.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
          handled = true;
          emit sendRequested();
        }
      } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (focusNode_) focusNode_->setHasFocus(event->type() == QEvent::FocusIn);
      }
    } else if (watched == report_ && event->type() == QEvent::MouseButtonRelease) {
      handled = true;
      emit reportRequested();
    }
  });
  return handled || QWidget::eventFilter(watched, event);
}
