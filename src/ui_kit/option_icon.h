// OptionIcon: the round icon button of the tool panels: a circle 34 across
// with a soft shadow, filled with a background colour, a glyph in the icon
// colour at its centre and a tooltip. Updated in place through setLook; the
// painted button is kept as a picture while its look stays the same (it is
// painted again with every repaint of the page beneath it), and shared with
// the other buttons of that look through the pixmap cache.
#pragma once
#include "ui_kit/tool_glyphs.h"

#include <QPixmap>
#include <QToolButton>

class OptionIcon : public QToolButton {
  Q_OBJECT
public:
  static constexpr int kSize = 34, kMargin = 3;
  OptionIcon(ToolGlyph glyph, QWidget *parent = nullptr);

  void setLook(const QString &tip, const QColor &icon, const QColor &background, bool turned = false);
  QColor background() const { return background_; }
  bool isTurned() const { return turned_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPixmap painted(const QColor &fill) const;

  ToolGlyph glyph_;
  QColor icon_, background_;
  bool turned_ = false;
  mutable QPixmap picture_;
  mutable QString pictureKey_;
};
