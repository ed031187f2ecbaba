/*
 * Routes each change through setValue(), which clamps the offsets first and compares afterwards,
 * so an out-of-range selection that clamps to the current one notifies nobody.
 */
#include "base/text_controller.h"

#include <algorithm>

TextValue TextValue::clamped() const {
  const int n = int(text.size());
  return {text, std::clamp(base, 0, n), std::clamp(extent, 0, n)};
}

void TextController::setValue(const TextValue &value) {
  const TextValue next = value.clamped();
  if (next == value_) return;
  value_ = next;
  notifyListeners();
}

void TextController::setText(const QString &text) {
  const int end = int(text.size());
  setValue({text, end, end});
}

void TextController::setSelection(int base, int extent) { setValue({value_.text, base, extent}); }
