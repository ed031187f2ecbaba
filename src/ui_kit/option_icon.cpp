/*
 * Paints a round button from a cached picture. setLook stores the colours, paintEvent darkens the
 * fill for a press or hover, and painted looks for that look in the button's own picture, then in
 * the shared pixmap cache, and draws it only when both miss.
 */
#include "ui_kit/option_icon.h"

#include <QPainter>
#include <QPixmapCache>

OptionIcon::OptionIcon(ToolGlyph glyph, QWidget *parent) : QToolButton(parent), glyph_(glyph) {
  setObjectName(QStringLiteral("optionIcon"));
  setFixedSize(kSize + 2 * kMargin, kSize + 2 * kMargin);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void OptionIcon::setLook(const QString &tip, const QColor &icon, const QColor &background, bool turned) {
  if (tip != toolTip()) {
    setToolTip(tip);
    setAccessibleName(tip);
  }
  // The tip is handled above and is no part of the picture, so a new tip alone causes no repaint.
  if (icon == icon_ && background == background_ && turned == turned_) return;
  icon_ = icon;
  background_ = background;
  turned_ = turned;
  update();
}

void OptionIcon::paintEvent(QPaintEvent *) {
  QColor fill = background_;
  if (isDown()) fill = fill.darker(115);
  else if (underMouse()) fill = fill.darker(105);
  QPainter p(this);
  p.drawPixmap(0, 0, painted(fill));
}

QPixmap OptionIcon::painted(const QColor &fill) const {
  const qreal dpr = devicePixelRatioF();
  // The key must name everything the picture depends on besides the size, which is added for the
  // shared cache; a value left out would bring back a stale picture.
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(fill.rgba())
                          .arg(icon_.rgba())
                          .arg(int(turned_))
                          .arg(dpr)
                          .arg(int(glyph_));
  if (key == pictureKey_ && !picture_.isNull()) return picture_;
  // Every page has its own buttons: the same look is painted once.
  const QString shared = QStringLiteral("optionIcon|%1x%2|").arg(width()).arg(height()) + key;
  if (QPixmap found; QPixmapCache::find(shared, &found)) {
    picture_ = found;
    pictureKey_ = key;
    return picture_;
  }
  QPixmap pm(size() * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(kMargin, kMargin, kSize, kSize);
  // The shadow: two soft rings under the circle.
  p.setPen(Qt::NoPen);
  // The outer ring comes first, 2 wider at alpha 18, then the inner one, 1 wider at alpha 36. Both
  // sit 1 lower than the circle, so the outer one ends at 37 + 3 = 40, just inside the widget.
  for (int i = 2; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 18 * (3 - i)));
    p.drawEllipse(circle.adjusted(-i, -i + 1, i, i + 1));
  }
  p.setBrush(fill);
  p.drawEllipse(circle);
  const int g = 20;
  // With the origin at the centre, the half turn spins the glyph about its own middle.
  p.translate(circle.center());
  if (turned_) p.rotate(180);
  p.drawPixmap(QPointF(-g / 2.0, -g / 2.0), toolGlyph(glyph_, icon_, g, dpr));
  p.end();
  picture_ = pm;
  pictureKey_ = key;
  QPixmapCache::insert(shared, pm);
  return picture_;
}
