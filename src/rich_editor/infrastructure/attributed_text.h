// The content of a text block: immutable characters plus their formatting.
// Edits of the characters return a new AttributedText (the caller stores it
// into its node); only the formatting operations change the receiver, and
// addAttribution notifies its listeners (the owning text node). A note holds
// one per paragraph, so it keeps its listeners in a bare ListenerList.
#pragma once
#include "base/notifier.h"
#include "rich_editor/infrastructure/attributed_spans.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>

// An inclusive range of offsets, as the formatting operations take them.
struct SpanRange {
  int start = 0;
  int end = 0;
  friend bool operator==(const SpanRange &a, const SpanRange &b) { return a.start == b.start && a.end == b.end; }
};

enum class AttributionVisitEvent { start, end };

// How a text was made from another by one edit: at `at`, `removed`
// characters of the other gave way to `added`. The other is known by the
// address and length of its characters, which name it only while it is held.
struct TextEdit {
  const QChar *from = nullptr;
  qsizetype fromSize = -1;
  int at = 0, removed = 0, added = 0;
};

// Styled runs of a text, ready for QTextLayout: `formats` cover the whole text
// in order; `baseFormat` is the style for no attributions; `edit` how the
// text came from the one before, when known.
struct StyledText {
  QString text;
  QTextCharFormat baseFormat;
  QList<QTextLayout::FormatRange> formats;
  TextEdit edit;
};

class AttributedText;
using AttributedTextPtr = std::shared_ptr<AttributedText>;

class AttributedText {
public:
  using Handle = ListenerList::Handle;
  explicit AttributedText(QString text = {}, std::optional<AttributedSpans> spans = std::nullopt);
  static AttributedTextPtr create(QString text = {}, std::optional<AttributedSpans> spans = std::nullopt) {
    return std::make_shared<AttributedText>(std::move(text), std::move(spans));
  }

  AttributedText(const AttributedText &) = delete;
  AttributedText &operator=(const AttributedText &) = delete;

  // As a Notifier's: `fn` takes no argument, or this text (`const AttributedText &`).
  template <typename F>
  Handle addListener(F fn) {
    return listeners_.add<AttributedText>(std::move(fn), this);
  }
  void removeListener(Handle h) { listeners_.remove(h); }
  bool hasListeners() const { return listeners_.any(); }
  std::size_t listenerCount() const { return listeners_.count(); }
  void notifyListeners() const { listeners_.notify(this); }

  const QString &text() const { return text_; }
  // How insertString or removeRegion made it; none for other texts.
  const TextEdit &edit() const { return edit_; }
  AttributedSpans &spans() { return spans_; }
  const AttributedSpans &spans() const { return spans_; }

  // End offsets of copyText and removeRegion are exclusive; offsets outside
  // the text throw std::out_of_range.
  AttributedTextPtr copyText(int startOffset, std::optional<int> endOffset = std::nullopt) const;
  AttributedTextPtr copyAndAppend(const AttributedText &other) const;
  AttributedTextPtr insertString(const QString &textToInsert, int startOffset,
                                 const AttributionSet &applyAttributions = {}) const;
  AttributedTextPtr removeRegion(int startOffset, int endOffset) const;

  // Inclusive ranges.
  void addAttribution(const Attribution &attribution, SpanRange range);
  void clearAttributions(SpanRange range);  // does not notify
  AttributionSet getAllAttributionsAt(int offset) const { return spans_.getAllAttributionsAt(offset); }
  bool hasAttributionsWithin(const AttributionSet &attributions, SpanRange range) const {
    return spans_.hasAttributionsWithin(attributions, range.start, range.end);
  }
  QList<AttributionSpan> getAttributionSpansInRange(const std::function<bool(const Attribution &)> &filter,
                                                    SpanRange range) const {
    return spans_.getAttributionSpansInRange(filter, range.start, range.end);
  }
  QList<SpanMarker> getSpanMakersAt(int offset, const Attribution &attribution) const {
    return spans_.getAttributionMarkersAt(offset, attribution);
  }

  using Visitor = std::function<void(const AttributedText &, int index, const AttributionSet &, AttributionVisitEvent)>;
  void visitAttributions(const Visitor &visitor) const;

  using StyleBuilder = std::function<QTextCharFormat(const AttributionSet &)>;
  StyledText computeTextSpan(const StyleBuilder &styleBuilder) const;

  // Contains the characters: for tests and debugging only, never for logs.
  QString toString() const;

  friend bool operator==(const AttributedText &a, const AttributedText &b) {
    return a.text_ == b.text_ && a.spans_ == b.spans_;
  }
  friend bool operator!=(const AttributedText &a, const AttributedText &b) { return !(a == b); }

private:
  // What copyAndAppend gives, made in this text.
  void append(const AttributedText &other);

  ListenerList listeners_;
  QString text_;
  AttributedSpans spans_;
  TextEdit edit_;
};
