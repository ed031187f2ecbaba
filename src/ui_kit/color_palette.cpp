/*
 * Turns constant colour tables into the list of swatches, each with a name, a main colour and its
 * shades, and finds the swatch that a given colour belongs to. The list is built once, from black
 * and white followed by the rows of the table in order. Positions in it serve as indices:
 * swatchOf() answers one, and ColorDialog uses it to look up the shades to show.
 */
#include "ui_kit/color_palette.h"

namespace color_palette {
namespace {

// Matched by position with the values of a row, so names and values must keep the same order.
const char *const kFull[] = {"50", "100", "200", "300", "400", "500", "600", "700", "800", "900"};
const char *const kAccent[] = {"A100", "A200", "A400", "A700"};

// In an accent row the six values left out are zero, which would read as fully transparent
// colours; the flag keeps them from being used.
struct Row {
  const char *name;
  bool accent;
  QRgb shades[10];  // an accent row uses the first four
};

// Shade values, lightest first, written as given by the Material palette.
constexpr QRgb kGreys[10] = {0xFFFFFFFF, 0xFFFAFAFA, 0xFFEEEEEE, 0xFFD6D6D6, 0xFF9E9E9E,
                             0xFF616161, 0xFF303030, 0xFF212121, 0xFF00000D, 0xFF000000};
// The order here is the order of the swatches in the dialog. Black and white come before it, so
// pink has index 2 and red index 5.
const Row kRows[] = {
    {"pink", false, {0xFFFCE4EC, 0xFFF8BBD0, 0xFFF48FB1, 0xFFF06292, 0xFFEC407A, 0xFFE91E63, 0xFFD81B60, 0xFFC2185B, 0xFFAD1457, 0xFF880E4F}},
    {"pinkAccent", true, {0xFFFF80AB, 0xFFFF4081, 0xFFF50057, 0xFFC51162}},
    {"redAccent", true, {0xFFFF8A80, 0xFFFF5252, 0xFFFF1744, 0xFFD50000}},
    {"red", false, {0xFFFFEBEE, 0xFFFFCDD2, 0xFFEF9A9A, 0xFFE57373, 0xFFEF5350, 0xFFF44336, 0xFFE53935, 0xFFD32F2F, 0xFFC62828, 0xFFB71C1C}},
    {"deepPurple", false, {0xFFEDE7F6, 0xFFD1C4E9, 0xFFB39DDB, 0xFF9575CD, 0xFF7E57C2, 0xFF673AB7, 0xFF5E35B1, 0xFF512DA8, 0xFF4527A0, 0xFF311B92}},
    {"blueAccent", true, {0xFF82B1FF, 0xFF448AFF, 0xFF2979FF, 0xFF2962FF}},
    {"blue", false, {0xFFE3F2FD, 0xFFBBDEFB, 0xFF90CAF9, 0xFF64B5F6, 0xFF42A5F5, 0xFF2196F3, 0xFF1E88E5, 0xFF1976D2, 0xFF1565C0, 0xFF0D47A1}},
    {"lightBlue", false, {0xFFE1F5FE, 0xFFB3E5FC, 0xFF81D4FA, 0xFF4FC3F7, 0xFF29B6F6, 0xFF03A9F4, 0xFF039BE5, 0xFF0288D1, 0xFF0277BD, 0xFF01579B}},
    {"cyan", false, {0xFFE0F7FA, 0xFFB2EBF2, 0xFF80DEEA, 0xFF4DD0E1, 0xFF26C6DA, 0xFF00BCD4, 0xFF00ACC1, 0xFF0097A7, 0xFF00838F, 0xFF006064}},
    {"cyanAccent", true, {0xFF84FFFF, 0xFF18FFFF, 0xFF00E5FF, 0xFF00B8D4}},
    {"teal", false, {0xFFE0F2F1, 0xFFB2DFDB, 0xFF80CBC4, 0xFF4DB6AC, 0xFF26A69A, 0xFF009688, 0xFF00897B, 0xFF00796B, 0xFF00695C, 0xFF004D40}},
    {"greenAccent", true, {0xFFB9F6CA, 0xFF69F0AE, 0xFF00E676, 0xFF00C853}},
    {"green", false, {0xFFE8F5E9, 0xFFC8E6C9, 0xFFA5D6A7, 0xFF81C784, 0xFF66BB6A, 0xFF4CAF50, 0xFF43A047, 0xFF388E3C, 0xFF2E7D32, 0xFF1B5E20}},
    {"lightGreen", false, {0xFFF1F8E9, 0xFFDCEDC8, 0xFFC5E1A5, 0xFFAED581, 0xFF9CCC65, 0xFF8BC34A, 0xFF7CB342, 0xFF689F38, 0xFF558B2F, 0xFF33691E}},
    {"lime", false, {0xFFF9FBE7, 0xFFF0F4C3, 0xFFE6EE9C, 0xFFDCE775, 0xFFD4E157, 0xFFCDDC39, 0xFFC0CA33, 0xFFAFB42B, 0xFF9E9D24, 0xFF827717}},
    {"amberAccent", true, {0xFFFFE57F, 0xFFFFD740, 0xFFFFC400, 0xFFFFAB00}},
    {"yellow", false, {0xFFFFFDE7, 0xFFFFF9C4, 0xFFFFF59D, 0xFFFFF176, 0xFFFFEE58, 0xFFFFEB3B, 0xFFFDD835, 0xFFFBC02D, 0xFFF9A825, 0xFFF57F17}},
    {"yellowAccent", true, {0xFFFFFF8D, 0xFFFFFF00, 0xFFFFEA00, 0xFFFFD600}},
    {"orange", false, {0xFFFFF3E0, 0xFFFFE0B2, 0xFFFFCC80, 0xFFFFB74D, 0xFFFFA726, 0xFFFF9800, 0xFFFB8C00, 0xFFF57C00, 0xFFEF6C00, 0xFFE65100}},
    {"deepOrange", false, {0xFFFBE9E7, 0xFFFFCCBC, 0xFFFFAB91, 0xFFFF8A65, 0xFFFF7043, 0xFFFF5722, 0xFFF4511E, 0xFFE64A19, 0xFFD84315, 0xFFBF360C}},
    {"brown", false, {0xFFEFEBE9, 0xFFD7CCC8, 0xFFBCAAA4, 0xFFA1887F, 0xFF8D6E63, 0xFF795548, 0xFF6D4C41, 0xFF5D4037, 0xFF4E342E, 0xFF3E2723}},
    {"blueGrey", false, {0xFFECEFF1, 0xFFCFD8DC, 0xFFB0BEC5, 0xFF90A4AE, 0xFF78909C, 0xFF607D8B, 0xFF546E7A, 0xFF455A64, 0xFF37474F, 0xFF263238}},
};

// The flag picks both the count and the names, so `values` must hold at least 4 or 10 entries. The
// second value is named A200 in an accent row and 100 in a full one.
QList<Shade> shadesOf(const QRgb *values, bool accent) {
  QList<Shade> out;
  const int n = accent ? 4 : 10;
  for (int i = 0; i < n; ++i)
    out.append({QLatin1String(accent ? kAccent[i] : kFull[i]), QColor::fromRgba(values[i])});
  return out;
}

// The main colour is shade 500 of a full row and A200 of an accent row: 0xFFF44336 for red,
// 0xFF448AFF for blueAccent. Black and white share one list of greys and take their main colours
// from outside it.
QList<Swatch> build() {
  QList<Swatch> out;
  out.append({QStringLiteral("black"), QColor::fromRgba(0xFF000000), shadesOf(kGreys, false)});
  out.append({QStringLiteral("white"), QColor::fromRgba(0xFFFFFFFF), shadesOf(kGreys, false)});
  for (const Row &r : kRows)
    out.append({QLatin1String(r.name), QColor::fromRgba(r.accent ? r.shades[1] : r.shades[5]), shadesOf(r.shades, r.accent)});
  return out;
}

}  // namespace

// Built on the first call and never changed, so references into the list and indices stay valid.
const QList<Swatch> &mainColors() {
  static const QList<Swatch> swatches = build();
  return swatches;
}

// Compares all four channels, so a colour with another alpha is not found.
std::optional<int> swatchOf(const QColor &c) {
  const QList<Swatch> &all = mainColors();
  // Main colours are searched before any shade. White is also the first grey under black, so a
  // single pass over swatches and shades would answer 0 for it instead of 1.
  for (int i = 0; i < all.size(); ++i)
    if (all[i].main.rgba() == c.rgba()) return i;
  // The first swatch holding the shade wins: 0xFFFFCDD2 gives 5, red, while a grey such as
  // 0xFF212121 gives 0, black, although white lists it too.
  for (int i = 0; i < all.size(); ++i)
    for (const Shade &s : all[i].shades)
      if (s.color.rgba() == c.rgba()) return i;
  return std::nullopt;
}

}  // namespace color_palette
