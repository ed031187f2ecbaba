#include "markdown/document.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/serialization/markdown_visitors.h"
#include "utils/ecma_regex.h"

namespace markdown {

namespace {

// A picture or video source: the lower-cased source holds a picture name anywhere, a video
// extension after a dot, or the source holds "{Link}/".
bool isPictureOrVideo(const QString &source) {
  static const char *const pictures[] = {"jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng"};
  static const char *const videos[] = {".mp4", ".wmv", ".asf", ".asx", ".rm", ".rmvb", ".3gp",
                                       ".mov", ".avi", ".m4v", ".mkv", ".flv"};
  const QString lower = source.toLower();
  for (const char *p : pictures)
    if (lower.contains(QLatin1String(p))) return true;
  for (const char *v : videos)
    if (lower.contains(QLatin1String(v))) return true;
  return source.contains(QLatin1String("{Link}/"));
}

std::optional<Attribution> attributionOf(const QString &tag, const QString &target) {
  if (tag == QLatin1String("strong")) return boldAttribution;
  if (tag == QLatin1String("em")) return italicsAttribution;
  if (tag == QLatin1String("del")) return strikethroughAttribution;
  if (tag == QLatin1String("u")) return underlineAttribution;
  if (tag == QLatin1String("label")) return labelAttribution;
  if (tag == QLatin1String("tt")) return ttAttribution;
  if (tag == QLatin1String("code")) return codeAttribution;
  if (tag == QLatin1String("a")) {
    // A note links to few addresses many times over: each is parsed once, and the links to it
    // share one attribution.
    thread_local QHash<QString, Attribution> links;
    if (const auto it = links.constFind(target); it != links.constEnd()) return *it;
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid()) throw std::invalid_argument("link target is no valid address");
    if (links.size() >= 4096) links.clear();
    return *links.insert(target, LinkAttribution(url));
  }
  return std::nullopt;
}

}  // namespace

void InlineMarkdownToDocument::visitText(Text &text) {
  text_ += text.text;
  plainCharacters_ += int(text.text.size());
}

bool InlineMarkdownToDocument::visitElementBefore(Element &element) {
  if (element.tag == QLatin1String("img")) {
    const QString source = element.attributes.value(QStringLiteral("src"));
    if (isPictureOrVideo(source))
      imageSource_ = source;
    else
      fileSource_ = source;
    alt_ = element.attributes.value(QStringLiteral("alt"));
    ++images_;
    text_ += QStringLiteral("![") + alt_ + QStringLiteral("](") + source + QLatin1Char(')');
    return true;
  }
  if (element.tag == QLatin1String("br")) {
    // A hard line break keeps the characters it was written as.
    const QString text = element.attributes.value(QStringLiteral("text"));
    text_ += text.isEmpty() ? QStringLiteral("\n") : text;
    plainCharacters_ += int(text.size());
    return false;
  }
  if (element.tag == QLatin1String("a")) targets_.push(element.attributes.value(QStringLiteral("href")));
  frames_.push(int(text_.size()));
  return true;
}

void InlineMarkdownToDocument::visitElementAfter(Element &element) {
  if (element.tag == QLatin1String("img") || element.tag == QLatin1String("br"))
    return;  // nothing was opened for it
  const int start = frames_.pop();
  const bool link = element.tag == QLatin1String("a");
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
  if (const auto attribution = attributionOf(element.tag, target))
    spans_.append({*attribution, start, end});
}

AttributedTextPtr InlineMarkdownToDocument::attributedText() const {
  return AttributedText::create(text_, AttributedSpans::fromAddedSpans(spans_));
}

std::pmr::monotonic_buffer_resource &InlineNodeMemory::memory() {
  constexpr size_t kBlock = 64 * 1024;
  thread_local const std::unique_ptr<std::byte[]> block(new std::byte[kBlock]);
  thread_local std::pmr::monotonic_buffer_resource resource(block.get(), kBlock);
  return resource;
}

Document &noteInlineDocument() {
  thread_local Document document = [] {
    Document d;
    d.nodeMemory = &InlineNodeMemory::memory();
    d.encodeHtml = false;  // the note holds characters, not HTML entities
    d.keepBreakText = true;
    d.decodeSpaceReferences = true;
    d.joinKeptText = true;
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
  return visitor.attributedText();
}

}  // namespace markdown
