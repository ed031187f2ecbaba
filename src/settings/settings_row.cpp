/*
 * Builds one settings row from labels and turns mouse presses on its right part into activated().
 * The action area's mouse events reach eventFilter(), which pairs a left press with a release
 * inside the area. A row that is not editable keeps the same look but lets its events pass.
 */
#include "settings/settings_row.h"

#include "base/guarded.h"
#include "pages/form_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSettingsRow, "settings.row", QtWarningMsg)

using form_text::label;
using form_text::setTextColor;

SettingsRow::SettingsRow(const QString &title, const QString &subtitle, const QString &action, bool editable,
                         QWidget *parent)
    : QWidget(parent), editable_(editable) {
  setObjectName(QStringLiteral("settingsRow"));
  setFixedWidth(kWidth);
  setMinimumHeight(52);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(0);

  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = label(title, 15, this);
  subtitle_ = label(subtitle, 12, this);
  // A hidden label takes no place in the layout, so a title without a subtitle stands alone;
  // setSubtitle() keeps the same rule.
  subtitle_->setVisible(!subtitle.isEmpty());
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts);

  actionArea_ = new QWidget(this);
  actionArea_->setObjectName(QStringLiteral("settingsAction"));
  if (editable_) actionArea_->setCursor(Qt::PointingHandCursor);
  auto *right = new QHBoxLayout(actionArea_);
  right->setContentsMargins(8, 0, 0, 0);
  right->setSpacing(4);
  right->addStretch();
  action_ = label(action, 13, actionArea_);
  arrow_ = label(QStringLiteral("›"), 18, actionArea_);
  right->addWidget(action_);
  right->addWidget(arrow_);
  // The stretch of 1 gives the action area all the width the texts leave, which makes that whole
  // stretch clickable.
  row->addWidget(actionArea_, 1);
  actionArea_->installEventFilter(this);
}

QString SettingsRow::title() const { return title_->text(); }
QString SettingsRow::subtitle() const { return subtitle_->text(); }
QString SettingsRow::action() const { return action_->text(); }

void SettingsRow::setSubtitle(const QString &subtitle) {
  if (subtitle_->text() == subtitle) return;
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void SettingsRow::setColors(const QColor &text, const QColor &hint) {
  setTextColor(title_, text);
  setTextColor(subtitle_, text);
  setTextColor(action_, hint);
  setTextColor(arrow_, hint);
}

bool SettingsRow::eventFilter(QObject *watched, QEvent *event) {
  // Only the action area of an editable row is handled here, so clicks on the title do nothing.
  if (watched != actionArea_ || !editable_) return QWidget::eventFilter(watched, event);
  // The cast is made before the type is known, so mouse may only be used inside the mouse cases
  // below.
  auto *mouse = static_cast<QMouseEvent *>(event);
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  // Qt sends the second press of a double click as this type; counting it as a press makes both
  // clicks emit.
  case QEvent::MouseButtonDblClick:
    if (mouse->button() == Qt::LeftButton) pressed_ = true;
    return true;
  case QEvent::MouseButtonRelease:
    if (mouse->button() == Qt::LeftButton && pressed_) {
      // Reset for a release outside the area too, so dragging off and letting go abandons the
      // click.
      pressed_ = false;
      if (actionArea_->rect().contains(mouse->position().toPoint()))
        guarded(lcSettingsRow, "settings row tap", [this] { emit activated(); });
    }
    return true;
  default: return QWidget::eventFilter(watched, event);
  }
}
