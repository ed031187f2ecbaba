/*
 * Builds a password form and hands back one answer. Each edit of the field is copied into text_;
 * OK goes through applyLink, while Enter and Cancel call answer directly. answer lets only the
 * first call through, empties the dialog and emits answered, with no value for Cancel and the text
 * otherwise. The widget neither closes nor hides itself here; that is left to whoever receives the
 * signal.
 */
#include "ui_kit/secret_dialog.h"

#include "base/connect_guarded.h"
#include "ui_kit/small_outline_btn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The colour is set through the palette and the size in pixels. Word wrap lets the long notes
// break within the fixed width of the content.
QLabel *textLine(const QString &text, int px, int weight, double spacing, const QColor &color, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QStringLiteral("dialogText"));
  l->setWordWrap(true);
  QFont f = l->font();
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

QIcon eyeIcon(bool open) {
  // 40 pixels at ratio 2 give a picture 20 by 20, and the coordinates below are in those 20 units.
  QPixmap pm(40, 40);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1.6));
  QPainterPath lid;
  // Two curves join at the corners (2, 10) and (18, 10). Their control points at y 2 and 18 pull
  // them only halfway, so the lid spans y 6 to 14.
  lid.moveTo(2, 10);
  lid.quadTo(10, 2, 18, 10);
  lid.quadTo(10, 18, 2, 10);
  p.drawPath(lid);
  p.setBrush(QColor(0x9E, 0x9E, 0x9E));
  p.drawEllipse(QPointF(10, 10), 2.6, 2.6);
  if (!open) p.drawLine(QPointF(3.5, 16.5), QPointF(16.5, 3.5));
  return QIcon(pm);
}
}  // namespace

QStringList SecretDialog::notes() {
  return {QStringLiteral("1.云同步将使用此密码进行加密传输，任何人无法查看"),
          QStringLiteral("2.密码加密后仅存储于本地，不可变更、无法找回、务必牢记"),
          QStringLiteral("3.多个设备的访问密码必须保持一致，否则笔记无法查看"),
          QStringLiteral("4.此密码也可以用来对指定笔记/目录设置密码访问")};
}

SecretDialog::SecretDialog(const Colors &colors, QWidget *parent) : QWidget(parent), colors_(colors) {
  setObjectName(QStringLiteral("secretDialog"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 18);
  outer->setSpacing(0);

  // The call is qualified because the local variable title already hides the method of that name
  // inside its own initialiser.
  auto *title = textLine(SecretDialog::title(), 22, 700, 1.8, colors_.surface, this);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setContentsMargins(0, 4, 0, 0);
  outer->addWidget(title);

  auto *content = new QWidget(this);
  // The extra 12 makes up for the layout's side margins of 6 each, leaving 260 for the notes.
  content->setFixedSize(260 + 12, 260);
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(6, 0, 6, 0);
  col->setSpacing(0);
  const QStringList lines = notes();
  const QColor red(0xF4, 0x43, 0x36);
  // One gap stands above each note, and the loop indexes this array by note, so it needs an entry
  // for every line that notes() returns.
  const int gaps[] = {10, 8, 6, 6};
  for (int i = 0; i < lines.size(); ++i) {
    col->addSpacing(gaps[i]);
    // Indexes 1 and 2, the second and third notes, are the ones in red.
    col->addWidget(textLine(lines[i], 15, 700, 1.4, i == 1 || i == 2 ? red : colors_.surface, content));
  }
  col->addSpacing(20);

  auto *row = new QWidget(content);
  row->setObjectName(QStringLiteral("secretRow"));
  // The eye takes 24 and the field 190, together 214, which leaves 2 of the 216 for the border's
  // two sides.
  row->setFixedSize(216, 40);
  // The selector by object name keeps this border off the child widgets in the row.
  row->setStyleSheet(QStringLiteral("#secretRow { border: 1px solid %1; border-radius: 5px; }")
                         .arg(colors_.primary.name(QColor::HexArgb)));
  auto *rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(0);
  eye_ = new QToolButton(row);
  eye_->setObjectName(QStringLiteral("secretEye"));
  eye_->setFixedSize(24, 40);
  eye_->setAutoRaise(true);
  eye_->setFocusPolicy(Qt::NoFocus);
  eye_->setIconSize(QSize(20, 20));
  eye_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  rowLayout->addWidget(eye_);
  field_ = new QLineEdit(row);
  field_->setObjectName(QStringLiteral("dialogInput"));
  field_->setFixedSize(190, 40);
  field_->setPlaceholderText(hint());
  field_->setTextMargins(10, 0, 10, 0);
  QFont ff = field_->font();
  ff.setPixelSize(13);
  ff.setWeight(QFont::Normal);
  ff.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  field_->setFont(ff);
  QPalette fp = field_->palette();
  fp.setColor(QPalette::Text, colors_.surface);
  fp.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 97));
  field_->setPalette(fp);
  // 8226 is "•": hidden characters draw as bullets whatever the style's own glyph.
  field_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid transparent; border-radius: 2px;"
                                       " background: transparent; lineedit-password-character: 8226; }"));
  rowLayout->addWidget(field_);
  col->addWidget(row);
  col->addStretch();
  outer->addWidget(content, 0, Qt::AlignHCenter);

  auto *actions = new QHBoxLayout;
  actions->setContentsMargins(0, 8, 0, 0);
  actions->addStretch();
  // Cancel answers with no value, which the receiver can tell apart from the empty text that Enter
  // may send.
  cancel_ = new SmallOutlineBtn({100, 40, QStringLiteral("取消"), 14, colors_.primary, 400, colors_.primary, Qt::transparent},
                                [this] { answer(std::nullopt); }, this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  ok_ = new SmallOutlineBtn({100, 40, QStringLiteral("确认"), 16, Qt::white, 400, colors_.primary, colors_.primary},
                            [this] { applyLink(); }, this);
  ok_->setObjectName(QStringLiteral("okButton"));
  actions->addWidget(cancel_);
  actions->addSpacing(10);
  actions->addWidget(ok_);
  actions->addSpacing(10);
  outer->addLayout(actions);

  // Both eye_ and field_ must exist by now, since this call sets the first echo mode and the first
  // icon.
  setObscure(true);
  connectGuarded(eye_, &QToolButton::clicked, this, [this] { setObscure(!obscure_); });
  connectGuarded(field_, &QLineEdit::textChanged, this, [this](const QString &t) { onLinkChanged(t); });
  // Enter answers whatever was typed, the empty text included.
  connectGuarded(field_, &QLineEdit::returnPressed, this, [this] { answer(text_); });
  // Focus given to the dialog lands in the field, so typing can start at once.
  setFocusProxy(field_);
}

void SecretDialog::setObscure(bool obscure) {
  obscure_ = obscure;
  // Switching the echo mode keeps the text and the caret.
  const int caret = field_->cursorPosition();
  field_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
  field_->setCursorPosition(caret);
  // The icon shows the current state: an open eye while the text is readable, a struck-out one
  // while it is hidden.
  eye_->setIcon(eyeIcon(!obscure));
}

void SecretDialog::onLinkChanged(const QString &text) { text_ = text; }

void SecretDialog::applyLink() {
  // OK with an empty field does nothing, and the dialog stays unanswered.
  if (text_.isEmpty()) return;
  answer(text_);
}

// The text arrives by value, so it outlives the clearing of text_, from which it may have been
// copied.
void SecretDialog::answer(std::optional<QString> text) {
  // A second click or an Enter after the first answer ends here, so answered is emitted at most
  // once.
  if (answered_) return;
  answered_ = true;
  // Nothing of the typed text stays behind in the dialog.
  text_.fill(QChar(0));
  text_.clear();
  // Only the field's signals are blocked, so clear() does not run onLinkChanged while answered
  // still gets out.
  const QSignalBlocker block(field_);
  field_->clear();
  // The signal comes last: its receivers find the field already empty, and a call back into answer
  // returns at once.
  emit answered(std::move(text));
}

void SecretDialog::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors_.background);
  // The corners outside the radius of 16 are left unpainted, so whatever lies behind the widget
  // decides how they look.
  p.drawRoundedRect(rect(), 16, 16);
}
