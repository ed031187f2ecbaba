/*
 * Shows tags as chips in a sideways scrolling strip and, in a separate function, removes one from
 * a note. A clear press leaves the chips alone: it emits removeRequested, and the chip goes once
 * setTags receives a list without that tag. setTags rebuilds the chips while setColors only
 * restyles them; each remembers its last input to skip repeats.
 */
#include "note_page/tags_row.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

Q_LOGGING_CATEGORY(lcTags, "note_page.tags", QtWarningMsg)

TagsRow::TagsRow(QWidget *parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("tagsRow"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(false);
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("tagChips"));
  content_->setAutoFillBackground(false);
  chips_ = new QHBoxLayout(content_);
  // Leaves (30 − 22) / 2 = 4 above and below, which centres the chips in the row.
  chips_->setContentsMargins(0, (kHeight - kChipHeight) / 2, 0, (kHeight - kChipHeight) / 2);
  chips_->setSpacing(6);
  setWidget(content_);
  setFixedHeight(kHeight);
}

void TagsRow::setTags(const QStringList &tags) {
  if (tags == tags_) return;
  tags_ = tags;
  // takeAt gives up the layout item but does not delete the widget in it, so both are deleted
  // here. It returns null once the layout is empty, which ends the loop.
  while (QLayoutItem *item = chips_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QFont font = this->font();
  font.setPixelSize(12);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  for (const QString &tag : tags_) {
    auto *chip = new QFrame(content_);
    chip->setObjectName(QStringLiteral("tagChip"));
    chip->setFixedHeight(kChipHeight);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 0, 2, 0);
    row->setSpacing(2);
    auto *label = new QLabel(chip);
    label->setObjectName(QStringLiteral("tagText"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setText(QStringLiteral("#") + tag);
    auto *clear = new QToolButton(chip);
    clear->setObjectName(QStringLiteral("tagClear"));
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("删除标签"));
    clear->setAutoRaise(true);
    clear->setFocusPolicy(Qt::NoFocus);
    clear->setFixedSize(18, 18);
    clear->setCursor(Qt::PointingHandCursor);
    // Captures the tag itself rather than its index, so the signal names the right tag whatever
    // the chip's position.
    connectGuarded(clear, &QToolButton::clicked, this, lcTags, "tag clear", [this, tag] { emit removeRequested(tag); });
    row->addWidget(label);
    row->addWidget(clear);
    chips_->addWidget(chip);
  }
  // The scroll area does not resize its content here (widgetResizable is off), so the new chips'
  // width has to be applied by hand.
  content_->adjustSize();
  content_->setStyleSheet(style_);
}

void TagsRow::setColors(const QColor &fill, const QColor &border, const QColor &text) {
  const QString style =
      QStringLiteral("#tagChip { background: %1; border: 1px solid %2; border-radius: 10px; }"
                     "#tagText, #tagClear { color: %3; background: transparent; border: none; }")
          .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb), text.name(QColor::HexArgb));
  if (style == style_) return;
  style_ = style;
  content_->setStyleSheet(style_);
  // Measured after the sheet is set, because its borders can alter the chips' size hints.
  content_->adjustSize();
}

// std::clamp needs its lower bound not to exceed the upper one, so a negative maxWidth is raised
// to 0 first. Chips 300 wide give 200 for a maxWidth of 200, and 0 for −10.
int TagsRow::widthFor(int maxWidth) const { return std::clamp(content_->sizeHint().width(), 0, std::max(0, maxWidth)); }

QToolButton *TagsRow::clearButton(int i) const {
  QLayoutItem *item = chips_->itemAt(i);
  // itemAt returns null for an index out of range, and so does this.
  return item && item->widget() ? item->widget()->findChild<QToolButton *>(QStringLiteral("tagClear")) : nullptr;
}

void TagsRow::wheelEvent(QWheelEvent *event) {
  const QPoint d = event->angleDelta();
  // The stronger axis wins and a tie goes to the vertical one. A usual wheel notch of −120 moves
  // the row 60 to the right; the scroll bar clamps the value at both ends.
  const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
  // Accepted even when the row cannot move further, so the wheel does not go on to scroll the
  // parent.
  event->accept();
}

void removeNoteTag(NoteMachine &store, const std::shared_ptr<const Entity> &note, const QString &tag) {
  if (note && note->tags.contains(tag)) {
    // The note is const, so the change is made on a copy of its tags and handed to the store.
    QStringList tags = note->tags;
    tags.removeOne(tag);
    store.saveEditedEntity(note, {.tags = tags});
    NoteServices::of(store).sync().docTagApi(note->id, tag, 2);
  }
  // Runs even when the note is null or lacks the tag, so a tag left only in the store's list can
  // be removed too.
  store.removeTag(tag);
  store.save();
}
