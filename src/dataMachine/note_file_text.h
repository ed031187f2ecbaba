// A quick reader for the common form of a note file: a flat object whose
// large layer texts ("content", "paint", "mindMapContent",
// "flowChartContent") are decoded straight into Qt strings (the diagrams'
// into UTF-8 arrays), so a note of
// many megabytes is never held as a JSON document besides. Everything else
// goes through the general JSON reader. Whatever the quick reader is not sure
// of (escaped keys, repeated keys, a byte order mark, an unusual layer value)
// it leaves to the caller, who then reads the whole text the general way:
// both read the same files to the same values.
#pragma once
#include "base/json_util.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

namespace note_file {

struct Split {
  // Every member; a large text taken out stands as "" ("[]" for "paint").
  OJson object;
  std::optional<QString> content;
  std::optional<QByteArray> mindMapContent, flowChartContent;
  // The items of a large "paint" list text.
  std::optional<QStringList> paint;
};

// Texts at least this long (in bytes, as stored) are taken out.
inline constexpr std::size_t kLargeText = 4096;

// nullopt: not the plain form, or not valid JSON; read the text the general way.
std::optional<Split> split(std::string_view text);

// Decodes the JSON string literal at p (its opening quote) as a strict JSON
// reader does; false for anything such a reader rejects or that is not a
// string. On success p is past the closing quote.
bool decodeString(const char *&p, const char *end, QString &out);
bool decodeString(const char *&p, const char *end, std::string &out);
bool decodeString(const char *&p, const char *end, QByteArray &out);

}  // namespace note_file
