// The value behind a one-line text field: the text plus the selection (base and
// extent, UTF-16 offsets; equal offsets are a caret). A controller holds one
// value and notifies its listeners once for every change of that value: a new
// text, or the caret or selection moving over an unchanged text.
#pragma once
#include "base/notifier.h"

#include <QString>

struct TextValue {
  QString text;
  int base = 0;
  int extent = 0;
  bool operator==(const TextValue &) const = default;
  // The same value with both offsets clamped into [0, text length].
  TextValue clamped() const;
};

class TextController : public Notifier {
public:
  const TextValue &value() const { return value_; }
  const QString &text() const { return value_.text; }
  int selectionBase() const { return value_.base; }
  int selectionExtent() const { return value_.extent; }

  // Replaces the whole value (offsets clamped); notifies when it differs.
  void setValue(const TextValue &value);
  // Replaces the text and puts the caret at its end.
  void setText(const QString &text);
  // Moves the selection over the unchanged text.
  void setSelection(int base, int extent);
  // The empty text with the caret at 0.
  void clear() { setValue({}); }

private:
  TextValue value_;
};
