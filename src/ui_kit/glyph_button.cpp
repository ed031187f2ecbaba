/*
 * Draws the whole button itself, without the base class's painting: a wash while hovered or
 * pressed, then the glyph, then the optional strip. The setters ask for a repaint only when the
 * look differs.
 */
#include "ui_kit/glyph_button.h"

#include <QPainter>

GlyphButton::GlyphButton(ToolGlyph glyph, const QString &tip, QWidget *parent) : QToolButton(parent), glyph_(glyph) {
  setToolTip(tip);
  setAccessibleName(tip);
  setAutoRaise(true);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void GlyphButton::setLook(const QColor &color, int glyphSize) {
  if (color == color_ && glyphSize == glyphSize_) return;
  color_ = color;
  glyphSize_ = glyphSize;
  update();
}

void GlyphButton::setStrip(std::optional<QColor> strip) {
  if (strip == strip_) return;
  strip_ = strip;
  update();
}

void GlyphButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (underMouse() || isDown()) {
    QColor wash = color_;
    wash.setAlphaF(isDown() ? 0.18f : 0.08f);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  // A strip costs 6 pixels, its gap of 2 and height of 4: in a 40 by 40 button with glyph 20, top
  // is 7 and the strip starts at 29.
  const int size = std::min({glyphSize_, width(), height() - (strip_ ? 6 : 0)});
  const int top = (height() - size - (strip_ ? 6 : 0)) / 2;
  p.drawPixmap((width() - size) / 2, top, toolGlyph(glyph_, color_, size, devicePixelRatioF()));
  if (strip_) p.fillRect(QRect((width() - 20) / 2, top + size + 2, 20, 4), *strip_);
}
