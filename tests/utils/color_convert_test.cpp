/*
 * Checks reading colours from decimal, hexadecimal and printed text, writing them back as text,
 * and replacing their opacity. Unreadable text gives kFallback in stringToColor but an exception
 * in convertToRGBO.
 */
#include "utils/color_convert.h"

#include <gtest/gtest.h>

using namespace color_convert;

TEST(ColorConvert, Reading) {
  struct Case { QString text; QRgb expected; };
  const QList<Case> cases = {
      {"4280361249", 0xFF212121},
      {"0", 0x00000000},
      {"4769fd", 0xFF4769FD},
      {"99eaff00", 0x99EAFF00},
      {"Color(0xff4769fd)", 0xFF4769FD},
      {"", kFallback},
      {"red", kFallback},
      {"Color()", kFallback},
      {"#4769fd", kFallback},   // seven characters: no prefix, not a number
      {"000000", 0xFF000000},   // leading zero: six hex digits
  };
  for (const auto &c : cases)
    EXPECT_EQ(stringToColor(c.text).rgba(), c.expected) << c.text.toStdString();
}

TEST(ColorConvert, RoundTripIncludingLowAlpha) {
  // Low alphas make short numbers: 0x01000000 is 16777216 in decimal, eight digits that could also
  // pass for hexadecimal, and must still read back unchanged.
  const QList<QRgb> colours = {0xFF212121, 0x00000000, 0x05123456, 0x0000FF00, 0x00123456,
                               0x01000000, 0x06FFFFFF, 0xFFFFFFFF, 0x80FF8000, 0x000F4240};
  for (QRgb c : colours) {
    const QString text = colorToString(c);
    EXPECT_EQ(stringToColor(text).rgba(), c) << text.toStdString();
  }
  EXPECT_EQ(colorToString(QRgb(0xFF212121)), "4280361249");
}

TEST(ColorConvert, ConvertToRgbo) {
  const QColor c = convertToRGBO(printedForm(QColor::fromRgba(0xFF4769FD)), 0.5);
  // Half of 255 is 127.5, cut down to 127, which is 0x7F.
  EXPECT_EQ(c.rgba(), QRgb(0x7F4769FD));
  // The opacity replaces the alpha in the text, here 0x00, instead of multiplying it.
  EXPECT_EQ(convertToRGBO("Color(0x004769fd)", 1.0).rgba(), QRgb(0xFF4769FD));
  EXPECT_THROW(convertToRGBO("blue", 0.5), std::invalid_argument);
}
