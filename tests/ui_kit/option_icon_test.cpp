#include "ui_kit/option_icon.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {
QImage shot(OptionIcon &icon) { return icon.grab().toImage(); }
// The circle's fill, left of the glyph.
QRgb fillOf(OptionIcon &icon) { return shot(icon).pixel(OptionIcon::kMargin + 4, OptionIcon::kMargin + OptionIcon::kSize / 2); }
}  // namespace

// Buttons share what they painted by look: one of the same look paints the
// same; another glyph, or a look changed on one button, paints anew.
TEST(OptionIconTest, ButtonsOfOneLookPaintAlikeAndAChangedLookPaintsAnew) {
  const QColor ink(0x20, 0x20, 0x20), white(Qt::white), blue(0x40, 0x60, 0xF0);
  OptionIcon a(ToolGlyph::undo), b(ToolGlyph::undo), other(ToolGlyph::redo);
  for (OptionIcon *icon : {&a, &b, &other}) icon->setLook(QStringLiteral("撤回"), ink, white);
  EXPECT_EQ(shot(a), shot(b));
  EXPECT_NE(shot(a), shot(other));
  b.setLook(QStringLiteral("撤回"), ink, blue);
  EXPECT_EQ(fillOf(b), blue.rgb());
  EXPECT_EQ(fillOf(a), white.rgb());
  b.setLook(QStringLiteral("撤回"), ink, white, true);
  EXPECT_NE(shot(a), shot(b));
}
