/*
 * Copying, joining, inserting and removing build a new AttributedText, while addAttribution and
 * clearAttributions change the receiver's own spans. Characters and spans stay in step because
 * each edit applies matching offsets to both. Copying takes an exclusive end offset whereas the
 * spans use inclusive ones, so ends shift by one on the way. insertString and removeRegion also
 * record in their result the edit that led to it.
 */
#include "rich_editor/infrastructure/attributed_text.h"

#include "rich_editor/infrastructure/logging.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {
// Offsets may equal the length, so an insertion at the very end passes; a missing end means the
// length.
void checkRange(const QString &text, int start, std::optional<int> end) {
  const int length = int(text.size());
  const int e = end.value_or(length);
  if (start < 0 || start > length || e < start || e > length)
    throw std::out_of_range("Offsets " + std::to_string(start) + ".." + std::to_string(e) +
                            " are outside a text of length " + std::to_string(length));
}

// Room for an edited text of `size` characters, rounded up by at most a
// 64th: the texts of the next edits mostly fit where this one was, once it
// is let go, so a long text's edits reuse the same memory.
qsizetype roomFor(qsizetype size) {
  // The step is 16 below 2048 characters and then follows the power of two under the size: 5000
  // gives 4096 / 64 = 64 and room for 5056. A size already a multiple of the step gains a whole
  // one.
  const qsizetype step = std::max<qsizetype>(16, qsizetype(std::bit_floor(size_t(size))) / 64);
  return (size + step) / step * step;
}
}  // namespace

AttributedText::AttributedText(QString text, std::optional<AttributedSpans> spans)
    : text_(std::move(text)), spans_(spans ? std::move(*spans) : AttributedSpans()) {}

AttributedTextPtr AttributedText::copyText(int startOffset, std::optional<int> endOffset) const {
  checkRange(text_, startOffset, endOffset);
  const int length = int(text_.size());
  const QString copied = endOffset ? text_.mid(startOffset, *endOffset - startOffset) : text_.mid(startOffset);
  // An empty copy carries no formatting.
  if (copied.isEmpty()) return create();
  const int copyStart = startOffset < length ? startOffset : length - 1;
  // The last character copied: offsets 2 to 5 copy characters 2, 3 and 4, so the spans' region is
  // 2..4.
  const int copyEnd = endOffset ? (*endOffset == startOffset ? copyStart : *endOffset - 1) : length - 1;
  qCDebug(lcAttributions) << "copyText" << startOffset << copyEnd;
  return create(copied, spans_.copyAttributionRegion(copyStart, copyEnd));
}

AttributedTextPtr AttributedText::copyAndAppend(const AttributedText &other) const {
  auto joined = create(text_, spans_.copy());
  joined->append(other);
  return joined;
}

void AttributedText::append(const AttributedText &other) {
  if (other.text_.isEmpty()) return;
  if (text_.isEmpty()) {
    text_ = other.text_;
    spans_ = other.spans_.copy();
    return;
  }
  // Must run before text_ grows, as the old length is where the other text's spans begin.
  spans_.addAt(other.spans_, int(text_.size()));
  text_ += other.text_;
}

AttributedTextPtr AttributedText::insertString(const QString &textToInsert, int startOffset,
                                               const AttributionSet &applyAttributions) const {
  checkRange(text_, startOffset, std::nullopt);
  const int length = int(text_.size());
  // The characters copied once; the styles as appending the left part, the
  // inserted text and the right part would give.
  QString joined;
  joined.reserve(roomFor(text_.size() + textToInsert.size()));
  joined.append(QStringView(text_).left(startOffset)).append(textToInsert).append(QStringView(text_).mid(startOffset));
  AttributedSpans spans = startOffset > 0 ? spans_.copyAttributionRegion(0, startOffset - 1) : AttributedSpans();
  int at = startOffset;
  // Puts a part's spans at the running offset: inserting 3 characters at 2 places the middle at 2
  // and the right part at 5. At 0 nothing precedes the part, so its copy becomes the result.
  auto add = [&](const AttributedSpans &part, int size) {
    if (size == 0) return;
    if (at == 0) spans = part.copy();
    else spans.addAt(part, at);
    at += size;
  };
  AttributedSpans middle;
  // An empty insertion would otherwise give the inverted range 0..-1.
  if (!textToInsert.isEmpty())
    for (const auto &a : applyAttributions) middle.addAttribution(a, 0, int(textToInsert.size()) - 1);
  add(middle, int(textToInsert.size()));
  if (startOffset < length) add(spans_.copyAttributionRegion(startOffset, length - 1), length - startOffset);
  auto made = create(std::move(joined), std::move(spans));
  made->edit_ = {text_.constData(), text_.size(), startOffset, 0, int(textToInsert.size())};
  return made;
}

AttributedTextPtr AttributedText::removeRegion(int startOffset, int endOffset) const {
  checkRange(text_, startOffset, endOffset);
  QString remaining;
  remaining.reserve(roomFor(text_.size() - (endOffset - startOffset)));
  remaining.append(QStringView(text_).left(startOffset)).append(QStringView(text_).mid(endOffset));
  AttributedSpans spans = spans_.copy();
  // The end is exclusive, so the count is the plain difference: 2 to 5 takes out 3 characters.
  spans.contractAttributions(startOffset, endOffset - startOffset);
  auto made = create(remaining, spans);
  made->edit_ = {text_.constData(), text_.size(), startOffset, endOffset - startOffset, 0};
  return made;
}

void AttributedText::addAttribution(const Attribution &attribution, SpanRange range) {
  spans_.addAttribution(attribution, range.start, range.end);
  notifyListeners();
}

void AttributedText::clearAttributions(SpanRange range) { spans_.removeAllAttributions(range.start, range.end); }

// Reports each run twice, at its first and its last offset, with the same set. That set is
// refilled for the next run, so a visitor that needs it later must copy it.
void AttributedText::visitAttributions(const Visitor &visitor) const {
  CollapsedRuns runs;
  spans_.collapseSpansInto(int(text_.size()), runs);
  // One set serves every run in turn.
  AttributionSet here;
  for (const CollapsedRuns::Run &run : runs.runs) {
    here.clear();
    for (int k = run.first; k < run.first + run.count; ++k) here.insert(*runs.attributions[size_t(k)]);
    visitor(*this, run.start, here, AttributionVisitEvent::start);
    visitor(*this, run.end, here, AttributionVisitEvent::end);
  }
}

QString AttributedText::toString() const {
  return QStringLiteral("[AttributedText] - \"") + text_ + QStringLiteral("\"\n") + spans_.toString();
}
