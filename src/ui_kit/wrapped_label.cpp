/*
 * Measures and paints a plain-text label through one shared layout routine, so the height reported
 * to the parent layout and the lines drawn come from the same line breaking. The size hint first
 * lays the text out almost unbounded to find its natural width, then asks for the height at the
 * width it settles on. Painting lays the text out again in the current contents rectangle, as no
 * layout is kept between calls.
 */
#include "ui_kit/wrapped_label.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace {
QString laidOutText(const QString &text) {
  QString s = text;
  // QTextLayout does not break at a line feed, but it does at U+2028.
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return s;
}
}  // namespace

WrappedLabel::WrappedLabel(const QString &text, int preferredWidth, QWidget *parent)
    : QLabel(text, parent), preferredWidth_(preferredWidth) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

qreal WrappedLabel::layOut(QTextLayout &layout, qreal width) const {
  QTextOption option(alignment());
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setText(laidOutText(text()));
  layout.setFont(font());
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Margins wider than the label leave zero or less, hence the floor of one pixel.
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

int WrappedLabel::heightForWidth(int width) const {
  QTextLayout layout;
  const QMargins m = contentsMargins();
  return int(std::ceil(layOut(layout, width - m.left() - m.right()))) + m.top() + m.bottom();
}

QSize WrappedLabel::sizeHint() const {
  // The widest line unbroken, up to the preferred width.
  QTextLayout layout;
  layOut(layout, 1e6);
  qreal widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
  const QMargins m = contentsMargins();
  // The cap includes the margins: without margins, a 300.2-pixel line gives 301 and a 900-pixel
  // one gives 440 by default.
  const int width = std::min(int(std::ceil(widest)) + m.left() + m.right(), preferredWidth_);
  return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.averageCharWidth() * 4, metrics.height()};
}

void WrappedLabel::paintEvent(QPaintEvent *) {
  QTextLayout layout;
  const QRect box = contentsRect();
  layOut(layout, box.width());
  QPainter p(this);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  layout.draw(&p, box.topLeft());
}
