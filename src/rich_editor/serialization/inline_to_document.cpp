#include "markdown/document.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/serialization/markdown_visitors.h"
#include "utils/ecma_regex.h"

namespace markdown {

namespace {

// ECMAScript: (jpg|jpeg|png|bmp|webp|gif|tif|tiff|apng)  and  \.(mp4|wmv|…|flv), on the
// lower-cased source.
bool isPictureOrVideo(const QString &source) {
  static const QRegularExpression picture(QStringLiteral("(jpg|jpeg|png|bmp|webp|gif|tif|tiff|apng)"));
  static const QRegularExpression video(
      QStringLiteral(R"(\.(mp4|wmv|asf|asx|rm|rmvb|3gp|mov|avi|m4v|mkv|flv))"));
  const QString lower = source.toLower();
  return picture.match(lower).hasMatch() || video.match(lower).hasMatch() ||
         source.contains(QLatin1String("{Link}/"));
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
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid()) throw std::invalid_argument("link target is no valid address");
    return LinkAttribution(url);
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
  if (element.tag == QLatin1String("a")) target_ = element.attributes.value(QStringLiteral("href"));
  frames_.push(int(text_.size()));
  return true;
}

void InlineMarkdownToDocument::visitElementAfter(Element &element) {
  if (element.tag == QLatin1String("img")) return;  // nothing was opened for it
  const int start = frames_.pop();
  const int end = int(text_.size()) - 1;
  if (end < start) return;
  if (const auto attribution = attributionOf(element.tag, target_))
    spans_.append({*attribution, start, end});
}

AttributedTextPtr InlineMarkdownToDocument::attributedText() const {
  auto text = AttributedText::create(text_);
  for (const Span &span : spans_) text->addAttribution(span.attribution, {span.start, span.end});
  return text;
}

AttributedTextPtr parseInlineText(const Element &element) {
  Document document;
  document.encodeHtml = false;  // the note holds characters, not HTML entities
  InlineMarkdownToDocument visitor;
  for (const NodePtr &node : document.parseInline(element.textContent())) node->accept(visitor);
  return visitor.attributedText();
}

}  // namespace markdown
