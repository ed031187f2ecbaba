/*
 * Shows a tip in a fixed box that lets mouse events through to what lies beneath, with text and
 * colours replaced in place.
 */
#include "note_page/place_holder.h"

#include <QHBoxLayout>
#include <QLabel>

PlaceHolder::PlaceHolder(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tipBox"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Fills the box with the palette's Window colour, which setColors sets, so no paintEvent is
  // needed.
  setAutoFillBackground(true);
  setFixedSize(kWidth, kHeight);
  auto *box = new QHBoxLayout(this);
  box->setContentsMargins(10, 10, 10, 10);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("tipText"));
  // Plain text shows markup in a tip literally instead of rendering it.
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont f = label_->font();
  f.setPixelSize(16);
  f.setWeight(QFont::Normal);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  label_->setFont(f);
  box->addWidget(label_);
}

void PlaceHolder::setTip(const QString &text) {
  if (label_->text() != text) label_->setText(text);
}

QString PlaceHolder::tip() const { return label_->text(); }

void PlaceHolder::setColors(const QColor &fill, const QColor &text) {
  if (fill == fill_ && text == text_) return;
  fill_ = fill;
  text_ = text;
  QPalette p = palette();
  p.setColor(QPalette::Window, fill);
  p.setColor(QPalette::WindowText, text);
  setPalette(p);
}
