// GlyphButton: a flat tool button that paints one tool glyph (tool_glyphs.h)
// in a given colour, optionally above a colour strip 20 x 4 (the colour
// button of the pen bar). Updated in place through setLook and setStrip.
#pragma once
#include "ui_kit/tool_glyphs.h"

#include <QToolButton>
#include <optional>

class GlyphButton : public QToolButton {
  Q_OBJECT
public:
  GlyphButton(ToolGlyph glyph, const QString &tip, QWidget *parent = nullptr);

  void setLook(const QColor &color, int glyphSize);
  void setStrip(std::optional<QColor> strip);
  ToolGlyph glyph() const { return glyph_; }
  QColor color() const { return color_; }
  std::optional<QColor> strip() const { return strip_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  ToolGlyph glyph_;
  QColor color_;
  int glyphSize_ = 20;
  std::optional<QColor> strip_;
};
