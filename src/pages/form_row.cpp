/*
 * Builds a row with a title and subtitle on the left and room for a control on the right, and
 * turns a left click into activated(). The press handler notes the button in pressed_, and the
 * release handler decides whether the pair was a click.
 */
#include "pages/form_row.h"

#include "base/guarded.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFormRow, "pages.row", QtWarningMsg)

namespace form_text {
QLabel *label(const QString &text, int pixelSize, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(pixelSize);
  l->setFont(f);
  return l;
}

// WindowText is the role a QLabel draws its text with; the other palette colours stay as they are.
void setTextColor(QLabel *l, const QColor &c) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, c);
  l->setPalette(p);
}
}  // namespace form_text

using form_text::label;
using form_text::setTextColor;

FormRow::FormRow(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("formRow"));
  setMinimumHeight(56);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(12);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = label(title, 15, this);
  subtitle_ = label(subtitle, 12, this);
  title_->setWordWrap(true);
  subtitle_->setWordWrap(true);
  subtitle_->setVisible(!subtitle.isEmpty());
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
}

QString FormRow::title() const { return title_->text(); }
QString FormRow::subtitle() const { return subtitle_->text(); }

void FormRow::setSubtitle(const QString &subtitle) {
  // An equal text returns early and spares a new layout. An empty one hides the label, so it takes
  // no height.
  if (subtitle_->text() == subtitle) return;
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void FormRow::setTrailing(QWidget *control) {
  // The old control is deleted before the new one is stored, so the argument must be a different
  // widget. Null leaves the right end empty.
  delete trailing_;
  trailing_ = control;
  if (control) static_cast<QHBoxLayout *>(layout())->addWidget(control, 0, Qt::AlignVCenter);
}

void FormRow::setColors(const QColor &title, const QColor &subtitle) {
  setTextColor(title_, title);
  setTextColor(subtitle_, subtitle);
}

void FormRow::mousePressEvent(QMouseEvent *event) {
  pressed_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void FormRow::mouseReleaseEvent(QMouseEvent *event) {
  // The release must be inside the row: pressed at y 10 and released at y 80 in a row 56 high is
  // no click.
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) guarded(lcFormRow, "row click", [&] { emit activated(); });
  // The base handler runs after the signal, so a slot of activated() must leave the row alive.
  QWidget::mouseReleaseEvent(event);
}
