// Colours as stored text: the decimal text of the 32-bit ARGB value.
#pragma once
#include <QColor>
#include <QString>
#include <stdexcept>

namespace color_convert {
// Fallback of every failed read.
constexpr QRgb kFallback = 0xFF212121;

QString colorToString(QColor color);
QString colorToString(QRgb argb);
// Reads decimal text, six (opaque) or eight (alpha first) hex digits, or the
// printed form "Color(0xAARRGGBB)"; never fails (falls back to 0xFF212121).
QColor stringToColor(const QString &text);
// The colour of a printed form "Color(0x........)" with its alpha replaced by
// floor(255 * opacity). Throws std::invalid_argument when the text has no such form.
QColor convertToRGBO(const QString &text, double opacity);
// The printed form of a colour: "Color(0xAARRGGBB)" with lower-case hex digits.
QString printedForm(QColor color);

// The page under a note's layers in the dark and in the light theme.
constexpr QRgb kDarkPage = 0xFF1E1E1E;
constexpr QRgb kLightPage = 0xFFFFFFFF;
// Contrast ratio of two colours (1 to 21), each taken as opaque.
double contrast(QColor a, QColor b);
// How a stored ink is shown over `under`, in either theme: as stored when it
// keeps `ratio` against it, else with only its lightness changed (hue,
// saturation and alpha kept): turned over when that reaches the ratio (black
// shows white on a dark page, white black on a light one, dark blue light
// blue), else the lightness nearest the stored one that reaches it (a red
// that is too dark shows a lighter red). Stored colours never change; a
// colour text that is not a colour reads as the fallback, which is shown so too.
QColor shownOn(QColor ink, QColor under, double ratio);
}
