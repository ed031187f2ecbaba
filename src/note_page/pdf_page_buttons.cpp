/*
 * Builds a fixed column of two arrow buttons with a page number between them, on a painted rounded
 * background. Clicks leave as signals and the number comes back through setPage, so the column
 * keeps no page count and checks no range.
 */
#include "note_page/pdf_page_buttons.h"

#include "base/connect_guarded.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcPdfButtons, "note_page.pdf_buttons", QtWarningMsg)

PdfPageButtons::PdfPageButtons(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pdfButtons"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kWidth, kHeight);
  // Each button is 24 square, inset by 2 in a slot of 28. The slots start at 0, 30 and 60, which
  // leaves the gaps of 2.
  auto button = [this](Qt::ArrowType arrow, const QString &tip, int top) {
    auto *b = new QToolButton(this);
    b->setArrowType(arrow);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // Without focus, a click leaves the keyboard where it was.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(12, 12));
    b->setGeometry(2, top + 2, 24, 24);
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  previous_ = button(Qt::UpArrow, QStringLiteral("上一页"), 0);
  previous_->setObjectName(QStringLiteral("pdfPrevious"));
  page_ = new QLabel(this);
  page_->setObjectName(QStringLiteral("pdfPage"));
  page_->setAlignment(Qt::AlignCenter);
  page_->setGeometry(0, 30, 28, 28);
  QFont f = page_->font();
  f.setPixelSize(12);
  page_->setFont(f);
  next_ = button(Qt::DownArrow, QStringLiteral("下一页"), 60);
  next_->setObjectName(QStringLiteral("pdfNext"));
  connectGuarded(previous_, &QToolButton::clicked, this, lcPdfButtons, "previous page", [this] { emit previousPage(); });
  connectGuarded(next_, &QToolButton::clicked, this, lcPdfButtons, "next page", [this] { emit nextPage(); });
}

void PdfPageButtons::setPage(int page) {
  const QString text = QString::number(page);
  if (page_->text() != text) page_->setText(text);
}

QString PdfPageButtons::pageText() const { return page_->text(); }

void PdfPageButtons::setColors(const QColor &fill, const QColor &text) {
  // The fill is painted by hand and is not part of the palette, so a change needs its own repaint.
  if (fill != fill_) {
    fill_ = fill;
    update();
  }
  // The child label and buttons take their colours from this palette; comparing first spares them
  // a needless palette change.
  QPalette p = palette();
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::ButtonText, text);
  if (p != palette()) setPalette(p);
}

void PdfPageButtons::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()), 6, 6);
}
