#include "markdown/document.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/serialization/markdown_visitors.h"
#include "utils/ecma_regex.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace markdown {

namespace {

// The inline elements the reader knows, told apart by a few code-unit tests.
enum class Tag { other, strong, em, del, u, label, tt, code, a, img, br };

Tag tagOf(const QString &tag) {
  // The first code unit tells which tag it can be; the whole name is then compared.
  auto is = [&tag](std::string_view name, Tag kind) {
    if (tag.size() != qsizetype(name.size())) return Tag::other;
    for (qsizetype i = 1; i < tag.size(); ++i)
      if (tag.at(i).unicode() != char16_t(name[size_t(i)])) return Tag::other;
    return kind;
  };
  if (tag.isEmpty()) return Tag::other;
  switch (tag.front().unicode()) {
    case 's': return is("strong", Tag::strong);
    case 'e': return is("em", Tag::em);
    case 'd': return is("del", Tag::del);
    case 'u': return is("u", Tag::u);
    case 'l': return is("label", Tag::label);
    case 't': return is("tt", Tag::tt);
    case 'c': return is("code", Tag::code);
    case 'a': return is("a", Tag::a);
    case 'i': return is("img", Tag::img);
    case 'b': return is("br", Tag::br);
    default: return Tag::other;
  }
}

std::optional<Attribution> attributionOf(Tag tag, const QString &target) {
  switch (tag) {
    case Tag::strong: return boldAttribution;
    case Tag::em: return italicsAttribution;
    case Tag::del: return strikethroughAttribution;
    case Tag::u: return underlineAttribution;
    case Tag::label: return labelAttribution;
    case Tag::tt: return ttAttribution;
    case Tag::code: return codeAttribution;
    default: break;
  }
  if (tag == Tag::a) {
    // The links of a reading to one address share one attribution.
    NoteLinks *links = NoteLinks::current();
    const size_t hash = links ? qHash(target, QHashSeed::globalSeed()) : 0;
    if (links)
      if (const Attribution *kept = links->find(target, hash)) return *kept;
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid()) throw std::invalid_argument("link target is no valid address");
    const Attribution link = LinkAttribution(url);
    if (links) links->keep(target, hash, link);
    return link;
  }
  return std::nullopt;
}

}  // namespace

void InlineMarkdownToDocument::visitText(Text &text) {
  text_ += QStringView(text.text);  // a copy of the characters: the node may view the source
  plainCharacters_ += int(text.text.size());
}

bool InlineMarkdownToDocument::visitElementBefore(Element &element) {
  const Tag tag = tagOf(element.tag);
  if (tag == Tag::img) {
    const QString source = element.attributes.value(QStringLiteral("src"));
    source_ = source;
    alt_ = element.attributes.value(QStringLiteral("alt"));
    ++images_;
    text_ += QStringLiteral("![") + alt_ + QStringLiteral("](") + source + QLatin1Char(')');
    frames_.append({int(text_.size()), int(tag)});
    return true;
  }
  if (tag == Tag::br) {
    // A hard line break keeps the characters it was written as.
    const QString text = element.attributes.value(QStringLiteral("text"));
    text_ += text.isEmpty() ? QStringLiteral("\n") : text;
    plainCharacters_ += int(text.size());
    return false;
  }
  if (tag == Tag::a) targets_.push(element.attributes.value(QStringLiteral("href")));
  frames_.append({int(text_.size()), int(tag)});
  return true;
}

void InlineMarkdownToDocument::visitElementAfter(Element &) {
  const auto [start, tagValue] = frames_.back();
  frames_.removeLast();
  const Tag tag = Tag(tagValue);
  if (tag == Tag::img) return;  // it adds its markdown, no span
  const bool link = tag == Tag::a;
  const QString target = link && !targets_.isEmpty() ? targets_.pop() : QString();
  if (link && start == int(text_.size()) && !target.isEmpty()) {
    // A link without text shows its address, so the address is kept.
    text_ += target;
    plainCharacters_ += int(target.size());
  }
  const int end = int(text_.size()) - 1;
  if (end < start) return;
  // Links do not nest: one inside another's text (an autolink there) is text
  // of the outer link, which keeps its own target.
  if (link && !targets_.isEmpty()) return;
  if (const auto attribution = attributionOf(tag, target))
    spans_.append({*attribution, start, end});
}

AttributedTextPtr InlineMarkdownToDocument::takeAttributedText() {
  // The text keeps no room reserved for the markdown it was read from. A long one gives that
  // room back where it is instead of being copied; a short one is copied to its size, which
  // packs it closer than cutting a few bytes off its block would.
  constexpr qsizetype kLong = 1024;
  QString text = text_.size() >= kLong ? std::move(text_) : text_;
  text.squeeze();
  AttributedSpans spans = AttributedSpans::fromAddedSpans(spans_);
  // Paragraphs formatted alike (a bold label at the start of each) share one marker list, as
  // a list's copies do until one of them changes. Only short lists are looked for: a long one
  // rarely recurs, comparing it reads every link of both, and keeping it keeps them all.
  constexpr qsizetype kShared = 64;
  thread_local std::array<QList<SpanMarker>, 4> recent;
  thread_local size_t next = 0;
  if (const QList<SpanMarker> &markers = spans.markers(); !markers.isEmpty() && markers.size() <= kShared) {
    const auto same = std::find(recent.begin(), recent.end(), markers);
    if (same != recent.end()) spans = AttributedSpans(*same);
    else recent[next++ % recent.size()] = markers;
  }
  return AttributedText::create(std::move(text), std::move(spans));
}

thread_local NoteLinks *NoteLinks::current_ = nullptr;

namespace {
// A target is looked for in the few places from its own on; the table grows while at most half
// of it is taken, up to its most places.
constexpr size_t kNear = 8;
constexpr size_t kFirstPlaces = 64;
constexpr size_t kMostPlaces = 1024;
}  // namespace

const Attribution *NoteLinks::find(const QString &target, size_t hash) const {
  const size_t mask = places_.size() - 1;
  for (size_t i = 0; i < kNear && i < places_.size(); ++i) {
    const Place &place = places_[(hash + i) & mask];
    if (!place.link.isLink()) return nullptr;
    if (place.hash == hash && place.target == target) return &place.link;
  }
  return nullptr;
}

NoteLinks::Place *NoteLinks::freeNear(size_t hash) {
  const size_t mask = places_.size() - 1;
  for (size_t i = 0; i < kNear; ++i)
    if (Place &place = places_[(hash + i) & mask]; !place.link.isLink()) return &place;
  return nullptr;
}

void NoteLinks::keep(const QString &target, size_t hash, const Attribution &link) {
  if (2 * (kept_ + 1) > places_.size() && places_.size() < kMostPlaces) grow();
  if (Place *place = freeNear(hash)) {
    *place = {hash, target, link};
    ++kept_;
  } else {
    places_[hash & (places_.size() - 1)] = {hash, target, link};
  }
}

void NoteLinks::grow() {
  std::vector<Place> old = std::exchange(places_, std::vector<Place>(places_.empty() ? kFirstPlaces : 2 * places_.size()));
  kept_ = 0;
  for (Place &from : old) {
    if (!from.link.isLink()) continue;
    // A full neighbourhood drops the entry: its address is parsed again if it comes back.
    if (Place *place = freeNear(from.hash)) {
      *place = std::move(from);
      ++kept_;
    }
  }
}

NodeArena &InlineNodeMemory::memory() {
  constexpr size_t kBlock = 64 * 1024;
  thread_local const std::unique_ptr<std::byte[]> block(new std::byte[kBlock]);
  thread_local NodeArena resource(block.get(), kBlock);
  return resource;
}

Document &noteInlineDocument() {
  thread_local Document document = [] {
    Document d;
    d.nodeMemory = &InlineNodeMemory::memory();
    d.encodeHtml = false;  // the note holds characters, not HTML entities
    d.keepBreakText = true;
    d.decodeSpaceReferences = true;
    d.escapedDestinationSpaces = true;
    d.joinKeptText = true;
    d.textViews = true;
    return d;
  }();
  return document;
}

AttributedTextPtr parseInlineText(const Element &element) {
  const InlineNodeMemory memory;
  Document &document = noteInlineDocument();
  // White space at the end of nested content (a fence's text) is trimmed like a paragraph's.
  const QString text = ecma::trimRight(element.textContent());
  InlineMarkdownToDocument visitor(text.size());
  for (const NodePtr &node : document.parseInline(text)) node->accept(visitor);
  return visitor.takeAttributedText();
}

}  // namespace markdown
